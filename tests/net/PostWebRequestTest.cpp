#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "common/ServerConfig.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/io/Settings.h"
#include "engine/net/NetTestSupport.h"
#include "engine/net/WebRequest.h"
#include "net/PostWebRequest.h"
#include "net/detail/Digest.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestTls.h"

using namespace ardenvale;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::LocalHttpServer;

namespace {

constexpr const char* kPutKey = "pK7#vQ2m!Lx9@Rt4$Wz1";
constexpr const char* kGetKey = "gN3%hB8^kD5&jF2*sA6(";
constexpr const char* kAppId = "1250001234";
constexpr const char* kUserId = "987654321";
constexpr const char* kSecretId = "AKIDq8Zr3N5vT2xW7yB4cE6fH9jK1mP0sU3w";
constexpr const char* kSecretKey = "Zq8r3N5vT2xW7yB4cE6fH9jK1mP0sU3w";

// The expected signatures are built here from key and data, so the tests pin down which text is
// hashed and in which order.
std::string Md5(const std::string& s) {
    return detail::Md5Hex(s);
}

class PostWebRequestTest : public net_test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        host = kestrel::GameObject::Create("TotalManager")->AddComponent<kestrel::Behaviour>();
    }
    void TearDown() override {
        // A server handler may still be waiting on the gate if a test stopped early; it is
        // released before the base class tears down.
        gate.Open();
        NetTest::TearDown();
    }

    // Puts the constants into a settings section and applies it; only the moderation host differs
    // between tests. The values are inserted without escaping, so they must not contain a
    // quotation mark or a backslash.
    void ApplySettings(const std::string& moderationHost) {
        std::string json = std::string(R"({"PostWebRequest": {"PutKey": ")") + kPutKey + R"(", "GetKey": ")" +
                           kGetKey + R"(", "ModerationHost": ")" + moderationHost +
                           R"(", "ModerationAppId": ")" + kAppId + R"(", "ModerationUserId": ")" + kUserId +
                           R"(", "ModerationSecretId": ")" + kSecretId + R"(", "ModerationSecretKey": ")" +
                           kSecretKey + R"("}})";
        auto file = kestrel::SettingsFile::Parse(json, "net.json");
        PostWebRequest::ApplySettings(*file.Section("PostWebRequest"));
    }
    /// A client of `web` (the game's web service at /web?).
    std::shared_ptr<PostWebRequest> Client(LocalHttpServer& web) {
        // Tests that use this client do not inspect photos, so nothing connects to this moderation
        // host.
        ApplySettings("127.0.0.1:1");
        // The URL ends with the question mark because the client appends its parameters directly
        // to it.
        ServerConfig::PostWebRequestURL = web.Url("/web?");
        return PostWebRequest::Create(host);
    }
    // Searches log lines of every type, not just errors.
    bool SecretLogged() const {
        for (const auto& l : log_)
            if (l.message.find(kSecretKey) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<kestrel::Behaviour> host;
    net_test::Gate gate;
};

}  // namespace

TEST_F(PostWebRequestTest, PutSendsTheSignedBase64AndReportsTheServersCode) {
    struct Case {
        int status;
        std::string answer;
        int code;
        const char* logged;  // part of an error line, or null
    };
    // The number before the first comma is the result code. An answer that does not begin with a
    // number and an HTTP error both arrive as code 1.
    const Case cases[] = {
        {200, "0,stored", 0, nullptr},
        {200, "7,full", 7, "Kestrel.PostWebRequest.OnAsyncPut:"},
        {200, "stored", 1, "does not begin with a code"},
        {500, "", 1, "Kestrel.PostWebRequest.OnAsyncPut.error:"},
    };
    // One handler serves all cases: it looks through this pointer when a request comes in, so the
    // pointer has to be set before the request starts.
    const Case* current = nullptr;
    LocalHttpServer web;
    web.Post("/web", [&](const httplib::Request&, httplib::Response& res) {
        res.status = current->status;
        res.set_content(current->answer, "text/plain");
    });
    web.Start();
    auto client = Client(web);
    // The server keeps the requests of all cases, so each case must add exactly one to this count.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        current = &c;
        // Without this, an error line from an earlier case could satisfy the search below.
        log_.clear();
        std::vector<int> codes;
        client->OnPut({0, 1, 2, 250}, "u-42", [&](int code) { codes.push_back(code); });
        ASSERT_TRUE(FramesUntil([&] { return !codes.empty(); }));
        EXPECT_THAT(codes, ElementsAre(c.code));

        auto requests = web.requests();
        ASSERT_EQ(requests.size(), ++seen);
        // 0, 1, 2 encode to "AAEC" and 250 to "+g==". The plus sign shows that the body is sent as
        // it is, without URL encoding.
        EXPECT_EQ(requests.back().body, "AAEC+g==");
        // The MD5 covers the key followed by the Base64 text, not the raw bytes.
        EXPECT_EQ(requests.back().target,
                  "/web?action=put&md5=" + Md5(std::string(kPutKey) + "AAEC+g==") + "&cross_uuid=u-42");
        // A case without an expected log line counts as found from the start.
        bool found = c.logged == nullptr;
        for (const auto& line : Logged(kestrel::LogType::Error))
            found |= c.logged && line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.logged;
        if (c.code == 7) {
            EXPECT_THAT(Logged(kestrel::LogType::Error), testing::Contains(HasSubstr(">服端bug报7")));
        }
    }
}

TEST_F(PostWebRequestTest, GetDecodesTheDataAfterTheSecondComma) {
    struct Case {
        int status;
        std::string answer;
        int code;
        Bytes bytes;
    };
    // For "0,whatever,AAEC" the code is 0, the middle part is skipped and "AAEC" decodes to 0, 1,
    // 2. With "4,," the data is present but empty, so the code comes with no bytes. The 404 answer
    // has valid data, but the status decides and it is not used.
    const Case cases[] = {
        {200, "0,whatever,AAEC", 0, {0, 1, 2}},
        {200, "0,a,b,AAEC", 1, {}},   // "b,AAEC" is not Base64: a failure, logged
        {200, "12", 0, {}},           // no comma: code 0 and no data
        {200, "3,more text", 3, {}},  // one comma: the code and no data
        {200, "4,,", 4, {}},
        {404, "0,x,AAEC", 1, {}},
    };
    const Case* current = nullptr;
    LocalHttpServer web;
    web.Get("/web", [&](const httplib::Request&, httplib::Response& res) {
        res.status = current->status;
        res.set_content(current->answer, "text/plain");
    });
    web.Start();
    auto client = Client(web);
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        current = &c;
        std::vector<std::pair<int, Bytes>> results;
        client->OnGet("u-7", [&](int code, const Bytes& bytes) { results.emplace_back(code, bytes); });
        ASSERT_TRUE(FramesUntil([&] { return !results.empty(); }));
        // A request must report once, whether it succeeds or fails.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].first, c.code);
        EXPECT_EQ(results[0].second, c.bytes);
        ASSERT_EQ(web.requests().size(), ++seen);
        // The signed text is key, user id and status without separators; the same status 0 is
        // repeated as the last parameter.
        EXPECT_EQ(
            web.requests().back().target,
            "/web?action=get&md5=" + Md5(std::string(kGetKey) + "u-7" + "0") + "&cross_uuid=u-7&status=0");
    }
}

TEST_F(PostWebRequestTest, GeneralRequestsCarryHeadersFromTheSignText) {
    LocalHttpServer web;
    // Echoes method and body, so the text in the callback shows which kind of request was made.
    auto answer = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + ":" + req.body, "text/plain");
    };
    web.Post("/api", answer);
    web.Get("/api", answer);
    web.Start();
    auto client = Client(web);

    std::vector<std::string> texts;
    auto collect = [&](const std::string& s) { texts.push_back(s); };
    // The header text is split at ASCII commas into names and values. A full-width comma stands
    // for a comma inside a value, so "1，2" is sent as "1,2". The last name has no value and is
    // left out.
    client->PostWebForStr(web.Url("/api"), "{\"a\":1}", "X-Pair,1，2,X-Dangling", collect);
    ASSERT_TRUE(FramesUntil([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts[0], "POST:{\"a\":1}");
    auto requests = web.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("X-Pair"), "1,2");
    EXPECT_FALSE(requests[0].headers.count("X-Dangling"));

    client->PostWebForStr(web.Url("/api"), "", "", collect);  // no body, no headers: a GET
    // The server has no handler for this path and answers 404.
    client->PostWeb_ByteJson(web.Url("/missing"), {'x'}, "", collect);
    // The last two requests run at the same time and may finish in either order, so the checks
    // below do not depend on positions.
    ASSERT_TRUE(FramesUntil([&] { return texts.size() == 3; }));
    EXPECT_THAT(texts, testing::Contains("GET:"));
    EXPECT_THAT(texts, testing::Contains(HasSubstr("404")));  // a failure arrives as its text
}

TEST_F(PostWebRequestTest, ARepeatedHeaderIsNotSentAndTheScriptsLearnWhy) {
    LocalHttpServer web;
    web.Post("/api",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    web.Start();
    auto client = Client(web);
    std::vector<std::string> texts;
    // Header names are compared without regard to case, so X-A and x-a are the same header. The
    // reason reaches the script through the callback that would otherwise receive the answer.
    client->PostWebForStr(web.Url("/api"), "{}", "X-A,1,x-a,2",
                          [&](const std::string& s) { texts.push_back(s); });
    ASSERT_TRUE(FramesUntil([&] { return !texts.empty(); }));
    EXPECT_THAT(texts[0], HasSubstr("given twice"));
    EXPECT_TRUE(web.requests().empty());
}

TEST_F(PostWebRequestTest, AfterOnDestroyResultsStopAndNewRequestsDoNotStart) {
    LocalHttpServer web;
    web.Post("/web", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer back, so the put is still under way when OnDestroy is called.
        gate.Wait();
        res.set_content("0", "text/plain");
    });
    web.Get("/web", [](const httplib::Request&, httplib::Response& res) {
        // A valid answer: if the get were sent after all, it would succeed and raise the number of
        // calls.
        res.set_content("0,,AA==", "text/plain");
    });
    web.Start();
    auto client = Client(web);
    int calls = 0;
    client->OnPut({1}, "u", [&](int) { ++calls; });
    // The request must have reached the server before OnDestroy, or the test would not cover a
    // request in flight.
    ASSERT_TRUE(FramesUntil([&] { return gate.entered(); }));
    client->OnDestroy();
    gate.Open();
    // Once no request is active, the put's result has come in, and its callback would have had its
    // chance to run.
    ASSERT_TRUE(FramesUntil([&] { return kestrel::WebRequest::activeCount() == 0; }));
    client->OnGet("u", [&](int, const Bytes&) { ++calls; });
    // The get gives no sign that it was dropped, so a few frames are allowed to pass before the
    // counts are checked.
    Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(web.requests().size(), 1u);  // the put finished; the get never went out
}

TEST(PhotoInspectJudgeTest, ThresholdsOfBothChecks) {
    // Builds an answer in which tag_confidence is followed by another member with a similar name;
    // the whole number is the one that counts.
    auto answer = [](std::vector<std::pair<std::string, int>> tags) {
        std::string s = R"({"errorcode":0,"errormsg":"OK","tags":[)";
        for (size_t i = 0; i < tags.size(); ++i)
            s += (i ? "," : "") + std::string(R"({"tag_name":")") + tags[i].first + R"(","tag_confidence":)" +
                 std::to_string(tags[i].second) + R"(,"tag_confidence_f":0.5})";
        return s + "]}";
    };
    struct Case {
        std::vector<std::pair<std::string, int>> tags;
        int inspect;
        bool rejected;
    };
    // The values lie on both sides of the limits. In the first check, porn rejects from 50. A hot
    // value of 75 rejects when normal_hot_porn is 30, but 80 next to porn at 49 passes. In the
    // second check, knife rejects from 10 and blood from 30. Number 3 selects neither check, so
    // even 99 passes.
    const Case cases[] = {
        {{{"porn", 49}, {"hot", 80}}, 1, false},
        {{{"porn", 50}}, 1, true},
        {{{"normal_hot_porn", 30}, {"hot", 75}}, 1, true},
        {{{"normal_hot_porn", 30}, {"hot", 74}}, 1, false},
        {{{"pubes", 10}, {"pubes", 60}}, 1, true},  // a later occurrence overwrites
        {{{"female-genital", 55}}, 2, false},       // not a tag of the second check
        {{{"knife", 10}}, 2, true},
        {{{"knife", 9}}, 2, false},
        {{{"guns", 12}}, 2, true},
        {{{"blood", 29}}, 2, false},
        {{{"blood", 30}}, 2, true},
        {{{"porn", 99}}, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostWebRequest::PhotoInspectJudge(answer(c.tags), c.inspect), c.rejected)
            << answer(c.tags) << " inspect " << c.inspect;

    // The confidence as the last member of its object still counts.
    EXPECT_TRUE(PostWebRequest::PhotoInspectJudge(
        R"({"errorcode":0,"tags":[{"tag_name":"knife","tag_confidence":40}]})", 2));
}

TEST(PhotoInspectJudgeTest, ErrorAnswersPassAndAreLogged) {
    testing_support::LoggedLine last;
    // This test has no fixture, so it prepares the log itself: clean state, this thread as the
    // main thread and no console output.
    kestrel::Debug::Reset();
    kestrel::Debug::MarkMainThread();
    kestrel::Debug::SetConsole(false);
    std::vector<std::string> lines;
    kestrel::Debug::AddReceiver(
        [&](const std::string& m, const std::string&, kestrel::LogType) { lines.push_back(m); });
    // Both answers carry a tag that the first check would reject at 99, so a result of false shows
    // that the error code is looked at before the tags.
    const std::string noCode = R"({"tags":[{"tag_name":"porn","tag_confidence":99}]})";
    const std::string failed = R"({"errorcode":-1402,"tags":[{"tag_name":"porn","tag_confidence":99}]})";
    EXPECT_FALSE(PostWebRequest::PhotoInspectJudge(noCode, 1));
    EXPECT_FALSE(PostWebRequest::PhotoInspectJudge(failed, 1));
    // A missing error code and a nonzero one have different messages, and each is followed by the
    // answer as received.
    EXPECT_THAT(lines, ElementsAre("Kestrel.PhotoManager_Sex.SexEnd:云端报错\n" + noCode,
                                   "Kestrel.PhotoManager_Sex.SexEnd:云端读图失败\n" + failed));
}

TEST_F(PostWebRequestTest, PhotoInspectionSignsTheRequestAndRunsTheChosenChecks) {
    testing_support::TempDir dir;
    testing_support::TestCertificateAuthority ca;
    // The inspection request uses TLS, so the test's own root has to be trusted before the client
    // can accept the server. The certificate below is issued for the address used as moderation
    // host.
    kestrel::WebRequest::SetTrustedCaFile(ca.WriteRoot(dir.path()).string());
    LocalHttpServer moderation(ca.IssueServer({"127.0.0.1"}));
    // Atomic because the test sets it while the server's threads read it.
    std::atomic<int> pornAnswer{0};  // 0 pass, 1 reject, 2 fail
    auto handler = [&](bool porn) {
        // `porn` is a parameter of the outer lambda and is gone when a request arrives, so it is
        // captured by value; the answer mode is read by reference at each request.
        return [&, porn](const httplib::Request&, httplib::Response& res) {
            int mode = porn ? pornAnswer.load() : 0;
            if (mode == 2) {
                res.status = 503;
                return;
            }
            // All tags are sent with confidence 90. The pass answer uses hot, which does not
            // reject by itself, while blood at 90 is far above its limit of 30. The second check
            // therefore rejects whenever it is asked.
            std::string tag = porn ? (mode == 1 ? "porn" : "hot") : "blood";
            res.set_content(R"({"errorcode":0,"tags":[{"tag_name":")" + tag + R"(","tag_confidence":90}]})",
                            "text/json");
        };
    };
    moderation.Post(PostWebRequest::kPornPath, handler(true));
    moderation.Post(PostWebRequest::kTerrorismPath, handler(false));
    moderation.Start();
    ApplySettings("127.0.0.1:" + std::to_string(moderation.port()));
    auto client = PostWebRequest::Create(host);

    struct Case {
        int inspect;
        int pornMode;
        int result;
        std::vector<std::string> paths;
    };
    const std::string porn = PostWebRequest::kPornPath, terror = PostWebRequest::kTerrorismPath;
    // Inspect 1 asks the first check, 2 the second, and 0 both in turn. The result is 0 for
    // passed, 1 for rejected and 2 for a failed request. In the row with 0, 0 the first check
    // passes, so the second is asked and rejects. With 7 no request is made, yet the callback
    // still gets its 0.
    const Case cases[] = {
        {1, 0, 0, {porn}},         {0, 1, 1, {porn}},  // rejected by the first check: the second is not asked
        {0, 0, 1, {porn, terror}}, {2, 0, 1, {terror}}, {1, 2, 2, {porn}}, {7, 0, 0, {}},  // no check
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inspect);
        pornAnswer = c.pornMode;
        std::vector<int> results;
        // Taken before and after the request, so that the signing time must lie between the two.
        const int64_t before = PostWebRequest::UnixTime(0);
        client->OnPhotoInspect({0x89, 'P', 'N', 'G'}, c.inspect, [&](int r) { results.push_back(r); });
        ASSERT_TRUE(FramesUntil([&] { return !results.empty(); }));
        EXPECT_THAT(results, ElementsAre(c.result));
        const int64_t after = PostWebRequest::UnixTime(0);

        auto requests = moderation.requests();
        std::vector<std::string> paths;
        // Starts behind the requests of the earlier cases, which the server still keeps.
        for (size_t i = seen; i < requests.size(); ++i) {
            const auto& r = requests[i];
            paths.push_back(r.path);
            EXPECT_EQ(r.body, std::string(R"({"app_id":")") + kAppId + R"(","image":"iVBORw=="})");
            EXPECT_EQ(r.Header("Content-Type"), "text/json");
            // Authorization: Base64 of HMAC-SHA1(plain) followed by the plain text.
            auto decoded = detail::Base64Decode(r.Header("Authorization"));
            // An HMAC-SHA1 value has 20 bytes, and some plain text has to follow it.
            ASSERT_TRUE(decoded && decoded->size() > 20);
            std::string plain(decoded->begin() + 20, decoded->end());
            // The signature is computed again from the received plain text, so a change to either
            // part would make them differ.
            Bytes mac = detail::HmacSha1(
                kSecretKey, std::span<const uint8_t>(decoded->data() + 20, decoded->size() - 20));
            EXPECT_EQ(Bytes(decoded->begin(), decoded->begin() + 20), mac);
            long long e = 0, t = 0, rnd = -1;
            char tail[8] = {};
            // sscanf counts conversions, not matched literals. The final "=" is therefore read as
            // a string: a count of 4 proves that the text matched up to there. %7s writes at most
            // seven characters and a terminator, which fits the eight of `tail`.
            std::string format = std::string("u=") + kUserId + "&a=" + kAppId + "&k=" + kSecretId +
                                 "&e=%lld&t=%lld&r=%lld&f%7s";
            ASSERT_EQ(std::sscanf(plain.c_str(), format.c_str(), &e, &t, &rnd, tail), 4) << plain;
            EXPECT_STREQ(tail, "=");
            EXPECT_TRUE(plain.ends_with("&f="));
            // The two times lie 30 days apart: 30 * 86400 s = 2592000 s.
            EXPECT_EQ(e - t, 2592000);
            EXPECT_GE(t, before);
            EXPECT_LE(t, after);
            EXPECT_GE(rnd, 0);
            EXPECT_LE(rnd, 999999999);
            // The key may be used for signing but must not travel with the request, in the body or
            // in the target.
            EXPECT_EQ(r.body.find(kSecretKey), std::string::npos);
            EXPECT_EQ(r.target.find(kSecretKey), std::string::npos);
        }
        EXPECT_EQ(paths, c.paths);
        seen = requests.size();
    }
    EXPECT_FALSE(SecretLogged());
}

TEST_F(PostWebRequestTest, SettingsAreCheckedWithoutShowingValues) {
    // The second value has 32 characters, as many as the valid key above, so it fails because of
    // its hyphens and exclamation marks and not its length.
    auto file = kestrel::SettingsFile::Parse(
        R"({"PostWebRequest": {"PutKey": "short", "ModerationSecretKey": "not-alphanumeric-but-32-chars!!!"}})",
        "net.json");
    try {
        PostWebRequest::ApplySettings(*file.Section("PostWebRequest"));
        ADD_FAILURE() << "bad settings were accepted";
    } catch (const kestrel::SettingsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("PutKey"));
        EXPECT_THAT(e.what(), HasSubstr("ModerationSecretKey"));
        // The message names the setting but must not repeat its value, since it may end up in a
        // log.
        EXPECT_THAT(e.what(), testing::Not(HasSubstr("not-alphanumeric")));
    }
    // Missing settings stop the request that needs them, by name.
    auto client = PostWebRequest::Create(host);
    try {
        // The missing setting is reported by an exception from the call itself, not through the
        // callback.
        client->OnPhotoInspect({1}, 1, [](int) {});
        ADD_FAILURE() << "inspection ran without credentials";
    } catch (const kestrel::SettingsError& e) {
        EXPECT_THAT(e.what(), HasSubstr("PostWebRequest.ModerationHost"));
    }
}
