/*
 * Runs a real nginx over a temporary directory and checks it through the engine's WebRequest
 * client. A test usually writes files, starts the server, fetches a URL, then compares the answer
 * with the access log. Fetch waits for a whole transfer, while SpinUntil polls for things that
 * happen later or midway, such as a log line or partial progress. The server is local to each test
 * and the directory belongs to the fixture, so the server stops before its files are removed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "engine/net/WebRequest.h"
#include "support/EngineFixture.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

using kestrel::WebRequest;
using kestrel::WebRequestResult;
using testing::HasSubstr;
using testing_support::NginxOptions;
using testing_support::NginxServer;
using testing_support::TempDir;

namespace {

// In seconds; it limits both a single request's wait and a SpinUntil loop, so a hang becomes a
// test failure.
constexpr double kTransferBound = 20.0;

/// Spins `poll` until `done()` holds or the bound passes; returns done().
bool SpinUntil(
    const std::function<bool()>& done, const std::function<void()>& poll = [] {}) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTransferBound);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        poll();
        std::this_thread::yield();
    }
    // Asked once more after the loop, so a condition that came true just as the bound passed still
    // counts. done() must therefore bear repeated calls.
    return done();
}

WebRequest Fetch(const std::string& url) {
    auto request = WebRequest::Get(url);
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot stand in
    // a function that returns a value.
    EXPECT_TRUE(request.Wait(kTransferBound)) << url;
    return request;
}

// Repeats a to z, so a piece taken from the wrong offset usually reads differently: offset 990
// holds 'c', as 990 % 26 is 2.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

class NginxServerTest : public testing_support::EngineTest {
protected:
    TempDir files;
};

TEST_F(NginxServerTest, ServesFilesAsTheyAppearAndDisappear) {
    // Written with a plain file operation into a private (0700) temporary directory.
    files.Write("res/a.txt", "first");
    NginxServer nginx(files.path());

    auto first = Fetch(nginx.Url("/res/a.txt"));
    EXPECT_EQ(first.result(), WebRequestResult::Success) << first.error();
    EXPECT_EQ(first.responseCode(), 200);
    EXPECT_EQ(first.text(), "first");
    EXPECT_EQ(first.GetResponseHeader("Content-Length"), "5");

    ASSERT_TRUE(nginx.Remove("res/a.txt"));
    auto missing = Fetch(nginx.Url("/res/a.txt"));
    EXPECT_EQ(missing.result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing.responseCode(), 404);
    EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");

    // These 14 bytes are the body size looked for in the log line below, which tells this answer
    // from the first one's 5 bytes.
    nginx.Write("res/a.txt", "second version");
    auto again = Fetch(nginx.Url("/res/a.txt"));
    EXPECT_EQ(again.result(), WebRequestResult::Success) << again.error();
    EXPECT_EQ(again.text(), "second version");

    // nginx writes its log line just after answering: wait for it.
    EXPECT_TRUE(
        SpinUntil([&] { return nginx.AccessLog().find("GET /res/a.txt 200 14 -") != std::string::npos; }));
    // No wait is needed here: the 404 was answered before the last request was sent, and that
    // later request is already in the log.
    EXPECT_THAT(nginx.AccessLog(), HasSubstr("GET /res/a.txt 404 "));
}

TEST_F(NginxServerTest, AnswersRangeRequestsAndLogsThem) {
    files.Write("big.bin", Pattern(1000));
    NginxServer nginx(files.path());

    auto request = WebRequest::Get(nginx.Url("/big.bin"));
    // An open-ended range: from offset 990 of 1000 bytes it covers 990 to 999, hence the 10 body
    // bytes in the log.
    request.SetRequestHeader("Range", "bytes=990-");
    ASSERT_TRUE(request.Wait(kTransferBound));
    EXPECT_EQ(request.result(), WebRequestResult::Success) << request.error();
    EXPECT_EQ(request.responseCode(), 206);
    EXPECT_EQ(request.text(), Pattern(1000).substr(990));
    EXPECT_TRUE(SpinUntil([&] {
        return nginx.AccessLog().find("GET /big.bin 206 10 bytes=990-") != std::string::npos;
    })) << nginx.AccessLog();
}

TEST_F(NginxServerTest, FailingPrefixesAnswerTheirStatusAndOthersAreServed) {
    files.Write("broken/x.bin", "present but refused");
    files.Write("gone/x.bin", "present but refused");
    files.Write("dropped/x.bin", "present but refused");
    files.Write("broken.bin", "outside the prefix");
    NginxServer nginx(files.path(),
                      {.failingPaths = {{"/broken/", 503}, {"/gone/", 410}, {"/dropped/", 444}}});

    struct Case {
        const char* path;
        WebRequestResult result;
        long code;
    };
    // absent.bin gets 503 rather than 404, so the prefix decides before any file is looked up.
    // "/broken.bin" lacks the slash after "broken" and so falls outside "/broken/". Status 444
    // sends no answer at all, which leaves the client with a connection error and code 0.
    for (const Case& c : {Case{"/broken/x.bin", WebRequestResult::ProtocolError, 503},
                          Case{"/broken/absent.bin", WebRequestResult::ProtocolError, 503},
                          Case{"/gone/x.bin", WebRequestResult::ProtocolError, 410},
                          Case{"/dropped/x.bin", WebRequestResult::ConnectionError, 0},
                          Case{"/broken.bin", WebRequestResult::Success, 200}}) {
        auto request = Fetch(nginx.Url(c.path));
        EXPECT_EQ(request.result(), c.result) << c.path << ": " << request.error();
        EXPECT_EQ(request.responseCode(), c.code) << c.path;
    }
}

TEST_F(NginxServerTest, ThrottledTransferCanBeCutMidway) {
    const size_t size = 256 * 1024;
    files.Write("slow.bin", Pattern(size));
    NginxOptions throttled;
    // The first 16 KiB go at full speed and the other 240 KiB at 32 KiB/s, about 7.5 s in all.
    // That leaves ample time to catch the transfer midway, yet stays under kTransferBound.
    throttled.limitRate = 32 * 1024;
    throttled.limitRateAfter = 16 * 1024;
    NginxServer nginx(files.path(), throttled);

    // Send() starts the transfer without waiting for it; the PollAll() calls in the loop below
    // then drive it.
    auto request = WebRequest::Get(nginx.Url("/slow.bin")).Send();
    float seen = 0.0f;
    ASSERT_TRUE(SpinUntil(
        [&] {
            seen = request.progress();
            // Also stops when the request is done, so an early failure or a complete body is
            // reported at once by the assertion below instead of using up the bound.
            return request.isDone() || (seen > 0.0f && seen < 1.0f);
        },
        [] { WebRequest::PollAll(); }));
    ASSERT_FALSE(request.isDone()) << "the whole body arrived at once: " << request.error();
    EXPECT_GT(seen, 0.0f);
    EXPECT_LT(seen, 1.0f);
    EXPECT_LT(request.downloadedBytes(), size);

    // The client goes away mid-download; nginx notices at its next throttled write and logs a short body.
    request.Abort();
    EXPECT_EQ(request.result(), WebRequestResult::Aborted);
    // A line is logged only when a request finishes, so its appearance shows that nginx has ended
    // the transfer too.
    ASSERT_TRUE(SpinUntil([&] { return nginx.AccessLog().find("GET /slow.bin ") != std::string::npos; }))
        << nginx.ErrorLog();
    const std::string line = nginx.AccessLog();
    const std::string prefix = "GET /slow.bin 200 ";
    ASSERT_THAT(line, HasSubstr(prefix));
    // The text after the prefix starts with the body bytes sent, and stoul stops at the space that
    // follows the number.
    const size_t sent = std::stoul(line.substr(line.find(prefix) + prefix.size()));
    EXPECT_LT(sent, size);
}

TEST_F(NginxServerTest, StoppedServerRefusesConnections) {
    files.Write("a.txt", "x");
    // Declared outside the block because the address is used again after the server's destructor
    // has run.
    std::string url;
    {
        NginxServer nginx(files.path());
        url = nginx.Url("/a.txt");
        EXPECT_EQ(Fetch(url).result(), WebRequestResult::Success);
    }
    auto after = Fetch(url);
    EXPECT_EQ(after.result(), WebRequestResult::ConnectionError);
}

TEST_F(NginxServerTest, RejectsSettingsItCannotServe) {
    EXPECT_THROW(NginxServer(files.path() / "absent"), std::invalid_argument);
    // In turn: a prefix without its leading slash, one with characters that would end the quoted
    // configuration text, one with an nginx variable, and two statuses outside 400 to 599.
    for (const NginxOptions& bad :
         {NginxOptions{.failingPaths = {{"broken/", 503}}},
          NginxOptions{.failingPaths = {{"/a\"; root /etc; #", 503}}},
          NginxOptions{.failingPaths = {{"/$uri", 503}}}, NginxOptions{.failingPaths = {{"/ok/", 200}}},
          NginxOptions{.failingPaths = {{"/ok/", 302}}}}) {
        EXPECT_THROW(NginxServer(files.path(), bad), std::invalid_argument);
    }
    // This server has valid settings, so the throws below come from Write refusing a parent path
    // and an absolute one.
    NginxServer nginx(files.path());
    EXPECT_THROW(nginx.Write("../outside.txt", "x"), std::invalid_argument);
    EXPECT_THROW(nginx.Write("/etc/outside.txt", "x"), std::invalid_argument);
}

}  // namespace
