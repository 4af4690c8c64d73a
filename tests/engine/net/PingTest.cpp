/*
 * Runs pings against loopback, malformed, broadcast and unanswered addresses and checks what a
 * finished Ping reports. A test builds a Ping and runs frames until isDone(), because the result
 * is delivered between frames; time() stays -1 unless a reply came. On a machine that refuses ICMP
 * sockets, tests that need one skip themselves instead of failing, and one test runs only where
 * datagram sockets are refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/net/Ping.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

class PingTest : public testing_support::EngineTest {};

// Whether the system admits this process's group to unprivileged ICMP datagram sockets.
bool DatagramSocketsAdmitted() {
    // The file holds two group ids, both inclusive; a low above the high, as in "1 0", admits
    // nobody. A file that cannot be read counts as not admitted.
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    long low = 1, high = 0;
    if (!(range >> low >> high)) return false;
    const long gid = static_cast<long>(::getgid());
    return gid >= low && gid <= high;
}

TEST_F(PingTest, LoopbackAnswersAndTheResultArrivesBetweenFrames) {
    Ping ping("127.0.0.1");
    // No frame has run yet, so even a loopback ping is still pending here.
    EXPECT_FALSE(ping.isDone());
    EXPECT_EQ(ping.time(), -1);
    EXPECT_EQ(ping.ip(), "127.0.0.1");
    ASSERT_TRUE(FramesUntil([&] { return ping.isDone(); }));
    if (ping.error().find("refused") != std::string::npos)
        GTEST_SKIP() << "this machine allows no ICMP socket: " << ping.error();
    EXPECT_EQ(ping.error(), "");
    EXPECT_GE(ping.time(), 0);
    EXPECT_LT(ping.time(), Ping::kDefaultTimeoutMs);
    EXPECT_TRUE(Logged(LogType::Warning).empty());
}

TEST_F(PingTest, FailuresAreDoneWithMinusOneAndALoggedReason) {
    struct Case {
        const char* address;
        int timeoutMs;
        const char* reason;
    };
    // The broadcast address is refused by the system for a socket that did not ask to broadcast.
    const Case cases[] = {{"not-an-address", 100, "not an IPv4 address"},
                          {"::1", 100, "not an IPv4 address"},
                          {"255.255.255.255", 150, "sending the echo failed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Cleared for each address because ElementsAre below demands exactly one warning; one left
        // from the previous case would fail it.
        log_.clear();
        Ping ping(c.address, c.timeoutMs);
        ASSERT_TRUE(FramesUntil([&] { return ping.isDone(); }));
        EXPECT_EQ(ping.time(), -1);
        EXPECT_THAT(ping.error(), testing::HasSubstr(c.reason));
        EXPECT_FALSE(ping.error().empty());
        EXPECT_THAT(Logged(LogType::Warning),
                    testing::ElementsAre(testing::HasSubstr(std::string("Ping ") + c.address + " failed")));
    }
}

TEST_F(PingTest, AnUnansweredEchoFailsByItsTimeOutOrAnIcmpError) {
    // Nothing answers on 10.255.255.1: a router may say so (unreachable), else the wait runs out.
    Ping ping("10.255.255.1", 300);
    ASSERT_TRUE(FramesUntil([&] { return ping.isDone(); }));
    // Both texts are needed: "refused on its way" is an accepted outcome below, so "refused" alone
    // must not skip the test.
    if (ping.error().find("refused") != std::string::npos &&
        ping.error().find("ping_group_range") != std::string::npos)
        GTEST_SKIP() << "this machine allows no ICMP socket: " << ping.error();
    EXPECT_EQ(ping.time(), -1);
    EXPECT_THAT(ping.error(), testing::AnyOf(testing::HasSubstr("unreachable"),
                                             testing::HasSubstr("no reply within 300 ms"),
                                             testing::HasSubstr("refused on its way")));
}

TEST_F(PingTest, RefusedDatagramSocketsFailWithTheReason) {
    if (DatagramSocketsAdmitted()) GTEST_SKIP() << "this system admits ICMP datagram sockets";
    Ping ping("127.0.0.1", 500, Ping::Sockets::DatagramOnly);
    ASSERT_TRUE(FramesUntil([&] { return ping.isDone(); }));
    EXPECT_EQ(ping.time(), -1);
    EXPECT_THAT(ping.error(), testing::HasSubstr("ping_group_range"));
    EXPECT_THAT(Logged(LogType::Warning), testing::ElementsAre(testing::HasSubstr("refused")));
}

TEST_F(PingTest, ADestroyedPingIsNotDelivered) {
    Ping ping("not-an-address");
    // Copies share one ping. The bad address would normally fail within a few frames, but
    // destroying the original withdraws that result for the copy too.
    Ping copy = ping;
    ping.DestroyPing();
    Frames(2);
    EXPECT_FALSE(copy.isDone());
    EXPECT_EQ(copy.time(), -1);
    EXPECT_TRUE(Logged(LogType::Warning).empty());
}

}  // namespace
