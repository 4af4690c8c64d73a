#pragma once
// The sample game's server side, on the framing game server: every message a client numbers
// (sequence number above 0) is acknowledged, a login is answered, an echo request comes back
// unchanged, and a logged-in connection gets a push every few seconds.
//
// Message ids and bodies (JSON texts; the framing carries them as opaque bytes):
//   1001 Login      client → server   {"account":"..."}
//   1002 LoginReply server → client   {"ok":true,"connection":N,"pushSeconds":S}
//   1003 Echo       client → server   any body
//   1004 EchoReply  server → client   the same body
//   1005 Push       server → client   {"push":K,"time":UNIX_SECONDS}
//   1006 PushAck    client → server   {"push":K} (sequence number 0: never acknowledged)
//   1010 Ack        server → client   {"ack":SN}: every client message up to SN has arrived
// Server messages carry their own sequence numbers, 1, 2, 3... per connection.
//
// Thread: Start and Stop from one thread; the game runs on its own thread in between. Every line it
// logs goes through `log` (called from that thread).

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "gameserver/GameServer.h"

namespace devserver {

class SampleGame {
public:
    enum : uint16_t {
        kLogin = 1001,
        kLoginReply = 1002,
        kEcho = 1003,
        kEchoReply = 1004,
        kPush = 1005,
        kPushAck = 1006,
        kAck = 1010,
    };

    SampleGame(int port, double pushSeconds, std::function<void(const std::string&)> log);
    ~SampleGame();

    /// Listens on 127.0.0.1 and starts the game thread; throws std::runtime_error when it cannot.
    void Start();
    void Stop();
    int port() const { return server_.port(); }

private:
    struct Session {
        size_t handled = 0;      // frames of this connection already answered
        int64_t downlinkSn = 0;  // last sequence number the server used
        bool loggedIn = false;
        bool announced = false;
        bool ended = false;
        double nextPush = 0;
        int pushes = 0;
    };
    void Loop();
    void Handle(int connection, Session& session, const ardenvale::gameserver::Frame& frame);
    void Reply(int connection, Session& session, uint16_t protoId, const std::string& body);

    ardenvale::gameserver::GameServer server_;
    double pushSeconds_;
    std::function<void(const std::string&)> log_;
    std::map<int, Session> sessions_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// Up to `max` characters of a client body for a log line: printable ASCII kept, anything else '.'.
std::string Printable(const std::vector<uint8_t>& body, size_t max = 120);

}  // namespace devserver
