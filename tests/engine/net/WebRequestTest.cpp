/*
 * Runs WebRequest and WebFetch end to end against HTTP servers in the same process. A WebRequest
 * test creates a handle, sets options before sending, then runs frames until it is done, because
 * polling between frames publishes the outcome; WebFetch calls back on another thread without
 * frames. The fixture's routes decide what goes wrong, and a shared Gate keeps chosen responses
 * hanging until a test or TearDown opens it. Expected sizes and digests depend on those route
 * bodies, so change them together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "NetTestSupport.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/io/Digest.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture2D.h"
#include "support/LocalHttpServer.h"
#include "support/Png.h"
#include "support/TempDir.h"
#include "support/TestTls.h"

using namespace kestrel;
using net_test::Gate;
using testing::HasSubstr;
using testing_support::LocalHttpServer;

namespace {

// Holds each byte value once, in order, including zero, CR and LF, so a body cut at a zero byte or
// converted as text would compare unequal.
std::string Bytes256() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// Registers the shared routes and starts the server before each test. Routes that misbehave either
// return false from a content provider, which makes the server drop the connection, or block in
// the gate.
class WebRequestTest : public net_test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Other tests rely on this body: the cap of 11, the expected digest of /moved and the byte
        // counts all belong to "hello world".
        server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content("hello world", "text/plain");
        });
        server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Bytes256(), "application/octet-stream");
        });
        server.Get("/moved",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        // The digits captured from the path become the status, so one route serves a whole list of
        // error codes.
        server.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("error page", "text/plain");
        });
        // Answers with the size it received, so a body lost on the way shows in the response text
        // as well as in the recorded request.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("got " + std::to_string(req.body.size()), "text/plain");
        };
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Get("/short", [](const httplib::Request&, httplib::Response& res) {
            // Announces 100 bytes, sends 10, then drops the connection.
            res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("0123456789", 10);
                return false;
            });
        });
        server.Get("/short-chunked", [](const httplib::Request&, httplib::Response& res) {
            // One chunk, then the connection drops before the terminating chunk.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // offset is 0 on the first call and 10 on the second, which gives up without
                // sink.done(), so the client never sees the end of the body.
                if (offset > 0) return false;
                sink.write("0123456789", 10);
                return true;
            });
        });
        server.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            gate.Wait();
            res.set_content("late", "text/plain");
        });
        server.Get("/half-then-held", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first call, at offset 0, sends 50 of the 100
                                         // announced bytes at once; the second, at offset 50,
                                         // blocks here. Tests can therefore wait for exactly 50
                                         // bytes and know the transfer is still running.
                                         if (offset > 0) gate.Wait();
                                         sink.write(std::string(50, 'x').data(), 50);
                                         return true;
                                     });
        });
        // Bodies far larger than any cap: 1 GiB announced, and an endless chunked one. `served`
        // counts what the server got out.
        auto stream = [this](httplib::DataSink& sink) {
            static const std::string block(64 * 1024, 'z');
            // Stops once the client has gone, which is what ends the endless body. served grows
            // only after a successful write, so it does not count a block that failed.
            if (!sink.is_writable() || !sink.write(block.data(), block.size())) return false;
            served += block.size();
            return true;
        };
        // 1 GiB is exactly 16384 blocks of 64 KiB, so a client that read to the end would get a
        // complete body.
        server.Get("/gigabyte", [stream](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                uint64_t{1} << 30, "application/octet-stream",
                [stream](size_t, size_t, httplib::DataSink& sink) { return stream(sink); });
        });
        server.Get("/ten-then-silent", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The first ten bytes go out before this wait, so the
                                         // silence falls in the middle of a body that began
                                         // normally.
                                         if (offset > 0) gate.Wait();
                                         return sink.write("0123456789", 10);
                                     });
        });
        server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            // Ten bytes a second, for up to a minute.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 600) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The writability check lets the handler thread end soon after the client gives
                // up, instead of sleeping through the rest of the minute.
                return sink.is_writable() && sink.write("t", 1);
            });
        });
        server.Get("/endless", [stream](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [stream](size_t, httplib::DataSink& sink) { return stream(sink); });
        });
        // A handler thread for every request a test holds at once and more, whatever the machine:
        // a request the client sends is then seen by the server at once, not queued behind held ones.
        server.server().new_task_queue = [] { return new httplib::ThreadPool(16); };
        // Comes after the pool factory is set, because the server creates its pool when it begins
        // to listen. Routes can still be added later, as some tests do, as long as they exist
        // before the first request for them.
        server.Start();
    }
    void TearDown() override {
        // Opened first: a handler still blocked in Wait() would otherwise occupy its server thread
        // for up to ten seconds.
        gate.Open();
        NetTest::TearDown();
    }

    // Declared before the server and so destroyed after it: handlers refer to the gate and to
    // served through this, and may still do so while the server goes down.
    Gate gate;
    // Atomic because server threads add to it while the test thread resets and reads it.
    std::atomic<uint64_t> served{0};
    LocalHttpServer server;
    testing_support::TempDir dir;
};

TEST_F(WebRequestTest, GetDeliversTextBytesAndHeaders) {
    auto text = WebRequest::Get(server.Url("/text"));
    auto bytes = WebRequest::Get(server.Url("/bytes"));
    // Nothing is sent before the next poll.
    EXPECT_FALSE(text.isDone());
    EXPECT_TRUE(server.requests().empty());

    ASSERT_TRUE(FramesUntilDone(text));
    ASSERT_TRUE(FramesUntilDone(bytes));
    EXPECT_EQ(text.error(), "");
    EXPECT_EQ(text.result(), WebRequestResult::Success);
    EXPECT_EQ(text.responseCode(), 200);
    EXPECT_EQ(text.text(), "hello world");
    // The server sent X-Test, so this lookup ignores case; a header that is absent gives an empty
    // string, not an error.
    EXPECT_EQ(text.GetResponseHeader("x-test"), "yes");
    EXPECT_EQ(text.GetResponseHeader("X-Absent"), "");
    EXPECT_EQ(text.progress(), 1.0f);
    EXPECT_EQ(text.downloadedBytes(), 11u);

    std::string expected = Bytes256();
    EXPECT_EQ(bytes.data(), std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(bytes.GetResponseHeader("Content-Length"), "256");
}

TEST_F(WebRequestTest, FollowsRedirectsAndReportsTheFinalResponse) {
    auto request = WebRequest::Get(server.Url("/moved"));
    ASSERT_TRUE(FramesUntilDone(request));
    EXPECT_EQ(request.error(), "");
    EXPECT_EQ(request.responseCode(), 200);
    EXPECT_EQ(request.text(), "hello world");
    EXPECT_EQ(request.GetResponseHeader("X-Test"), "yes");
    // Location appears only in the redirect response, so a value here would mean that the headers
    // of both responses were mixed.
    EXPECT_EQ(request.GetResponseHeader("Location"), "");
}

TEST_F(WebRequestTest, BodiesAndHeadersReachTheServer) {
    struct Case {
        std::string name;
        WebRequest request;
        std::string method;
        std::string body;
        std::string contentType;
    };
    // The explicit length keeps the embedded zero bytes; without it the string would end after
    // "a".
    std::string binary("a\0b\0c", 5);
    std::vector<Case> cases;
    cases.push_back({"post bytes",
                     WebRequest::Post(server.Url("/echo"), std::vector<uint8_t>(binary.begin(), binary.end()),
                                      "application/json"),
                     "POST", binary, "application/json"});
    // Text posted without a content type is sent as a form. The next case passes an empty type
    // explicitly, and the server then sees no type at all rather than this default.
    cases.push_back({"post text", WebRequest::Post(server.Url("/echo"), std::string("k=v&x=1")), "POST",
                     "k=v&x=1", "application/x-www-form-urlencoded"});
    cases.push_back(
        {"post no type", WebRequest::Post(server.Url("/echo"), std::string("raw"), ""), "POST", "raw", ""});
    cases.push_back({"post empty", WebRequest::Post(server.Url("/echo"), std::string(), "text/plain"), "POST",
                     "", "text/plain"});
    cases.push_back({"put", WebRequest::Put(server.Url("/echo"), std::vector<uint8_t>{1, 2, 3}), "PUT",
                     "\x01\x02\x03", "application/octet-stream"});
    // No frame has run since the requests were created, so they are still unsent and accept
    // headers.
    for (auto& c : cases) {
        c.request.SetRequestHeader("X-Sign", "md5=abc, t=1");
        c.request.SetRequestHeader("x-sign", "replaced");  // same name, any case: replaces
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FramesUntilDone(c.request));
        EXPECT_EQ(c.request.error(), "");
        EXPECT_EQ(c.request.text(), "got " + std::to_string(c.body.size()));
    }
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), cases.size());
    // The requests are pending together and may arrive in any order, so each is looked up by
    // method, body and type instead of by position. A new case must differ from the others in at
    // least one of the three, or the search could find the wrong request.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = std::find_if(seen.begin(), seen.end(), [&](const testing_support::RecordedRequest& r) {
            return r.method == c.method && r.body == c.body && r.Header("Content-Type") == c.contentType;
        });
        ASSERT_NE(it, seen.end());
        EXPECT_EQ(it->headers.count("X-Sign"), 1u);
        EXPECT_EQ(it->Header("X-Sign"), "replaced");
        // With "Expect: 100-continue" a client may hold its body back until the server sends an
        // interim answer, so the header must not be added behind the caller's back.
        EXPECT_EQ(it->Header("Expect"), "");
    }
}

TEST_F(WebRequestTest, HeaderNamesAndValuesAreChecked) {
    auto request = WebRequest::Get(server.Url("/text"));
    // Each refused call throws at once and leaves the request usable. A header name can't be empty
    // or contain a space, CR LF in a value would start a second header line, and Content-Length is
    // determined by the body.
    EXPECT_THROW(request.SetRequestHeader("Bad Name", "v"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("", "v"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("X-Split", "a\r\nInjected: 1"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("Content-Length", "5"), std::invalid_argument);
    request.Send();
    // Once sent, the headers are fixed, so even a valid one is refused, and as a logic_error: the
    // moment is wrong, not the argument.
    EXPECT_THROW(request.SetRequestHeader("X-Late", "v"), std::logic_error);
    ASSERT_TRUE(FramesUntilDone(request));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].headers.count("Injected"));
}

TEST_F(WebRequestTest, ErrorStatusIsAFailureWithTheStatusLine) {
    for (int code : {400, 403, 404, 500, 503}) {
        SCOPED_TRACE(code);
        auto request = WebRequest::Get(server.Url("/status/" + std::to_string(code)));
        ASSERT_TRUE(FramesUntilDone(request));
        // A complete exchange with an error status is a ProtocolError; a transfer that breaks off
        // is a ConnectionError, as the next test shows.
        EXPECT_EQ(request.result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request.responseCode(), code);
        EXPECT_EQ(request.text(), "error page");  // the body is kept
        EXPECT_EQ(request.texture(), nullptr);
    }
    auto notFound = WebRequest::Get(server.Url("/status/404"));
    ASSERT_TRUE(FramesUntilDone(notFound));
    // The server's status line, with its line end removed, serves as the error text.
    EXPECT_EQ(notFound.error(), "HTTP/1.1 404 Not Found");
}

TEST_F(WebRequestTest, IncompleteTransfersFail) {
    struct Case {
        const char* name;
        std::string url;
    };
    // The rows fail at different stages: connecting, reading a body of known length (10 of 100
    // bytes arrive), reading one whose end is marked by a last chunk, and accepting the protocol.
    // All of them count as connection errors, so callers need not tell the stages apart.
    std::vector<Case> cases = {
        {"connection refused",
         "http://127.0.0.1:" + std::to_string(testing_support::UnusedLocalPort()) + "/x"},
        {"body shorter than Content-Length", server.Url("/short")},
        {"chunked body cut off", server.Url("/short-chunked")},
        {"unsupported protocol", "ftp://127.0.0.1/file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = WebRequest::Get(c.url);
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
        EXPECT_NE(request.error(), "");
    }
}

TEST_F(WebRequestTest, TimeoutFailsTheRequest) {
    auto request = WebRequest::Get(server.Url("/held"));
    // Nothing opens the gate in this test, so the request's own limit has to end the wait, well
    // before the gate's ten seconds.
    request.SetTimeout(0.3);
    ASSERT_TRUE(FramesUntilDone(request));
    EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(request.error(), HasSubstr("timed out"));
}

TEST_F(WebRequestTest, AbortAndDroppingTheLastHandleStopTheTransfer) {
    auto request = WebRequest::Get(server.Url("/held"));
    auto copy = request;  // copies share one request
    // Waits until the server is inside the handler, so that the abort hits a transfer in progress
    // and not a request that never went out.
    ASSERT_TRUE(FramesUntil([&] { return gate.entered(); }));
    EXPECT_FALSE(copy.isDone());
    request.Abort();
    // Checked without a frame in between: an abort takes effect before Abort() returns, and for
    // each copy of the handle.
    EXPECT_TRUE(copy.isDone());
    EXPECT_EQ(copy.result(), WebRequestResult::Aborted);
    EXPECT_EQ(copy.error(), "Request aborted");
    EXPECT_EQ(WebRequest::activeCount(), 0u);

    {
        // This is the only handle to the request and it dies at the end of the block, before any
        // frame. The active count has to drop right there, not at some later poll.
        auto dropped = WebRequest::Get(server.Url("/text"));
        EXPECT_EQ(WebRequest::activeCount(), 1u);
    }
    EXPECT_EQ(WebRequest::activeCount(), 0u);
    Frames(3);  // nothing is left to poll
    EXPECT_EQ(WebRequest::activeCount(), 0u);
}

TEST_F(WebRequestTest, ProgressFollowsTheAnnouncedLength) {
    auto request = WebRequest::Get(server.Url("/half-then-held"));
    EXPECT_EQ(request.progress(), 0.0f);
    // The second half cannot come while the gate is shut, so the count rests at 50 and progress is
    // 50 / 100 = 0.5. Waiting for the exact number works only because of that pause.
    ASSERT_TRUE(FramesUntil([&] { return request.downloadedBytes() == 50; }));
    EXPECT_FALSE(request.isDone());
    EXPECT_FLOAT_EQ(request.progress(), 0.5f);
    gate.Open();
    ASSERT_TRUE(FramesUntilDone(request));
    EXPECT_EQ(request.error(), "");
    EXPECT_EQ(request.downloadedBytes(), 100u);
    EXPECT_EQ(request.progress(), 1.0f);
}

TEST_F(WebRequestTest, BodyDigestIsComputedWhileTheBodyArrives) {
    auto file = dir.Write("digest/on-disk.bin", "on disk");
    struct Case {
        const char* name;
        std::string url;
        bool ask;
        std::string md5;  // expected; empty: none
    };
    // The digest covers the final body alone: /moved gives that of "hello world", with nothing of
    // the redirect response mixed in. /short gives none although ten of its bytes arrived, so a
    // digest of a partial body is never mistaken for a real one.
    const std::vector<Case> cases = {
        {"bytes", server.Url("/bytes"), true, "e2c865db4162bed963bfaa9ef6ac18f0"},
        {"the final response after a redirect", server.Url("/moved"), true,
         "5eb63bbbe01eeed093cb22bb8f5acdc3"},
        {"an error status still has its body's digest", server.Url("/status/404"), true,
         "2f01b1a3b2c88896fab7fdfb29fbb53b"},
        {"a file", "file://" + file.string(), true, "f4bfaef6216dfc685387b3cd6d251017"},
        {"not asked for", server.Url("/text"), false, ""},
        {"a transfer that did not complete", server.Url("/short"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = WebRequest::Get(c.url);
        // Has to be asked for before the request is sent, since hashing goes along with the
        // arriving data. Afterwards it throws, even in the case that never asked for a digest.
        if (c.ask) request.ComputeMd5();
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.md5(), c.md5);
        EXPECT_THROW(request.ComputeMd5(), std::logic_error);
    }
}

TEST_F(WebRequestTest, RequestsBeyondTheConnectionsToOneHostWaitForAFreeOne) {
    // Eight held requests: six connections reach the server, two wait in the transfer loop and go
    // out as soon as connections are free again.
    std::vector<WebRequest> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(WebRequest::Get(server.Url("/held")).Send());
    // Counts on the server's side, because the client handles do not show whether a request is
    // under way or still waiting for a connection.
    auto heldSeen = [&] {
        auto seen = server.requests();
        return std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == "/held"; });
    };
    // Reaching six does not yet prove a limit, as the other two might merely be late; the probes
    // below rule that out.
    ASSERT_TRUE(FramesUntil([&] { return heldSeen() == 6; }));
    // The limit is per host name: one request under another name for the same server on each
    // transfer loop goes out and finishes past the waiting two, and each finish has the loop look
    // at its waiting transfers again. Once both are back, the two would have gone out if they could.
    std::vector<WebRequest> probes;
    for (int i = 0; i < 2; ++i)
        probes.push_back(WebRequest::Get(server.Url("/text", "localhost")).Send());
    for (WebRequest& p : probes) {
        ASSERT_TRUE(FramesUntilDone(p));
        EXPECT_EQ(p.text(), "hello world") << p.error();
    }
    EXPECT_EQ(heldSeen(), 6);
    // This point has to be reached within the gate's ten seconds, after which the held handlers
    // would answer by themselves.
    for (const WebRequest& r : held)
        EXPECT_FALSE(r.isDone());
    // Answers the six and frees their connections. The last two requests then find the gate
    // already open and pass through Wait() without blocking.
    gate.Open();
    for (WebRequest& r : held) {
        ASSERT_TRUE(FramesUntilDone(r));
        EXPECT_EQ(r.error(), "");
        EXPECT_EQ(r.text(), "late");
    }
    EXPECT_EQ(heldSeen(), 8);
}

TEST_F(WebRequestTest, WaitPollsWithoutFrames) {
    auto request = WebRequest::Get(server.Url("/text"));
    ASSERT_TRUE(request.Wait(20.0));
    EXPECT_EQ(request.text(), "hello world");
    // Wait() did the polling itself: the request is done although the frame counter still stands
    // at 0.
    EXPECT_EQ(Time::frameCount, 0);

    auto held = WebRequest::Get(server.Url("/held"));
    // False means only that the waiting time ran out. The request is neither failed nor aborted by
    // it and stays pending.
    EXPECT_FALSE(held.Wait(0.2));
    EXPECT_FALSE(held.isDone());
}

TEST_F(WebRequestTest, FilesCompleteAtTheNextPoll) {
    // Given with its length, 4 + 1 + 4 = 9, so that the zero byte is written to the file as well.
    auto path = dir.Write("assets/My File.txt", std::string("file\0body", 9));
    dir.Write("assets/plain.bin", "plain");
    struct Case {
        const char* name;
        std::string url;
        std::string expected;
    };
    // The space in "My File.txt" has to work both unescaped and as %20. A host of "localhost" and
    // a bare path without a scheme also lead to local files.
    std::vector<Case> cases = {
        {"file address", "file://" + path.string(), std::string("file\0body", 9)},
        {"percent-encoded file address", "file://" + (dir.path() / "assets/My%20File.txt").string(),
         std::string("file\0body", 9)},
        {"localhost file address", "file://localhost" + (dir.path() / "assets/plain.bin").string(), "plain"},
        {"plain path", (dir.path() / "assets/plain.bin").string(), "plain"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = WebRequest::Get(c.url);
        // Creating the request does not finish it, so a caller sees the same order of events as
        // with HTTP. One frame then has to be enough, which is why this uses Frames(1) and not a
        // wait loop.
        EXPECT_FALSE(request.isDone());
        Frames(1);
        ASSERT_TRUE(request.isDone());
        EXPECT_EQ(request.error(), "");
        EXPECT_EQ(request.text(), c.expected);
    }
}

TEST_F(WebRequestTest, UnreadableFilesFailNamingThePath) {
    std::string missing = (dir.path() / "nothing-here.png").string();
    // The third entry is the directory itself: it exists, but cannot be read as a file.
    std::vector<std::string> urls = {missing, "file://" + missing, dir.str()};
    for (auto& url : urls) {
        SCOPED_TRACE(url);
        auto request = WebRequest::Get(url);
        Frames(1);
        ASSERT_TRUE(request.isDone());
        EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
        EXPECT_THAT(request.error(), HasSubstr(url.rfind("file://", 0) == 0 ? missing : url));
        EXPECT_TRUE(request.data().empty());
        EXPECT_EQ(request.texture(), nullptr);
    }
}

TEST_F(WebRequestTest, ImagesDecodeToTextures) {
    // 2 x 2: top row red, green; bottom row blue, half-transparent white.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    // The rows go in top first, while a texture counts y from the bottom. The red pixel, given
    // first, is therefore read back at (0, 1), and the blue one that begins the second row at (0,
    // 0).
    std::string png = testing_support::PngFromRgba(2, 2, rgba);
    // The image is captured by copy because the server belongs to the fixture and outlives this
    // test's locals.
    server.Get("/image.png",
               [png](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    auto file = dir.Write("Loading1.png", png);

    auto overHttp = WebRequest::Get(server.Url("/image.png"));
    auto fromFile = WebRequest::Get(file.string());
    auto notImage = WebRequest::Get(server.Url("/text"));
    for (auto* r : {&overHttp, &fromFile, &notImage})
        ASSERT_TRUE(FramesUntilDone(*r));

    for (auto* r : {&overHttp, &fromFile}) {
        auto tex = r->texture();
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex, r->texture());  // decoded once
        EXPECT_EQ(tex->width(), 2);
        EXPECT_EQ(tex->height(), 2);
        // y = 0 is the bottom row.
        EXPECT_EQ(tex->GetPixel32(0, 0), (Color32{0, 0, 255, 255}));
        EXPECT_EQ(tex->GetPixel32(1, 0), (Color32{255, 255, 255, 128}));
        EXPECT_EQ(tex->GetPixel32(0, 1), (Color32{255, 0, 0, 255}));
        EXPECT_EQ(tex->GetPixel32(1, 1), (Color32{0, 255, 0, 255}));
    }
    // A texture loaded from a file carries the file name without its folders.
    EXPECT_EQ(fromFile.texture()->name(), "Loading1.png");
    // The download itself finished, but its text is no image, so callers have to expect null even
    // from a request that is done.
    EXPECT_EQ(notImage.texture(), nullptr);
}

TEST_F(WebRequestTest, RoutineResumesOnTheMainThreadOnALaterFrame) {
    // An empty Behaviour is enough here; it only gives the coroutine an owner to run under.
    struct Host : Behaviour {};
    auto host = GameObject::Create("Host")->AddComponent<Host>();
    std::thread::id mainThread = std::this_thread::get_id();
    int64_t startFrame = -1, resumeFrame = -1;
    std::thread::id resumedOn;
    std::string body;
    // The coroutine uses the captures of this lambda and, through them, the locals above, after
    // its first suspension too. All of them have to live until it ends, so the lambda has a name
    // instead of being called as a temporary, and the wait below comes before they go out of
    // scope.
    auto routine = [&]() -> Routine {
        startFrame = Time::frameCount;
        auto request = WebRequest::Get(server.Url("/text"));
        // Suspends the routine and gives control back to the engine. What follows runs in a later
        // frame, so the frame number is noted on both sides and the thread after resuming.
        co_await request;
        resumeFrame = Time::frameCount;
        resumedOn = std::this_thread::get_id();
        body = request.text();
    };
    auto started = host->StartCoroutine(routine());
    ASSERT_TRUE(FramesUntil([&] { return started->isDone(); }));
    EXPECT_EQ(resumedOn, mainThread);
    EXPECT_GT(resumeFrame, startFrame);
    EXPECT_EQ(body, "hello world");
}

TEST_F(WebRequestTest, PollingContinuesAfterEngineReset) {
    auto first = WebRequest::Get(server.Url("/text"));
    ASSERT_TRUE(FramesUntilDone(first));
    // If a reset removed the polling step for good, the second request would never become done and
    // the wait below would run out.
    Engine::Reset();
    auto second = WebRequest::Get(server.Url("/bytes"));
    ASSERT_TRUE(FramesUntilDone(second));
    EXPECT_EQ(second.downloadedBytes(), 256u);
}

// Needs no fixture, as neither a server nor a frame is involved. A default handle reports done, so
// a loop that waits for isDone() ends, and the error text tells it apart from a success.
TEST(WebRequestHandle, EmptyHandleIsDoneWithAnError) {
    WebRequest empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_TRUE(empty.isDone());
    EXPECT_EQ(empty.error(), "no request");
    EXPECT_TRUE(empty.data().empty());
    EXPECT_EQ(empty.texture(), nullptr);
}

}  // namespace

namespace {

// Binary mode leaves the bytes unchanged for comparison. A file that cannot be opened gives an
// empty string, so a missing file fails the check wherever content is expected.
std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WebRequestTest, BodyLargerThanTheCapStopsTheTransferAtOnce) {
    auto file = dir.Write("cap/big.bin", std::string(2000, 'f'));
    struct Case {
        const char* name;
        std::string url;
        bool toFile;
    };
    // The cap is exceeded in ways that show at different moments: /gigabyte by its announced
    // length before any body is read, /endless only by counting what arrives, and the 2000-byte
    // file without any server.
    const std::vector<Case> cases = {
        {"announced by Content-Length", server.Url("/gigabyte"), false},
        {"endless chunked body", server.Url("/endless"), false},
        {"endless chunked body to a file", server.Url("/endless"), true},
        {"a file read", file.string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count over, so that the bound below judges this case and not the sum of all
        // cases so far.
        served = 0;
        auto request = WebRequest::Get(c.url);
        request.SetMaxBodyBytes(1000);
        auto target = dir.path() / "cap" / "out.bin";
        if (c.toFile) request.SetDownloadFile(target.string());
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(request.error(), "response body larger than 1000 bytes");
        EXPECT_LE(request.data().size(), 1000u);
        // 32 MiB leaves room for what the server can push into socket buffers before it notices
        // the closed connection, yet is a small part of the 1 GiB announced.
        EXPECT_LT(served.load(), uint64_t{32} << 20);  // stopped, not drained
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_THROW(request.SetMaxBodyBytes(1), std::logic_error);
    }

    // A body of exactly the cap, and a redirect whose final body fits, pass.
    for (const char* path : {"/bytes", "/moved"}) {
        SCOPED_TRACE(path);
        auto request = WebRequest::Get(server.Url(path));
        // The cap is inclusive: 256 is the size of /bytes and 11 that of "hello world".
        request.SetMaxBodyBytes(std::string(path) == "/bytes" ? 256 : 11);
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.error(), "");
    }
}

TEST_F(WebRequestTest, DownloadFileReceivesTheBodyAsItArrives) {
    auto source = dir.Write("source/plain.bin", "plain file");
    struct Case {
        const char* name;
        std::string url;
        std::string body;
        std::string md5;
    };
    const std::vector<Case> cases = {
        {"bytes", server.Url("/bytes"), Bytes256(), "e2c865db4162bed963bfaa9ef6ac18f0"},
        {"the final response after a redirect", server.Url("/moved"), "hello world",
         "5eb63bbbe01eeed093cb22bb8f5acdc3"},
        {"a file read", source.string(), "plain file", Md5Hex(std::string_view("plain file"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case. The short bodies have fewer characters than this text, so a
        // target opened without truncation would keep its tail and fail the comparison.
        auto target = dir.Write("out/body.bin", "an older, longer file that is replaced");
        auto request = WebRequest::Get(c.url);
        request.SetDownloadFile(target.string());
        request.ComputeMd5();
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.error(), "");
        // The body goes to the file instead of memory, so data() stays empty, while the byte count
        // and the digest still cover all of it.
        EXPECT_TRUE(request.data().empty());
        EXPECT_EQ(request.downloadedBytes(), c.body.size());
        EXPECT_EQ(request.md5(), c.md5);
        EXPECT_EQ(ReadFileText(target), c.body);
        EXPECT_THROW(request.SetDownloadFile(target.string()), std::logic_error);
    }
}

TEST_F(WebRequestTest, FailedDownloadsLeaveNoFile) {
    struct Case {
        const char* name;
        std::string url;
        WebRequestResult result;
    };
    const std::vector<Case> cases = {
        {"error status", server.Url("/status/404"), WebRequestResult::ProtocolError},
        {"body shorter than Content-Length", server.Url("/short"), WebRequestResult::ConnectionError},
        {"chunked body cut off", server.Url("/short-chunked"), WebRequestResult::ConnectionError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server sends some body bytes in each case, so the check is that none of them stay
        // behind under the target name.
        auto target = dir.path() / "fail.bin";
        auto request = WebRequest::Get(c.url);
        request.SetDownloadFile(target.string());
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.result(), c.result);
        EXPECT_FALSE(std::filesystem::exists(target));
    }

    // A file that cannot be opened fails with the system's reason, over HTTP and from disk.
    auto nowhere = dir.path() / "missing-folder" / "x.bin";
    // The parent folder does not exist and is not created, so opening the target fails. This local
    // failure is reported as a ConnectionError too, although the source itself could be read in
    // both cases.
    for (const std::string& url : {server.Url("/text"), dir.Write("src.txt", "x").string()}) {
        SCOPED_TRACE(url);
        auto request = WebRequest::Get(url);
        request.SetDownloadFile(nowhere.string());
        ASSERT_TRUE(FramesUntilDone(request));
        EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
        EXPECT_THAT(request.error(), HasSubstr(nowhere.string()));
        EXPECT_THAT(request.error(), HasSubstr("No such file or directory"));
    }
}

TEST_F(WebRequestTest, AbortRemovesThePartlyWrittenFileAtOnce) {
    auto target = dir.path() / "partial.bin";
    auto request = WebRequest::Get(server.Url("/half-then-held"));
    request.SetDownloadFile(target.string());
    ASSERT_TRUE(FramesUntil([&] { return request.downloadedBytes() == 50; }));
    // Bytes reported as downloaded have to be in the file already, not in a buffer still waiting
    // to be flushed.
    EXPECT_EQ(std::filesystem::file_size(target), 50u);
    request.Abort();
    // No frame runs in between, so the file has to be gone when Abort() returns; only then is the
    // path free for the retry.
    EXPECT_FALSE(std::filesystem::exists(target));

    // A retry to the same path is not disturbed by the aborted transfer winding down.
    gate.Open();
    auto retry = WebRequest::Get(server.Url("/text"));
    retry.SetDownloadFile(target.string());
    ASSERT_TRUE(FramesUntilDone(retry));
    // More frames give the aborted transfer time to wind down. A late clean-up that deleted the
    // path would remove the new file and leave an empty text below.
    Frames(3);
    EXPECT_EQ(ReadFileText(target), "hello world");
}

TEST_F(WebRequestTest, AFetchHandsItsOutcomeOverOnATransferThreadWithoutAFrame) {
    // Carries what the callback saw to the test thread: the thread it ran on and the outcome,
    // moved out because the callback receives it only by reference.
    struct Seen {
        std::thread::id thread;
        WebFetch::Outcome outcome;
    };
    // Started from a thread of its own, finished without a single frame.
    const auto fetchFrom = [&](const std::string& path, bool md5) {
        // Shared with the callback, so the promise still exists if an outcome comes after this
        // function has given up waiting.
        auto seen = std::make_shared<std::promise<Seen>>();
        // Lives outside the starter thread so that the fetch keeps an owner while its outcome is
        // awaited; a local in the thread's function would be gone before the wait begins.
        std::shared_ptr<WebFetch> fetch;
        // Capturing by reference works because the thread is joined while path, md5 and fetch
        // still exist.
        std::thread starter([&] {
            WebFetch::Options options;
            options.url = server.Url(path);
            options.computeMd5 = md5;
            std::string error;
            fetch = WebFetch::Start(
                std::move(options),
                [seen](WebFetch::Outcome& o) {
                    seen->set_value({std::this_thread::get_id(), std::move(o)});
                },
                &error);
            EXPECT_EQ(error, "");
        });
        // Read before join(), since a joined std::thread no longer reports the id of the thread it
        // ran.
        const std::thread::id starterId = starter.get_id();
        starter.join();
        // The outcome may have been set already; the promise keeps it until the future is taken.
        auto future = seen->get_future();
        // A bounded wait turns a callback that never comes into a failure with a message instead
        // of a test that hangs.
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << path << ": no outcome within 10 s";
            return WebFetch::Outcome{};
        }
        Seen s = future.get();
        // The callback runs neither on the waiting test thread nor on the one that called Start(),
        // so a real caller has to guard whatever it shares with it.
        EXPECT_NE(s.thread, std::this_thread::get_id());
        EXPECT_NE(s.thread, starterId);
        return s.outcome;
    };
    WebFetch::Outcome ok = fetchFrom("/bytes", true);
    EXPECT_EQ(ok.result, WebRequestResult::Success);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(std::string(ok.data.begin(), ok.data.end()), Bytes256());
    EXPECT_EQ(ok.md5, Md5Hex(std::string_view(Bytes256())));
    EXPECT_EQ(ok.bodyBytes, 256u);
    EXPECT_GE(ok.firstByteSeconds, 0.0);
    EXPECT_GT(ok.totalSeconds, 0.0);

    WebFetch::Outcome missing = fetchFrom("/status/404", false);
    EXPECT_EQ(missing.result, WebRequestResult::ProtocolError);
    EXPECT_EQ(missing.code, 404);
    EXPECT_THAT(missing.error, HasSubstr("404"));

    std::string error;
    WebFetch::Options file;
    file.url = "file:///etc/hostname";
    // Unlike WebRequest, WebFetch takes no local files. Start() refuses with a null result and the
    // reason in error, and the callback stays uncalled, which ADD_FAILURE() would otherwise
    // report.
    EXPECT_EQ(WebFetch::Start(
                  file, [](WebFetch::Outcome&) { ADD_FAILURE(); }, &error),
              nullptr);
    EXPECT_THAT(error, HasSubstr("not an http:// or https:// address"));
}

TEST_F(WebRequestTest, ACancelledFetchRemovesItsFileAtOnceAndNeverCallsBack) {
    const auto target = dir.path() / "fetched.bin";
    std::atomic<int> calls{0};
    WebFetch::Options options;
    options.url = server.Url("/half-then-held");
    options.downloadFile = target.string();
    std::string error;
    auto fetch = WebFetch::Start(
        std::move(options), [&](WebFetch::Outcome&) { ++calls; }, &error);
    ASSERT_NE(fetch, nullptr) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    // A fetch publishes no progress through frames, so the growing file is watched instead. Until
    // the file exists, the error_code overload returns the largest uintmax_t rather than throwing,
    // which is simply another value that is not 50.
    while (std::filesystem::file_size(target, ec) != 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends at its deadline, so the size is checked again before the cancel is tried.
    ASSERT_EQ(std::filesystem::file_size(target, ec), 50u);
    fetch->Cancel();
    EXPECT_FALSE(std::filesystem::exists(target));
    // Lets the held handler go on, then leaves 200 ms for a stray callback or a late write to show
    // itself; that nothing happens can only be tested by waiting.
    gate.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
}

/// Resident and peak resident memory of this process, in bytes, from /proc/self/status.
uint64_t StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // A line looks like "VmRSS:    1234 kB". stoull skips the blanks after the key and stops at
    // the unit, and the factor 1024 turns 1234 into 1263616 bytes. If no line starts with the key,
    // the result is 0.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key))) * 1024;
    return 0;
}

TEST_F(WebRequestTest, LargeDownloadToAFileIsNotHeldInMemory) {
    // 256 MiB against an allowed growth of 64 MiB: a body kept in memory would pass the bound four
    // times over, which leaves ample room for buffers and other noise.
    constexpr uint64_t kSize = uint64_t{256} << 20;
    server.Get("/large", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kSize, "application/octet-stream",
                                 [](size_t, size_t length, httplib::DataSink& sink) {
                                     // The server shares this process and its memory count, so it
                                     // must not build the body either. One block of 256 KiB is
                                     // sent 1024 times, and min() keeps a write within the length
                                     // still expected.
                                     static const std::string block(256 * 1024, 'L');
                                     return sink.write(block.data(), std::min(length, block.size()));
                                 });
    });
    auto target = dir.path() / "large.bin";
    {
        // The inner block closes the stream, and with that flushes the write, before the first
        // measurement is taken.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // starts the peak over at the present size
    }
    const uint64_t before = StatusBytes("VmRSS:");
    auto request = WebRequest::Get(server.Url("/large"));
    request.SetDownloadFile(target.string());
    // Set to the exact size, so the body just fits whatever cap applies by default.
    request.SetMaxBodyBytes(kSize);
    ASSERT_TRUE(FramesUntilDone(request, std::chrono::seconds(120)));
    const uint64_t peak = StatusBytes("VmHWM:");
    EXPECT_EQ(request.error(), "");
    EXPECT_EQ(request.downloadedBytes(), kSize);
    EXPECT_EQ(std::filesystem::file_size(target), kSize);
    // min() guards the unsigned subtraction: if the peak is below the earlier resident size, the
    // difference becomes 0 instead of wrapping around to a huge number.
    EXPECT_LT(peak - std::min(peak, before), uint64_t{64} << 20);
}

}  // namespace

namespace {

/// A TCP port on 127.0.0.1 that accepts connections (the system completes them) and never answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, which asks the system for a free one; getsockname() then writes the
        // chosen number back into addr.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The order counts: the socket has to be bound before it listens, and the chosen port is
        // known only after bind(). A step runs only if the one before it succeeded.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::string Url(const std::string& scheme) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/x";
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The default limits belong to the whole process, so TearDown() puts them back; otherwise later
// tests would run under whatever the last one had set.
class WebRequestLimitsTest : public WebRequestTest {
protected:
    void TearDown() override {
        WebRequest::SetDefaultLimits(saved);
        WebRequestTest::TearDown();
    }
    // Read while the fixture is constructed, before a test body can change the defaults.
    const WebRequest::Limits saved = WebRequest::defaultLimits();
};

TEST_F(WebRequestLimitsTest, RequestsHaveConnectAndLowSpeedLimitsByDefault) {
    EXPECT_GT(saved.connectTimeout, 0.0);
    EXPECT_GT(saved.lowSpeedBytes, 0);
    EXPECT_GT(saved.lowSpeedSeconds, 0);
    EXPECT_THROW(WebRequest::SetDefaultLimits({-1.0, 1024, 20}), std::invalid_argument);
    EXPECT_THROW(WebRequest::SetDefaultLimits({15.0, -1, 20}), std::invalid_argument);
    // A rejected set of limits leaves the earlier ones in force.
    EXPECT_EQ(WebRequest::defaultLimits().connectTimeout, saved.connectTimeout);
}

TEST_F(WebRequestLimitsTest, StalledAndTricklingTransfersFail) {
    // No answer, ten bytes and then silence, ten bytes a second: by the process default, and by a
    // request's own limit where the default has none.
    WebRequest::SetDefaultLimits({15.0, 1024, 1});
    std::vector<std::pair<std::string, WebRequest>> requests;
    for (const char* path : {"/held", "/ten-then-silent", "/trickle"})
        requests.emplace_back(path, WebRequest::Get(server.Url(path)).Send());
    // Changes the default only after the first three exist. They keep the limits they were created
    // with and still have to fail, while the fourth starts with no low-speed limit and depends on
    // its own.
    WebRequest::SetDefaultLimits({15.0, 0, 0});
    auto own = WebRequest::Get(server.Url("/trickle"));
    own.SetLowSpeedLimit(1024, 1);
    requests.emplace_back("/trickle, own limit", own.Send());
    for (auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        // Without a limit /trickle would run for a minute, so eight seconds is enough to tell a
        // limit that works from one that does not.
        ASSERT_TRUE(FramesUntilDone(request, std::chrono::seconds(8)));
        EXPECT_EQ(request.result(), WebRequestResult::ConnectionError);
        EXPECT_THAT(request.error(), HasSubstr("too slow"));
    }
}

TEST_F(WebRequestLimitsTest, AServerThatNeverCompletesTheHandshakeTimesOut) {
    SilentListener silent;
    WebRequest::SetDefaultLimits({0.5, 0, 0});
    // TCP connects at once, so the connect limit has to cover the TLS handshake as well; the zeros
    // above rule out the low-speed limit as the cause.
    auto byDefault = WebRequest::Get(silent.Url("https"));
    // The first request has been created but not sent, so this also shows that a request keeps the
    // limits in force at Get(). For the second, 0.0 leaves only its own 0.5 to end the wait.
    WebRequest::SetDefaultLimits({0.0, 0, 0});
    auto ownLimit = WebRequest::Get(silent.Url("https"));
    ownLimit.SetConnectTimeout(0.5);
    for (auto* request : {&byDefault, &ownLimit}) {
        ASSERT_TRUE(FramesUntilDone(*request, std::chrono::seconds(8)));
        EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
        EXPECT_THAT(request->error(), testing::ContainsRegex("timed out|timeout"));
    }
}

TEST_F(WebRequestLimitsTest, RequestsWaitingForAConnectionAreNotCountedAsStalled) {
    // Eight steady transfers of four seconds each over six connections: the two that wait their turn
    // idle twice as long as the limits allow before they start, and must not fail for it, while a
    // running one would have to starve for two seconds (a busy two-core machine) to fail.
    server.Get("/steady", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // 40 chunks of 4096 bytes, one each 100 ms, make four seconds at about 40 KiB a
            // second, well above the limit of 1024. done() sends the last chunk; returning false
            // here would cut the body off as /short-chunked does.
            if (offset >= 40 * 4096) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            static const std::string block(4096, 's');
            return sink.write(block.data(), block.size());
        });
    });
    // The connect limit of 0.5 matters too: the two waiting requests spend about four seconds
    // without a connection, so neither clock may start before they get one.
    WebRequest::SetDefaultLimits({0.5, 1024, 2});
    std::vector<WebRequest> requests;
    for (int i = 0; i < 8; ++i)
        requests.push_back(WebRequest::Get(server.Url("/steady")).Send());
    for (WebRequest& r : requests) {
        ASSERT_TRUE(FramesUntilDone(r));
        EXPECT_EQ(r.error(), "");
        EXPECT_EQ(r.downloadedBytes(), 40u * 4096);
    }
}

// Sets up a plain server and a TLS server that redirect to each other, the latter with a
// certificate from an authority made for the test.
class SecureRedirectTest : public net_test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Has to be in place before the first https request, or that would fail on the certificate
        // and say nothing about redirects.
        WebRequest::SetTrustedCaFile(ca.WriteRoot(dir.path()).string());
        plain.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("plain", "text/plain");
        });
        // The address is built inside the handler, when a request comes in, because the secure
        // server has not been started yet when this route is registered.
        plain.Get("/to-secure", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(secure.Url("/text"));
        });
        secure.Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        secure.Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain.Url("/text"));
        });
        secure.Get("/to-secure",
                   [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        plain.Start();
        secure.Start();
    }

    testing_support::TempDir dir;
    testing_support::TestCertificateAuthority ca;
    LocalHttpServer plain;
    LocalHttpServer secure{ca.IssueServer({"127.0.0.1"})};
};

TEST_F(SecureRedirectTest, HttpsFollowsRedirectsToHttpsOnly) {
    auto downgrade = WebRequest::Get(secure.Url("/to-plain"));
    ASSERT_TRUE(FramesUntilDone(downgrade));
    EXPECT_EQ(downgrade.result(), WebRequestResult::ConnectionError);
    EXPECT_THAT(downgrade.error(),
                HasSubstr("refused a redirect from an https:// address to " + plain.Url("/text")));
    // The refusal comes before the plain server is contacted, so nothing was sent unencrypted.
    // This has to be checked here, as the next part sends a request to that server on purpose.
    EXPECT_TRUE(plain.requests().empty());

    // Staying on https and moving up from http to https are both followed; only the step down is
    // refused.
    auto secureToSecure = WebRequest::Get(secure.Url("/to-secure"));
    auto plainToSecure = WebRequest::Get(plain.Url("/to-secure"));
    for (auto* request : {&secureToSecure, &plainToSecure}) {
        ASSERT_TRUE(FramesUntilDone(*request));
        EXPECT_EQ(request->error(), "");
        EXPECT_EQ(request->text(), "secure");
    }
}

}  // namespace
