/*
 * Drives ClientSocket over loopback connections to a GameServer and checks framing, order,
 * resending, loss reports and receive limits. Send puts a message in a queue, Run on the test
 * thread sends it, and the echo and any events collect in further queues that other threads fill.
 * A later Run hands them to two handlers, which append to dispatched and events. QueuesUntil waits
 * without calling Run, so queued items stay where they are, while FramesUntil runs frames and so
 * delivers them; which one a test uses decides what it can observe. The socket is one shared
 * instance, so TearDown has to empty it before the next test.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "common/AssetDataPath.h"
#include "common/ServerConfig.h"
#include "common/SingletonError.h"
#include "engine/io/Settings.h"
#include "gameserver/GameServer.h"
#include "net/ClientSocket.h"
#include "net/IPv6Utils.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"

using namespace ardenvale;
using gameserver::GameServer;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// One call of the message handler. The body is an owned copy because the handler receives only a
// span, and the defaulted comparison covers number, id and body, so one EXPECT_EQ checks a whole
// message.
struct Dispatched {
    int64_t sn;
    int protoId;
    Bytes body;
    bool operator==(const Dispatched&) const = default;
};

// Reduces a send queue to its sequence numbers in queue order, so one matcher checks both which
// messages are left and how they are ordered.
std::vector<int64_t> Numbers(const std::vector<SendProtoMsg>& list) {
    std::vector<int64_t> out;
    for (const auto& m : list)
        out.push_back(m.UlSn());
    return out;
}

// The same reduction for frames the server received, which makes a repeated or reordered send
// visible.
std::vector<int64_t> Numbers(const std::vector<gameserver::Frame>& list) {
    std::vector<int64_t> out;
    for (const auto& f : list)
        out.push_back(f.sn);
    return out;
}

/// A port on 127.0.0.1 whose listener never accepts and whose backlog is full: a connect to it hangs
/// in the handshake until the client gives up.
class FullBacklog {
public:
    // The port in addr stays 0, so bind picks a free one; getsockname then writes the chosen port
    // back into addr, which serves both port_ and the connect below.
    FullBacklog() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);  // takes the one place of the backlog
        // This blocking connect returns although nobody accepts, because the system completes the
        // handshake for a connection that fits in the backlog.
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&addr), len) != 0)
            throw std::runtime_error("cannot fill the backlog");
    }
    // The port stops hanging once the listener is closed, so the object must live until the
    // connect under test has given up.
    ~FullBacklog() {
        ::close(filler_);
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    // Kept in host byte order, the form in which the tests assign it to ServerConfig::Port.
    int port_ = 0;
};

// Fixture that owns the server and records what both handlers receive. It overrides WaitFrame so
// that waiting by frames also runs the socket; without that, FramesUntil would step the engine but
// never see a message or event.
class ClientSocketTest : public testing_support::EngineTest {
protected:
    // The server has to start before its port is read. Handlers are installed for each test,
    // because the OnDestroy of the previous TearDown dropped them.
    void SetUp() override {
        EngineTest::SetUp();
        frameWait_.pause = std::chrono::milliseconds(1);  // the other threads fill the queues meanwhile
        server.Start();
        ServerConfig::Ip = "127.0.0.1";
        ServerConfig::Port = server.port();
        socket = ClientSocket::GetInstance();
        // Both handlers run inside Run, on the test thread, so the vectors need no lock. They
        // capture this and must therefore be gone before the fixture is.
        socket->LuaDispatchEvent(
            [this](int64_t sn, int id, std::span<const uint8_t> body) {
                dispatched.push_back({sn, id, Bytes(body.begin(), body.end())});
            },
            [this](int code) { events.push_back(code); });
    }
    // The socket goes first: OnDestroy ends the connection and drops the handlers, so stopping the
    // server afterwards cannot report a loss into a fixture that is being taken down.
    void TearDown() override {
        socket->OnDestroy();
        server.Stop();
        EngineTest::TearDown();
    }

    /// One frame of the script host: the engine's frame (which delivers log lines of other threads),
    /// then the connection's Run.
    void Frame() { WaitFrame(1.0 / 30.0); }
    void WaitFrame(double dt) override {
        engine().Step(dt);
        socket->Run();
    }
    /// Waits without running frames (the queues fill from the other threads).
    bool QueuesUntil(const std::function<bool(const ClientSocket::QueueState&)>& done) {
        // The steady clock keeps the 20 s limit independent of changes to the system time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(socket->Queues()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The condition is tested again on a new snapshot, so it must describe a state that lasts
        // until the next Run, not one that passes.
        return done(socket->Queues());
    }
    int Count(int code) const { return static_cast<int>(std::count(events.begin(), events.end(), code)); }
    bool LoggedError(const std::string& part) const {
        for (const auto& l : log_)
            if (l.type == kestrel::LogType::Error && l.message.find(part) != std::string::npos) return true;
        return false;
    }
    // Counts instead of merely finding, for tests which must show that a failure was reported
    // exactly once. Handler errors are logged with type Exception and do not count here.
    int LoggedErrors(const std::string& part) const {
        int n = 0;
        for (const auto& l : log_)
            if (l.type == kestrel::LogType::Error && l.message.find(part) != std::string::npos) ++n;
        return n;
    }
    /// Connects and runs frames until event 0 arrived and the server holds connection `index`.
    void ConnectAndWait(int index = 0) {
        // Events pile up over a test, so a second connection shows only as a rise in the count:
        // with one 0 already recorded, the wait ends at two.
        int before = Count(ClientSocket::Connected);
        socket->Connect();
        ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::Connected) > before; }));
        // The client can learn of the connection before the server has taken it. Server
        // connections are numbered from 0, so index 1 needs two of them before Received(1) or
        // Reset(1) has a target.
        ASSERT_TRUE(server.WaitForConnections(index + 1, 20));
    }

    GameServer server;
    // Borrowed from GetInstance; the fixture ends its connection but does not delete it.
    ClientSocket* socket = nullptr;
    std::vector<Dispatched> dispatched;
    // Codes in order of delivery: 0 for connected, 1 for a failed connect, 2 for a lost
    // connection.
    std::vector<int> events;
};

}  // namespace

TEST_F(ClientSocketTest, IsASingleton) {
    EXPECT_EQ(ClientSocket::GetInstance(), socket);
    try {
        // The constructor itself has to throw while an instance exists. The language then frees
        // the memory of the failed new, so nothing is left to delete.
        new ClientSocket();
        ADD_FAILURE() << "a second instance was made";
    } catch (const SingletonError& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
}

TEST_F(ClientSocketTest, EventsAreDeliveredOnEveryThirdRun) {
    socket->Connect();
    // Waiting by frames would call Run and use up part of the count of three, so this waits on the
    // queue alone.
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.eventList == std::vector<int>{0}; }));
    socket->Run();
    socket->Run();
    EXPECT_TRUE(events.empty());
    socket->Run();
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_TRUE(socket->isConnect());
}

TEST_F(ClientSocketTest, MessagesTravelBothWaysUnchanged) {
    ConnectAndWait();
    // The second id, 0x10005, is 65541 and leaves 5 in its low 16 bits. The last message has a
    // length field of 70010, that is 8 bytes of number, 2 of id and the body.
    const std::vector<Dispatched> sent = {
        {0, 7, {}},                        // empty body: a length field of 10
        {0, 0x10005, {1, 2, 3}},           // id above 65535: its low 16 bits
        {-3, 0x1234, Bytes(70000, 0xAB)},  // negative sequence number, body longer than a receive chunk
    };
    for (const auto& m : sent)
        socket->Send(m.sn, m.protoId, m.body);
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == sent.size(); }));

    auto frames = server.Received(0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].body.size(), 0u);
    EXPECT_EQ(frames[1].protoId, 5);
    EXPECT_EQ(frames[2].sn, -3);
    // The echo comes back as sent, with the id as the server saw it.
    EXPECT_EQ(dispatched[0], (Dispatched{0, 7, {}}));
    EXPECT_EQ(dispatched[1], (Dispatched{0, 5, {1, 2, 3}}));
    // The id 0x1234 fits in 16 bits, so this echo equals the original; the second message needs
    // the literal with id 5 above.
    EXPECT_EQ(dispatched[2], sent[2]);
}

TEST_F(ClientSocketTest, UnnumberedMessagesAreSentOnceNumberedOnesStayUntilAcknowledged) {
    ConnectAndWait();
    socket->Send(0, 1, {1});
    socket->Send(5, 1, {2});
    socket->Send(0, 1, {3});
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 3; }));
    // The extra frames give a wrong second send time to show up before the count is checked.
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(server.Received(0).size(), 3u);  // nothing goes twice without ProtoCount

    auto q = socket->Queues();
    // Of the queue 0, 5, 0 both unnumbered messages left once they were sent. Message 5 stays for
    // a possible resend, and position 1 lies just behind it, so it is not sent again.
    EXPECT_THAT(Numbers(q.sendMsgList), ElementsAre(5));
    EXPECT_EQ(q.sendMsgIndex, 1);
    // Acknowledging 5 removes an entry in front of the send position, which moves back with it
    // from 1 to 0.
    socket->ProtoClean(5);
    q = socket->Queues();
    EXPECT_TRUE(q.sendMsgList.empty());
    EXPECT_EQ(q.sendMsgIndex, 0);
}

TEST_F(ClientSocketTest, ProtoCountResendsEverythingAfterTheGivenMessage) {
    ConnectAndWait();
    for (int64_t sn : {1, 2, 3})
        socket->Send(sn, 1, {});
    ASSERT_TRUE(FramesUntil([&] { return server.Received(0).size() == 3; }));
    // After three sends the position is 3. ProtoCount(1) sets it to 1, just behind message 1, so 2
    // and 3 go out again and the server holds five frames.
    socket->ProtoCount(1);
    ASSERT_TRUE(FramesUntil([&] { return server.Received(0).size() == 5; }));
    EXPECT_THAT(Numbers(server.Received(0)), ElementsAre(1, 2, 3, 2, 3));
    socket->ProtoCount(42);  // unknown: the position stays at the end
    EXPECT_EQ(socket->Queues().sendMsgIndex, 3);
}

// Each case starts from the queue 1, 2, 3, 4 with the send position at 3.
TEST_F(ClientSocketTest, ProtoCleanDropsThroughTheAcknowledgedMessage) {
    // Queue operations need no connection.
    struct Case {
        int64_t count;
        std::vector<int64_t> left;
        int index;  // send position after (it starts at 0; ProtoCount(3) moves it to 3)
    };
    const Case cases[] = {
        {0, {}, 0},            // empties the queue, sent or not
        {9, {1, 2, 3, 4}, 3},  // no such number: no change
        {2, {3, 4}, 1},        // drops 1 and 2; the position moves back with them
        {4, {}, 0},            // dropping past the position leaves it at 0
    };
    for (const Case& c : cases) {
        // Clears what the previous case left; after ProtoClean(9) that is all four messages.
        socket->ProtoClean(0);
        for (int64_t sn : {1, 2, 3, 4})
            socket->Send(sn, 1, {});
        // With no connection nothing is sent, so ProtoCount stands in for having sent three.
        // ProtoClean(2) then gives position 3 - 2 = 1, while ProtoClean(4) would give -1 and ends
        // at 0.
        socket->ProtoCount(3);
        socket->ProtoClean(c.count);
        auto q = socket->Queues();
        EXPECT_EQ(Numbers(q.sendMsgList), c.left) << "ProtoClean(" << c.count << ")";
        EXPECT_EQ(q.sendMsgIndex, c.index) << "ProtoClean(" << c.count << ")";
    }
}

TEST_F(ClientSocketTest, ReconnectionReviseRenumbersTheKeptMessages) {
    // The ids are 103, 100, 106, 107 and 109, so a message can still be recognised after its
    // number has changed.
    for (int64_t sn : {3, 0, 6, 7, 9})
        socket->Send(sn, static_cast<int>(sn) + 100, {});
    socket->ProtoCount(9);
    // Message 7 is taken out by its number. ReconnectionRevise(5) then drops 3 and 0, which are
    // not above 5, and numbers the rest upwards from 6: 6 stays 6, 9 becomes 7, and the last
    // number given, 7, is returned.
    socket->ReconnectionReviseProto({7});
    EXPECT_EQ(socket->ReconnectionRevise(5), 7);
    auto q = socket->Queues();
    EXPECT_THAT(Numbers(q.sendMsgList), ElementsAre(6, 7));
    EXPECT_EQ(q.sendMsgList[1].ProtoId(), 109);  // 9 became 7
    // The position had been 5 after ProtoCount(9). Back at 0, it makes both kept messages go out
    // again.
    EXPECT_EQ(q.sendMsgIndex, 0);

    // Nothing above the given number: the queue empties and the number comes back.
    EXPECT_EQ(socket->ReconnectionRevise(100), 100);
    EXPECT_TRUE(socket->Queues().sendMsgList.empty());
}

TEST_F(ClientSocketTest, ResentMessagesGoOutAfterAReconnection) {
    ConnectAndWait();
    socket->Send(5, 1, {1});
    socket->Send(7, 1, {2});
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 2; }));
    // Both messages were sent and echoed but not acknowledged, so they are still queued, with the
    // send position behind them.
    server.Close(0);
    ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::ConnectionLost) == 1; }));

    ConnectAndWait(1);
    // The new connection alone resends nothing. This call renumbers 5 and 7 to 5 and 6 and puts
    // the position back to 0, which starts the resend.
    EXPECT_EQ(socket->ReconnectionRevise(4), 6);
    ASSERT_TRUE(FramesUntil([&] { return server.Received(1).size() == 2; }));
    EXPECT_THAT(Numbers(server.Received(1)), ElementsAre(5, 6));
    // The body shows that the message now numbered 6 is the former 7.
    EXPECT_EQ(server.Received(1)[1].body, Bytes{2});
}

TEST_F(ClientSocketTest, SixtyMessagesAreDispatchedFiftyAFrame) {
    ConnectAndWait();
    server.Burst(0, 60, 8);
    // All 60 must be waiting before the first Run, or it would dispatch fewer than its limit of
    // 50. The second Run takes the remaining 10.
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.recMsgCount == 60; }));
    socket->Run();
    EXPECT_EQ(dispatched.size(), 50u);
    socket->Run();
    ASSERT_EQ(dispatched.size(), 60u);
    for (size_t i = 0; i < 60; ++i)
        EXPECT_EQ(dispatched[i].sn, static_cast<int64_t>(i + 1));
}

TEST_F(ClientSocketTest, AHandlerErrorIsLoggedAndDispatchGoesOn) {
    ConnectAndWait();
    // The call replaces both handlers, so the event handler has to be given again or later events
    // would not be recorded.
    socket->LuaDispatchEvent(
        [this](int64_t sn, int id, std::span<const uint8_t> body) {
            dispatched.push_back({sn, id, Bytes(body.begin(), body.end())});
            // Thrown after the message is recorded, so the failing message counts too and the
            // expected total is 3.
            if (sn == 2) throw std::runtime_error("handler broke on 2");
        },
        [this](int code) { events.push_back(code); });
    server.Burst(0, 3, 1);
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 3; }));
    EXPECT_EQ(dispatched[2].sn, 3);
    bool logged = false;
    for (const auto& l : log_)
        logged |= l.type == kestrel::LogType::Exception && l.message == "handler broke on 2";
    EXPECT_TRUE(logged);
}

// Unlike an error in the message handler, one in the event handler is not caught and logged but
// leaves Run. The first two Runs deliver no events, so it appears on the third.
TEST_F(ClientSocketTest, AnEventHandlerErrorReachesTheCaller) {
    socket->LuaDispatchEvent(nullptr, [](int) { throw std::runtime_error("event handler broke"); });
    socket->Connect();
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return !q.eventList.empty(); }));
    socket->Run();
    socket->Run();
    EXPECT_THROW(socket->Run(), std::runtime_error);
}

TEST_F(ClientSocketTest, WhileSuspendedOnlyPriorityMessagesGoOut) {
    ConnectAndWait();
    socket->IsSuspendSend(true);
    socket->Send(0, 1, {1});
    socket->SendPriority(0, 2, {2});
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 1; }));
    // Gives the held message several chances to slip out before the server's count is checked.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(server.Received(0).size(), 1u);
    EXPECT_EQ(server.Received(0)[0].protoId, 2);
    // Even an unnumbered message stays queued while sending is suspended, because it leaves the
    // queue only by being sent.
    EXPECT_EQ(socket->Queues().sendMsgList.size(), 1u);

    socket->IsSuspendSend(false);
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 2; }));
    EXPECT_EQ(server.Received(0)[1].protoId, 1);
}

TEST_F(ClientSocketTest, ALostSocketSendsNothingAndDropsOnlyThePriorityQueue) {
    ConnectAndWait();
    server.Reset(0);
    // The failure is queued but not yet delivered: the connected flag is still set.
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.eventList == std::vector<int>{2}; }));
    ASSERT_TRUE(socket->isConnect());
    socket->Send(4, 1, {});
    socket->SendPriority(0, 1, {});
    socket->Run();
    // The priority message is gone although it was never sent. Message 4 is kept, and position 0
    // marks it as still to be sent on a later connection.
    auto q = socket->Queues();
    EXPECT_TRUE(q.sendPriorityMsgList.empty());
    EXPECT_THAT(Numbers(q.sendMsgList), ElementsAre(4));
    EXPECT_EQ(q.sendMsgIndex, 0);
    // Log lines of other threads arrive only with an engine step; without this one, the check
    // below could pass merely because an error had not come through yet.
    engine().Step(1.0 / 30.0);
    EXPECT_FALSE(LoggedError("SendCallback"));
}

// An event code that is still waiting is not queued a second time. The queue goes from 2 to 2, 0
// and stays there when the second connection is lost, while the log holds a line for each loss.
TEST_F(ClientSocketTest, TwoFailuresRaiseOneEventUntilItIsDelivered) {
    ConnectAndWait();
    server.Reset(0);
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.eventList == std::vector<int>{2}; }));
    // Reconnected and lost again before any Run: the second loss finds its code still pending.
    socket->Connect();
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.eventList == std::vector<int>{2, 0}; }));
    ASSERT_TRUE(server.WaitForConnections(2, 20));
    server.Reset(1);
    // Engine frames alone bring the other threads' log lines and deliver nothing.
    ASSERT_TRUE(
        testing_support::StepUntil([this](double dt) { engine().Step(dt); },
                                   [&] { return LoggedErrors("ClientSocket.ReceiveSorket: ") >= 2; }));
    ASSERT_EQ(LoggedErrors("ClientSocket.ReceiveSorket: "), 2);
    EXPECT_THAT(socket->Queues().eventList, ElementsAre(2, 0));
    // Three Runs are enough for one delivery, which hands over both waiting codes. The leading 0
    // in events comes from the first connection.
    for (int i = 0; i < 3; ++i)
        socket->Run();
    EXPECT_THAT(events, ElementsAre(0, 2, 0));
}

TEST_F(ClientSocketTest, SendsInFlightWhenTheConnectionIsLostEndWithOneReport) {
    ConnectAndWait();
    // The server stops reading while 50 MiB are going out, then aborts: the first failing send or
    // the receive thread reports the loss and closes the socket; the other sends end quietly.
    socket->SendPriority(0, gameserver::kDelay, gameserver::DelayBody(60000));
    for (int i = 0; i < 50; ++i)
        socket->Send(0, 1, Bytes(1 << 20, 0x5A));
    socket->Run();
    // The reset must wait until the server has the delay frame, so that it strikes while the large
    // sends are still under way.
    ASSERT_TRUE(server.WaitForFrames(0, 1, 20));
    server.Reset(0);
    ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::ConnectionLost) == 1; }));
    for (int i = 0; i < 6; ++i)
        Frame();
    // Either side may notice the loss first, so neither log count can be fixed alone. Their sum
    // must be 1, even after the additional frames.
    EXPECT_EQ(LoggedErrors("ClientSocket.SendCallback: ") + LoggedErrors("ClientSocket.ReceiveSorket: "), 1);
    EXPECT_THAT(events, ElementsAre(0, 2));
}

TEST_F(ClientSocketTest, ReceiveFailuresLoseTheConnection) {
    // A short receive time-out stands for the 30 s of a release build.
    ClientSocket::ReceiveTimeoutMs = 1500;
    ClientSocket::MaxFrameLength = 4096;
    struct Case {
        const char* what;
        std::function<void(int)> act;
        const char* logged;
    };
    // Puts a good frame in front of the bad bytes and sends both together. The inner lambda holds
    // its own copy of the bytes because it runs after this call has returned.
    auto raw = [this](Bytes bytes) {
        return [this, bytes](int c) {
            Bytes good = gameserver::EncodeFrame({1, 9, {7}});
            good.insert(good.end(), bytes.begin(), bytes.end());
            server.SendRaw(c, good);
        };
    };
    // The bad lengths lie just outside the range: 9 is below the minimum of 10, and 0x1001 is
    // 4097, one above the limit. 0xFFFFFFF0 reads as -16 when signed and therefore fails the lower
    // check.
    const Case cases[] = {
        {"orderly close", [this](int c) { server.Close(c); }, "the server closed the connection"},
        {"reset", [this](int c) { server.Reset(c); }, "Connection reset"},
        {"length below 10", raw({0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "below 10"},
        {"length above the limit", raw({0, 0, 0x10, 0x01}), "above the limit of 4096"},
        {"negative length", raw({0xFF, 0xFF, 0xFF, 0xF0}), "below 10"},
        {"silence", [](int) {}, "timed out"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wait below expects exactly one loss, so events of the previous case have to go. The
        // log is not cleared, which is why the error count to wait for is index + 1.
        events.clear();
        dispatched.clear();
        ConnectAndWait(index);
        c.act(index);
        ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::ConnectionLost) == 1; }));
        // The event and the log line reach the test by different ways, so each gets its own wait.
        ASSERT_TRUE(FramesUntil([&] { return LoggedErrors("ClientSocket.ReceiveSorket: ") == index + 1; }));
        EXPECT_TRUE(LoggedError(c.logged));
        if (std::string(c.what).find("length") != std::string::npos) {
            EXPECT_EQ(dispatched.size(), 1u);  // the whole frame before the bad one still arrives
        }
        ++index;
    }
}

TEST_F(ClientSocketTest, ABadFrameClosesTheConnectionAndLaterSendsWaitForTheNextOne) {
    ConnectAndWait();
    server.SendRaw(0, {0, 0, 0, 3, 1, 2, 3});
    ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::ConnectionLost) == 1; }));
    // Closed by the time the scripts hear of it: the server sees the end, and nothing more arrives.
    ASSERT_TRUE(server.WaitForEnd(0, 20));
    // Neither message has been sent, so even the unnumbered one stays queued. Both go out in order
    // on the next connection.
    socket->Send(0, 1, {1});
    socket->Send(4, 1, {2});
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_TRUE(server.Received(0).empty());
    EXPECT_THAT(Numbers(socket->Queues().sendMsgList), ElementsAre(0, 4));

    ConnectAndWait(1);
    ASSERT_TRUE(FramesUntil([&] { return server.Received(1).size() == 2; }));
    EXPECT_EQ(server.Received(1)[0].body, Bytes{1});
    EXPECT_EQ(server.Received(1)[1].body, Bytes{2});
}

// When the queue is full the receive thread stops reading, the socket buffers fill and the
// server's sends block, so a slow client holds the server back instead of growing without limit.
TEST_F(ClientSocketTest, AFloodStopsAtTheReceiveQueueBoundsUntilDispatchMakesRoom) {
    // Far more than the socket buffers of both ends hold, so the server must wait for the client.
    constexpr uint64_t kFlood = 64ull << 20;
    struct Case {
        const char* what;
        int32_t maxBytes;
        int32_t maxMessages;
        uint32_t bodySize;
    };
    // The first case stops at 500 messages, which make only 55000 bytes. The second stops at 16
    // messages of 4010 bytes: they take 64160 of 65536, and a 17th would need 68170.
    const Case cases[] = {
        {"message bound", 16 << 20, 500, 100},
        {"byte bound", 64 << 10, 20000, 4000},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientSocket::MaxReceiveQueueBytes = c.maxBytes;
        ClientSocket::MaxReceiveQueueMessages = c.maxMessages;
        // The queue counts number, id and body, but not the 4 length bytes that go over the wire.
        // With a body of 100 that is 110 bytes queued and 114 sent, which gives a count of 588674
        // messages.
        const size_t frameBytes = 10 + c.bodySize;
        const uint32_t count = static_cast<uint32_t>(kFlood / (4 + frameBytes));
        ConnectAndWait(index);
        int64_t next = 1;
        bool intact = true;
        socket->LuaDispatchEvent(
            [&](int64_t sn, int, std::span<const uint8_t> body) {
                // Byte j of a body is the low byte of sn + j, so message 1 with 100 bytes ends in
                // 100. The test for an empty body keeps back() from being called on it.
                intact = intact && sn == next && body.size() == c.bodySize &&
                         (body.empty() || body.back() == static_cast<uint8_t>((sn + c.bodySize - 1) & 0xFF));
                ++next;
            },
            [this](int code) { events.push_back(code); });
        socket->Send(0, gameserver::kBurst, gameserver::BurstBody(count, c.bodySize, 1));
        Frame();

        // No Run: the queue fills to its bound, the receive thread waits, and so does the server.
        ASSERT_TRUE(
            QueuesUntil([&](const auto& q) { return q.receiveWaiting == 1 && server.sendWaits(index) > 0; }));
        auto q = socket->Queues();
        EXPECT_LE(q.recMsgCount, static_cast<size_t>(c.maxMessages));
        EXPECT_LE(q.recMsgBytes, static_cast<size_t>(c.maxBytes));
        EXPECT_EQ(q.recMsgBytes, q.recMsgCount * frameBytes);
        // Full, not merely bounded: the bound of the case is the one reached.
        EXPECT_TRUE(q.recMsgCount == static_cast<size_t>(c.maxMessages) ||
                    q.recMsgBytes + frameBytes > static_cast<size_t>(c.maxBytes));
        // Shows that the flood really stopped part of the way; otherwise the bounds above would
        // prove little.
        EXPECT_LT(server.bytesSent(index), uint64_t{count} * (4 + frameBytes));

        // Dispatch drains it 50 a frame and reading resumes; everything arrives, in order.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int run = 0; next <= count && std::chrono::steady_clock::now() < deadline; ++run) {
            socket->Run();
            // The bounds must also hold while the queue is drained and refilled, so they are
            // sampled every 512th Run.
            if (run % 512 == 0) {
                q = socket->Queues();
                ASSERT_LE(q.recMsgCount, static_cast<size_t>(c.maxMessages));
                ASSERT_LE(q.recMsgBytes, static_cast<size_t>(c.maxBytes));
            }
        }
        EXPECT_TRUE(intact);
        EXPECT_EQ(next, int64_t{count} + 1);
        EXPECT_EQ(server.bytesSent(index), uint64_t{count} * (4 + frameBytes));
        // Events are kept over both cases, so this also shows that replacing the first connection
        // in the second case reports no loss.
        EXPECT_EQ(Count(ClientSocket::ConnectionLost), 0);
        ++index;
    }
}

// A frame of 5010 queued bytes can never fit under a bound of 1000. It is let in when the queue is
// empty, since waiting for room would otherwise never end; so one frame is queued while the next
// one waits.
TEST_F(ClientSocketTest, AFrameLargerThanTheByteBoundStillGoesThroughAnEmptyQueue) {
    ClientSocket::MaxReceiveQueueBytes = 1000;
    ConnectAndWait();
    server.Burst(0, 3, 5000);
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.recMsgCount == 1 && q.receiveWaiting == 1; }));
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 3; }));
    EXPECT_EQ(dispatched[2].sn, 3);
    EXPECT_EQ(dispatched[2].body.size(), 5000u);
}

// Five messages with id 1 are queued and the rest still wait when Closed is called. The five are
// dispatched, the waiting ones are dropped, and the three with id 2 from the next connection
// follow.
TEST_F(ClientSocketTest, AfterClosedWhatWaitedForRoomIsDroppedAndTheNextConnectionFollowsTheQueued) {
    ClientSocket::MaxReceiveQueueMessages = 5;
    ConnectAndWait();
    server.Burst(0, 20, 1, 1);
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.recMsgCount == 5 && q.receiveWaiting == 1; }));
    socket->Closed();
    // Closed has to wake the receive thread, which would otherwise wait for room that no Run is
    // making.
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.receiveWaiting == 0; }));

    ConnectAndWait(1);
    server.Burst(1, 3, 1, 2);
    // Expects 5 + 3 messages; the frames after it would bring to light any that should have been
    // dropped.
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() >= 8; }));
    for (int i = 0; i < 6; ++i)
        Frame();
    std::vector<std::pair<int, int64_t>> order;
    for (const auto& d : dispatched)
        order.emplace_back(d.protoId, d.sn);
    EXPECT_THAT(order, ElementsAre(std::pair(1, 1), std::pair(1, 2), std::pair(1, 3), std::pair(1, 4),
                                   std::pair(1, 5), std::pair(2, 1), std::pair(2, 2), std::pair(2, 3)));
}

TEST_F(ClientSocketTest, OnDestroyReleasesAReceiveThreadWaitingForRoom) {
    ClientSocket::MaxReceiveQueueMessages = 2;
    ConnectAndWait();
    server.Burst(0, 10, 1);
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.receiveWaiting == 1; }));
    socket->OnDestroy();
    // Waits for the thread to leave before looking at the queue, so the next check also shows that
    // the woken thread did not add its message after the queue was emptied.
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.receiveWaiting == 0; }));
    EXPECT_EQ(socket->Queues().recMsgCount, 0u);
    ASSERT_TRUE(server.WaitForEnd(0, 20));
}

// A failed connect is always logged here, but it raises event 1 only once a connection has been
// made. The last Connect replaces a live connection, and no event 2 is raised for that one.
TEST_F(ClientSocketTest, ConnectFailuresAreReportedOnlyAfterAConnection) {
    ServerConfig::Port = testing_support::UnusedLocalPort();
    socket->Connect();
    ASSERT_TRUE(FramesUntil([&] { return LoggedError("ConnectCallback:"); }));
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_TRUE(events.empty());  // the flag was never set
    EXPECT_FALSE(socket->isConnect());

    ServerConfig::Port = server.port();
    ConnectAndWait();
    ServerConfig::Port = testing_support::UnusedLocalPort();
    socket->Connect();
    ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::ConnectFailed) == 1; }));
    EXPECT_THAT(events, ElementsAre(0, 1));
}

TEST_F(ClientSocketTest, AConnectThatHangsInTheHandshakeTimesOut) {
    // The send time-out bounds the connect too; a short one stands for the 10 s of a release build.
    ClientSocket::SendTimeoutMs = 300;
    FullBacklog hanging;
    // A real connection comes first, because a failed connect raises no event before one has
    // succeeded.
    ConnectAndWait();
    ServerConfig::Port = hanging.port();
    socket->Connect();
    ASSERT_TRUE(FramesUntil([&] { return Count(ClientSocket::ConnectFailed) == 1; }));
    EXPECT_TRUE(LoggedError("ConnectCallback:"));
    EXPECT_TRUE(LoggedError("timed out"));
}

TEST_F(ClientSocketTest, FailuresOfAReplacedSocketAreIgnored) {
    ConnectAndWait(0);
    ConnectAndWait(1);
    server.Reset(0);
    // The old socket's failure still reaches the log, so waiting for that line proves it was
    // noticed. The frames after it show that no event 2 follows.
    ASSERT_TRUE(FramesUntil([&] { return LoggedError("ClientSocket.ReceiveSorket: "); }));
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_THAT(events, ElementsAre(0, 0));

    // The current connection still works.
    socket->Send(0, 3, {3});
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == 1; }));
    EXPECT_EQ(server.Received(1).size(), 1u);
}

// A deliberate close clears the connected flag at once, without a Run, and causes neither a loss
// event nor a logged error. A message sent afterwards waits at position 0.
TEST_F(ClientSocketTest, ClosedEndsTheConnectionQuietlyAndKeepsTheQueues) {
    ConnectAndWait();
    socket->Closed();
    EXPECT_FALSE(socket->isConnect());
    ASSERT_TRUE(server.WaitForEnd(0, 20));
    socket->Send(8, 1, {});
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_THAT(events, ElementsAre(0));
    EXPECT_FALSE(LoggedError("ClientSocket.ReceiveSorket: "));
    EXPECT_THAT(Numbers(socket->Queues().sendMsgList), ElementsAre(8));
    EXPECT_EQ(socket->Queues().sendMsgIndex, 0);
}

TEST_F(ClientSocketTest, OnDestroyEmptiesEveryQueueAndDropsTheHandlers) {
    ConnectAndWait();
    // Keeps message 1 in the send queue, so OnDestroy has something to empty there as well as the
    // five received messages.
    socket->IsSuspendSend(true);
    socket->Send(1, 1, {});
    server.Burst(0, 5, 1);
    ASSERT_TRUE(QueuesUntil([](const auto& q) { return q.recMsgCount == 5; }));
    socket->OnDestroy();
    auto q = socket->Queues();
    EXPECT_TRUE(q.sendMsgList.empty());
    EXPECT_EQ(q.recMsgCount, 0u);
    EXPECT_FALSE(socket->isConnect());
    ASSERT_TRUE(server.WaitForEnd(0, 20));
    server.Burst(0, 1, 1);  // the connection is gone; nothing arrives and no handler is called
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_TRUE(dispatched.empty());
    EXPECT_THAT(events, ElementsAre(0));
}

TEST_F(ClientSocketTest, LogBytesWritesTheDecimalValuesWithoutSeparators) {
    // The values run together, so the text does not show where one byte ends: 12, 3, 4 would give
    // the same line.
    ClientSocket::LogBytes({1, 23, 4});
    EXPECT_THAT(Logged(kestrel::LogType::Error), ElementsAre("1234"));
}

// Four of the five values are bad, and one exception has to name them all.
TEST_F(ClientSocketTest, SettingsAreCheckedAndAppliedTogether) {
    auto file = kestrel::SettingsFile::Parse(
        R"({"ClientSocket": {"MaxFrameLength": 9, "SendTimeoutMs": 0, "ReceiveTimeoutMs": 500,
            "MaxReceiveQueueBytes": 0, "MaxReceiveQueueMessages": -1}})",
        "net.json");
    try {
        ClientSocket::ApplySettings(*file.Section("ClientSocket"));
        ADD_FAILURE() << "bad settings were accepted";
    } catch (const kestrel::SettingsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("MaxFrameLength"));
        EXPECT_THAT(e.what(), HasSubstr("SendTimeoutMs"));
        EXPECT_THAT(e.what(), HasSubstr("MaxReceiveQueueBytes"));
        EXPECT_THAT(e.what(), HasSubstr("MaxReceiveQueueMessages"));
    }
    // The 500 in the rejected section was valid, yet the old value stands: one bad value keeps the
    // whole section from being applied.
    EXPECT_EQ(ClientSocket::ReceiveTimeoutMs, 30000);
    auto good = kestrel::SettingsFile::Parse(
        R"({"ClientSocket": {"MaxFrameLength": 1024, "ReceiveTimeoutMs": 500, "MaxReceiveQueueMessages": 64}})",
        "net.json");
    ClientSocket::ApplySettings(*good.Section("ClientSocket"));
    EXPECT_EQ(ClientSocket::MaxFrameLength, 1024);
    EXPECT_EQ(ClientSocket::MaxReceiveQueueMessages, 64);
    // Settings that the section leaves out, such as this one and SendTimeoutMs, keep the values
    // they had.
    EXPECT_EQ(ClientSocket::MaxReceiveQueueBytes, 16 << 20);
    EXPECT_EQ(ClientSocket::ReceiveTimeoutMs, 500);
    EXPECT_EQ(ClientSocket::SendTimeoutMs, 10000);
}

TEST_F(ClientSocketTest, OnIosTheFamilyComesFromTheIPv6Lookup) {
    // The result joins the host and the address family with "&&".
    EXPECT_EQ(IPv6Utils::GetIPv6("game.example", "5200"), "game.example&&ipv4");
    AssetDataPath::OS = AssetDataPath::OperatingSystem::IOS;
    ServerConfig::Ip = "localhost";  // a name: the platform resolves it
    ConnectAndWait();
    socket->Send(0, 1, {1});
    EXPECT_TRUE(FramesUntil([&] { return dispatched.size() == 1; }));
}

// Sends 3000 frames of 1014 bytes on the wire, about 3 MB, and checks every byte. Byte j of
// message sn is the low byte of sn + j, so neighbouring messages differ at each position and a
// buffer reused too early would show up.
TEST_F(ClientSocketTest, LargeBurstsArriveIntact) {
    // Enough data for receive buffers to be shared by the queued messages and then renewed.
    ConnectAndWait();
    constexpr int kCount = 3000;
    server.Burst(0, kCount, 1000);
    ASSERT_TRUE(FramesUntil([&] { return dispatched.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        const Dispatched& d = dispatched[static_cast<size_t>(i)];
        ASSERT_EQ(d.sn, i + 1);
        ASSERT_EQ(d.body.size(), 1000u);
        for (size_t j = 0; j < d.body.size(); ++j)
            ASSERT_EQ(d.body[j], static_cast<uint8_t>((d.sn + static_cast<int64_t>(j)) & 0xFF))
                << "frame " << d.sn;
    }
}
