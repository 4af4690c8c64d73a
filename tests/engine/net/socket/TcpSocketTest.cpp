/*
 * Runs TcpSocket against a GameServer in the same process and checks how connecting, sending,
 * receiving and closing look from both ends. A test hands the socket a callback from Done, which
 * stores the outcome under a mutex on the thread that ran it, and then blocks in Wait until that
 * has happened. Waits on the server, such as WaitForConnections and WaitForFrames, bring the two
 * sides into step before a test inspects or breaks a connection. Connections are addressed by
 * index on the server, the first being 0. Waits for completions and for the server carry a limit
 * of 20, so a lost event fails the test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/net/TcpSocket.h"
#include "gameserver/GameServer.h"
#include "support/LocalHttpServer.h"

using namespace kestrel;
using ardenvale::gameserver::GameServer;
using testing::HasSubstr;

namespace {

/// Collects one completion and the thread it ran on.
struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool called = false;
    std::string error;
    std::thread::id thread;

    // The callback keeps a pointer to this Done, so the object has to live until the completion
    // has run. A null SocketError means success and is stored as an empty string.
    TcpSocket::Completion Callback() {
        return [this](const SocketError* e) {
            std::lock_guard<std::mutex> lock(mutex);
            called = true;
            error = e ? e->what() : "";
            thread = std::this_thread::get_id();
            // Notifying with the lock still held keeps Wait from returning, and a local Done from
            // going away, while the callback is still using cv.
            cv.notify_all();
        };
    }
    // The predicate lets a completion that ran before this call count at once and ignores spurious
    // wakeups. The result is false when nothing came in 20 seconds.
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return called; });
    }
};

/// A socket connected to the server on 127.0.0.1 (the test fails when it does not connect).
std::shared_ptr<TcpSocket> ConnectedTo(const GameServer& server) {
    auto socket = TcpSocket::Create(AddressFamily::InterNetwork);
    Done connected;
    socket->BeginConnect("127.0.0.1", server.port(), connected.Callback());
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
    // returning the socket cannot do.
    EXPECT_TRUE(connected.Wait());
    EXPECT_TRUE(socket->connected());
    return socket;
}

}  // namespace

TEST(TcpSocketTest, ConnectsByNameOnAWorkerThreadAndFailsClearly) {
    GameServer server;
    server.Start();
    struct Case {
        std::string host;
        int port;
        const char* error;  // null: connects
    };
    // One success and three failures: a port nobody listens on, a name under the reserved .invalid
    // domain, which does not resolve, and a port above 65535. Even the bad port must come back
    // through the completion, not as an exception from BeginConnect.
    const Case cases[] = {
        {"localhost", server.port(), nullptr},
        {"127.0.0.1", testing_support::UnusedLocalPort(), "Connection refused"},
        {"no-such-host.invalid", 80, "Cannot resolve 'no-such-host.invalid'"},
        {"127.0.0.1", 70000, "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        auto socket = TcpSocket::Create(AddressFamily::InterNetwork);
        Done done;
        socket->BeginConnect(c.host, c.port, done.Callback());
        ASSERT_TRUE(done.Wait());
        EXPECT_NE(done.thread, std::this_thread::get_id());
        if (c.error) {
            EXPECT_THAT(done.error, HasSubstr(c.error));
            EXPECT_FALSE(socket->connected());
        } else {
            EXPECT_EQ(done.error, "");
            EXPECT_TRUE(socket->connected());
            EXPECT_THROW(socket->BeginConnect(c.host, c.port, nullptr), SocketError);  // one connect a socket
        }
    }
}

TEST(TcpSocketTest, SendsArriveWholeAndInOrder) {
    // Nothing in this test reads from the socket, so the server is started with echo off.
    GameServer server(GameServer::Options{.echo = false});
    server.Start();
    auto socket = TcpSocket::Create(AddressFamily::InterNetwork);
    EXPECT_THROW(socket->BeginSend({1}, nullptr), SocketError);  // not connected yet
    Done connected;
    socket->BeginConnect("127.0.0.1", server.port(), connected.Callback());
    ASSERT_TRUE(connected.Wait());

    std::atomic<int> completed{0};
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        // The sn records the order, and the changing body length shows a frame that was cut or
        // merged: i = 699 has 699 bytes, i = 700 has none.
        ardenvale::gameserver::Frame f{i, 1, std::vector<uint8_t>(static_cast<size_t>(i % 700), uint8_t(i))};
        socket->BeginSend(ardenvale::gameserver::EncodeFrame(f), [&](const SocketError* e) {
            if (!e) ++completed;
        });
    }
    ASSERT_TRUE(server.WaitForFrames(0, kCount, 20));
    auto frames = server.Received(0);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(frames[static_cast<size_t>(i)].sn, i);
        ASSERT_EQ(frames[static_cast<size_t>(i)].body.size(), static_cast<size_t>(i % 700));
    }
    // The server can hold the last frame before the client's last completion has run, so the count
    // gets its own time to catch up.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (completed < kCount && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(completed, kCount);
}

TEST(TcpSocketTest, CloseWakesABlockedReceiveAndStopsSends) {
    GameServer server;
    server.Start();
    auto socket = ConnectedTo(server);

    std::atomic<bool> returned{false};
    // Starts at a value Receive cannot return for a 16-byte buffer, so the 0 checked below must
    // come from the call. It needs no atomic because it is read only after join.
    size_t got = 99;
    std::thread reader([&] {
        uint8_t buffer[16];
        got = socket->Receive(buffer, sizeof buffer);
        returned = true;
    });
    ASSERT_TRUE(server.WaitForConnections(1, 20));
    // Close may land before the reader enters Receive or while it is blocked there; the result
    // must be 0 bytes in either order.
    socket->Close();
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(socket->closed());
    EXPECT_FALSE(socket->connected());
    EXPECT_THROW(socket->BeginSend({1}, nullptr), SocketError);
    EXPECT_TRUE(server.WaitForEnd(0, 20));
}

TEST(TcpSocketTest, ReceiveTimeOutAndPeerEndAreTold) {
    GameServer server;
    server.Start();
    auto socket = TcpSocket::Create(AddressFamily::InterNetwork);
    // Set before connecting. The server sends nothing unasked, so the Receive below can only end
    // by this limit.
    socket->SetReceiveTimeout(200);
    Done connected;
    socket->BeginConnect("127.0.0.1", server.port(), connected.Callback());
    ASSERT_TRUE(connected.Wait());
    uint8_t buffer[16];
    try {
        socket->Receive(buffer, sizeof buffer);
        ADD_FAILURE() << "a silent peer gave data";
    } catch (const SocketError& e) {
        EXPECT_THAT(e.what(), HasSubstr("timed out"));
    }
    EXPECT_FALSE(socket->connected());

    auto second = TcpSocket::Create(AddressFamily::InterNetwork);
    Done again;
    second->BeginConnect("127.0.0.1", server.port(), again.Callback());
    ASSERT_TRUE(again.Wait());
    // Both connections must be known to the server before index 1 can mean the second socket.
    ASSERT_TRUE(server.WaitForConnections(2, 20));
    server.Close(1);
    EXPECT_EQ(second->Receive(buffer, sizeof buffer), 0u);  // end of stream
    EXPECT_FALSE(second->connected());
    // The end of the peer's stream clears connected() but not closed(), which becomes true in the
    // test above after this side calls Close.
    EXPECT_FALSE(second->closed());
}

TEST(TcpSocketTest, ImmediateSendsQueueWhatDoesNotFitAndKeepTheOrderWithQueuedOnes) {
    GameServer server(GameServer::Options{.echo = false});
    server.Start();
    auto socket = ConnectedTo(server);

    // The server stops reading for a while, so the socket's buffer fills and the later sends, of
    // either kind, wait in the queue behind the one that did not fit.
    std::atomic<int> failures{0};
    // Counts every call without looking at the error, because Send is expected to use this
    // callback for failures only.
    auto failed = [&](const SocketError*) { ++failures; };
    socket->Send(ardenvale::gameserver::EncodeFrame(
                     {0, ardenvale::gameserver::kDelay, ardenvale::gameserver::DelayBody(300)}),
                 failed);
    constexpr int kCount = 60;
    std::atomic<int> completed{0};
    for (int i = 1; i <= kCount; ++i) {
        // Bodies grow from 4096 to 245760 bytes, about 7.5 MB over the 60 frames, to outgrow the
        // socket's buffer while the server is pausing.
        ardenvale::gameserver::Frame f{i, 1, std::vector<uint8_t>(static_cast<size_t>(i) * 4096, uint8_t(i))};
        // Every third frame goes through BeginSend, giving 20 completions to wait for; the other
        // 40 use Send, so the two kinds are interleaved.
        if (i % 3 == 0)
            socket->BeginSend(ardenvale::gameserver::EncodeFrame(f), [&](const SocketError* e) {
                if (!e) ++completed;
            });
        else
            socket->Send(ardenvale::gameserver::EncodeFrame(f), failed);
    }
    // The delay frame has sn 0 and counts too, hence 61 frames, and the index of each frame equals
    // its sn.
    ASSERT_TRUE(server.WaitForFrames(0, kCount + 1, 20));
    auto frames = server.Received(0);
    for (int i = 1; i <= kCount; ++i) {
        ASSERT_EQ(frames[static_cast<size_t>(i)].sn, i);
        ASSERT_EQ(frames[static_cast<size_t>(i)].body,
                  std::vector<uint8_t>(static_cast<size_t>(i) * 4096, uint8_t(i)));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (completed < kCount / 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(completed, kCount / 3);
    EXPECT_EQ(failures, 0) << "a send that went out is not reported";
}

TEST(TcpSocketTest, AnImmediateSendThatFailsIsReportedOnAWorkerThread) {
    GameServer server;
    server.Start();
    auto socket = ConnectedTo(server);
    ASSERT_TRUE(server.WaitForConnections(1, 20));
    server.Reset(0);
    ASSERT_TRUE(server.WaitForEnd(0, 20));

    // The first writes after the reset may still be taken; a later one fails, and only that is told.
    Done failed;
    bool refused = false;
    // Keeps writing, at most 1000 times, until Send itself throws. The failed write is told to the
    // callback; the exception comes from a later Send that finds the socket disconnected.
    for (int i = 0; i < 1000 && !refused; ++i) {
        try {
            socket->Send(std::vector<uint8_t>(1024, 7), failed.Callback());
        } catch (const SocketError& e) {
            EXPECT_THAT(e.what(), HasSubstr("not connected"));
            refused = true;  // the failure was seen: the socket is no longer connected
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(failed.Wait());
    EXPECT_NE(failed.thread, std::this_thread::get_id());
    EXPECT_THAT(failed.error, HasSubstr("Send failed"));
    EXPECT_FALSE(socket->connected());
}
