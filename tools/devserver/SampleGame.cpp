/*
 * Plays a small game server on top of the framing server by polling it from one thread. Each pass
 * of Loop visits every connection, hands its new frames to Handle, sends a push when one is due
 * and notes when the connection has ended. Answers go out through Reply, which numbers them per
 * connection. The sessions are touched only by that thread, so they need no lock; the stop flag is
 * atomic because Stop sets it from outside.
 */
#include "SampleGame.h"

#include <chrono>

namespace devserver {

namespace {

// Seconds on the steady clock, so changes to the system time cannot hurry or delay a push. Only
// differences between two values mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

// The dots come on top of max: a body of 200 bytes with max 120 gives 123 characters.
std::string Printable(const std::vector<uint8_t>& body, size_t max) {
    std::string out;
    for (size_t i = 0; i < body.size() && i < max; ++i)
        out += (body[i] >= 0x20 && body[i] < 0x7F) ? static_cast<char>(body[i]) : '.';
    if (body.size() > max) out += "...";
    return out;
}

SampleGame::SampleGame(int port, double pushSeconds, std::function<void(const std::string&)> log)
    : server_([port] {
          ardenvale::gameserver::GameServer::Options o;
          o.port = port;
          o.echo = false;  // the game answers by itself
          o.maxFrameLength = 1 << 20;
          return o;
      }()),
      pushSeconds_(pushSeconds),
      log_(std::move(log)) {}

// The thread must be joined before the members go, since destroying a joinable std::thread
// terminates the program.
SampleGame::~SampleGame() {
    Stop();
}

// The server starts first: if that throws, no game thread has been created.
void SampleGame::Start() {
    server_.Start();
    thread_ = std::thread([this] { Loop(); });
}

// The game thread is joined before the server stops, so Loop does not use a server that is
// shutting down.
void SampleGame::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    server_.Stop();
}

void SampleGame::Loop() {
    while (!stop_) {
        const int count = server_.connectionCount();
        for (int c = 0; c < count; ++c) {
            // The first visit to an index creates its session with the default values.
            Session& s = sessions_[c];
            if (s.ended) continue;
            if (!s.announced) {
                log_("game: connection " + std::to_string(c) + " opened");
                s.announced = true;
            }
            const std::vector<ardenvale::gameserver::Frame> frames = server_.Received(c);
            // handled is a running index into the connection's frames: with 3 handled and 5
            // received, this pass takes the frames at 3 and 4.
            for (; s.handled < frames.size(); ++s.handled)
                Handle(c, s, frames[s.handled]);
            if (s.loggedIn && Now() >= s.nextPush) {
                // Counted from now, not from the missed due time, so a late pass sends one push
                // instead of several to catch up.
                s.nextPush = Now() + pushSeconds_;
                ++s.pushes;
                Reply(c, s, kPush,
                      "{\"push\":" + std::to_string(s.pushes) + ",\"time\":" +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count()) +
                          "}");
                log_("game: connection " + std::to_string(c) + " push " + std::to_string(s.pushes) + " sent");
            }
            // Checked after the frames, so those fetched in this pass are answered before the
            // session is skipped for good.
            if (server_.WaitForEnd(c, 0)) {
                s.ended = true;
                const std::string why = server_.error(c);
                log_("game: connection " + std::to_string(c) + " ended" + (why.empty() ? "" : ": " + why));
            }
        }
        // The waits let the game answer within a few milliseconds without spinning.
        if (count == 0)
            server_.WaitForConnections(1, 0.05);
        else
            server_.WaitForFrames(count - 1, sessions_[count - 1].handled + 1, 0.02);
    }
}

// The answer goes out before the acknowledgement: a first login with number 1 gets LoginReply as
// server message 1 and Ack as message 2.
void SampleGame::Handle(int connection, Session& s, const ardenvale::gameserver::Frame& frame) {
    const std::string who = "game: connection " + std::to_string(connection) + " ";
    switch (frame.protoId) {
        case kLogin:
            log_(who + "login sn " + std::to_string(frame.sn) + " " + Printable(frame.body));
            s.loggedIn = true;
            s.nextPush = Now() + pushSeconds_;
            Reply(connection, s, kLoginReply,
                  "{\"ok\":true,\"connection\":" + std::to_string(connection) +
                      ",\"pushSeconds\":" + std::to_string(pushSeconds_) + "}");
            break;
        case kEcho:
            log_(who + "echo sn " + std::to_string(frame.sn) + " " + Printable(frame.body));
            Reply(connection, s, kEchoReply, std::string(frame.body.begin(), frame.body.end()));
            break;
        case kPushAck:
            log_(who + "push acknowledged " + Printable(frame.body));
            break;
        default:
            log_(who + "unknown message " + std::to_string(frame.protoId) + " sn " +
                 std::to_string(frame.sn));
            break;
    }
    // Unknown messages are acknowledged too; only the number decides.
    if (frame.sn > 0) Reply(connection, s, kAck, "{\"ack\":" + std::to_string(frame.sn) + "}");
}

void SampleGame::Reply(int connection, Session& s, uint16_t protoId, const std::string& body) {
    ardenvale::gameserver::Frame frame;
    // Incremented before use, so the first message of a connection carries 1.
    frame.sn = ++s.downlinkSn;
    frame.protoId = protoId;
    frame.body = Bytes(body);
    server_.Send(connection, frame);
}

}  // namespace devserver
