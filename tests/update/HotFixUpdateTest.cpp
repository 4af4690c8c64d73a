// The update end to end: a real nginx serves a published resource directory, the device's data
// directory and the packaged assets are temporary folders, and the update manager runs its version
// check and downloads over frames.

#include "HotFixTestFixture.h"

#include <atomic>
#include <fstream>
#include <mutex>

#include "engine/core/Time.h"
#include "support/LocalHttpServer.h"

using namespace hotfix_test;

namespace {

/// A resource server in the test process: serves the published directory as nginx does, except
/// that the next `failuresLeft` requests of one path are answered as `answer` says. Counts the
/// requests per path.
class HostileServer {
public:
    enum class Answer { WrongBytes, ShortBody, ServerError, RedirectLoop, EndlessBody };

    explicit HostileServer(fs::path root) : root_(std::move(root)) {
        http_.Get("/loop",
                  [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        http_.Get("/res/.*",
                  [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        http_.Start();
    }

    void Fail(const std::string& path, Answer answer, int times = 1 << 30) {
        std::lock_guard lock(mutex_);
        target_ = path;
        answer_ = answer;
        failuresLeft_ = times;
    }
    void Mend() { Fail("", Answer::ServerError, 0); }
    size_t Count(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : http_.requests())
            n += r.path == path;
        return n;
    }
    std::string Url(const std::string& path) const { return http_.Url(path); }
    /// Body bytes the server sent for the failing path.
    size_t BytesSent() const { return bytesSent_; }

private:
    void Serve(const httplib::Request& req, httplib::Response& res) {
        std::ifstream in(root_ / req.path.substr(1), std::ios::binary);
        if (!in) {
            res.status = 404;
            return;
        }
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Answer answer;
        {
            std::lock_guard lock(mutex_);
            if (req.path != target_ || failuresLeft_ <= 0)
                return res.set_content(content, "application/octet-stream");
            --failuresLeft_;
            answer = answer_;
        }
        switch (answer) {
            case Answer::WrongBytes: {
                std::string wrong = content;
                for (char& ch : wrong)
                    ch = static_cast<char>(ch ^ 0x5a);
                return res.set_content(wrong, "application/octet-stream");
            }
            case Answer::ShortBody:  // announces the whole file, sends half, hangs up
                return res.set_content_provider(content.size(), "application/octet-stream",
                                                [content](size_t, size_t, httplib::DataSink& sink) {
                                                    sink.write(content.data(), content.size() / 2);
                                                    return false;
                                                });
            case Answer::ServerError:
                res.status = 500;
                return;
            case Answer::RedirectLoop:
                return res.set_redirect("/loop");
            case Answer::EndlessBody:  // the file, then more and more, with no length announced
                return res.set_content_provider(
                    "application/octet-stream", [this, content](size_t offset, httplib::DataSink& sink) {
                        const std::string chunk = offset == 0 ? content : std::string(64 * 1024, 'x');
                        if (offset > (256u << 20) || !sink.write(chunk.data(), chunk.size())) return false;
                        bytesSent_ += chunk.size();
                        return true;
                    });
        }
    }

    fs::path root_;
    testing_support::LocalHttpServer http_;
    std::mutex mutex_;
    std::string target_;
    Answer answer_ = Answer::ServerError;
    int failuresLeft_ = 0;
    std::atomic<size_t> bytesSent_{0};
};

TEST_F(HotFixUpdateTest, FreshDeviceDownloadsWhatChangedAndSavesTheServerList) {
    const Row big{"dd04", std::string(200000, 'd')};
    const std::string published = Publish(1001014, {a, b, c, big});
    auto& nginx = Serve();
    Frames(5, 0.25);  // the application has run for more than a second: the first save reports

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));

    // The packaged file is current; the other three were asked for under their own names, after the
    // list (the next files are requested while earlier ones arrive, so their order on the wire varies).
    const auto requests = Requests(nginx, 4);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], ListUri(1001014));
    EXPECT_THAT(std::vector<std::string>(requests.begin() + 1, requests.end()),
                testing::UnorderedElementsAre(FileUri(b), FileUri(c), FileUri(big)));
    EXPECT_FALSE(fs::exists(device.path() / "aa01"));
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_EQ(device.Read("cc03"), c.content);
    EXPECT_EQ(device.Read("dd04"), big.content);
    EXPECT_EQ(DeviceList(), published);                          // the server's list exactly as received
    for (const auto& e : fs::directory_iterator(device.path()))  // no temporary file left behind
        EXPECT_THAT(std::set<std::string>({versionFile, "bb02", "cc03", "dd04"}),
                    testing::Contains(e.path().filename().string()));

    EXPECT_EQ(scriptHostStarts, 1);
    EXPECT_EQ(TextOf("MessagePanel/Text"), L::Language(4));
    EXPECT_EQ(TextOf("MessagePanel/DownloadSpeed"), "");
    EXPECT_FALSE(ViewObject("MessagePanel/Slider")->activeSelf());
    auto info = Logged(kestrel::LogType::Log);
    EXPECT_THAT(info, testing::IsSupersetOf(std::vector<std::string>{
                          "Check HitFix!", "ExtendPath: " + device.str(), "Start HitFix!", "End HitFix!"}));
    // Progress reports go to the SDK at most once a second, before the finished file counts.
    for (const std::string& e : sdk->events) {
        EXPECT_THAT(e, StartsWith("SendDown,203025,"));
        EXPECT_THAT(e, HasSubstr(",TotalResource,1001014,"));
    }
    EXPECT_FALSE(sdk->events.empty());
}

TEST_F(HotFixUpdateTest, NothingIsRequestedWhenTheFullListMatchesTheServerVersion) {
    struct Case {
        const char* what;
        bool deviceList;
    };
    for (Case k : {Case{"packaged list", false}, Case{"device list", true}}) {
        SCOPED_TRACE(k.what);
        KillProcess();
        fs::remove_all(device.path());
        fs::create_directories(device.path());
        if (k.deviceList) DeviceHas(1001020, true, {a, b});
        PackageList(k.deviceList ? 1001013 : 1001020, {a});
        auto& nginx = Serve();
        ServerConfig::ResVersion = 1001020;
        scriptHostStarts = 0;

        StartManager();
        Frames(3);
        EXPECT_TRUE(Launched());
        EXPECT_EQ(scriptHostStarts, 1);
        Frames(2);
        EXPECT_EQ(nginx.AccessLog(), "");
    }
}

TEST_F(HotFixUpdateTest, AChangedFileIsDeletedAndOnlyItIsDownloadedAgain) {
    DeviceHas(1001014, true, {a, b, c});
    const Row c2{"cc03", "third file, new content"};
    const std::string published = Publish(1001015, {a, b, c2});
    auto& nginx = Serve();
    nginx.Remove("res/" + c2.name + "_" + Md5(c2.content));  // hold the new file back a moment

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
    EXPECT_FALSE(fs::exists(device.path() / "cc03"));            // the stale copy went before the download
    EXPECT_EQ(DeviceVersion(), List(1001014, true, {a, b, c}));  // not rewritten before a file arrives

    nginx.Write("res/" + c2.name + "_" + Md5(c2.content), c2.content);
    Press("TwoKeyPanel/CountersignBtn");
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_THAT(Requests(nginx, 3), testing::ElementsAre(ListUri(1001015), FileUri(c2), FileUri(c2)));
    EXPECT_EQ(device.Read("cc03"), c2.content);
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_EQ(DeviceList(), published);
}

TEST_F(HotFixUpdateTest, MissingServerListPromptsAndQuitsThenTheNextStartUpdates) {
    auto& nginx = Serve();
    ServerConfig::ResVersion = 1001014;

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return PromptShown("OneKeyPanel"); }));
    EXPECT_EQ(TextOf("OneKeyPanel/Content"), L::Language(6));
    EXPECT_FALSE(Launched());
    Press("OneKeyPanel/CountersignBtn");
    EXPECT_EQ(sdk->quits, 1);
    EXPECT_THAT(Requests(nginx, 1), testing::ElementsAre(ListUri(1001014)));

    KillProcess();
    const std::string published = Publish(1001014, {a, b});
    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_EQ(DeviceList(), published);
    EXPECT_EQ(device.Read("bb02"), b.content);
}

TEST_F(HotFixUpdateTest, AFailedTransferIsNeverSavedAndTheRetryPromptFetchesItAgain) {
    for (int status : {503, 444}) {  // an error status; a connection closed without an answer
        SCOPED_TRACE(status);
        KillProcess();
        fs::remove_all(device.path());
        fs::create_directories(device.path());
        const std::string published = Publish(1001014, {a, b, c});
        NginxOptions broken;
        broken.failingPaths = {{"/res/cc03", status}};
        auto& failing = Serve(broken);

        StartManager();
        ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
        EXPECT_EQ(TextOf("TwoKeyPanel/Content"), L::Language(14));
        EXPECT_FALSE(fs::exists(device.path() / "cc03"));
        EXPECT_EQ(DeviceVersion(), List(1001014, false, {a, b}));  // interim: only what is there

        // Still failing: the prompt comes back for the same file.
        auto before = Requests(failing);
        Press("TwoKeyPanel/CountersignBtn");
        EXPECT_FALSE(PromptShown("TwoKeyPanel"));
        ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
        auto after = Requests(failing, before.size() + 1);
        EXPECT_GT(std::count(after.begin(), after.end(), FileUri(c)),
                  std::count(before.begin(), before.end(), FileUri(c)));

        auto& healthy = Serve();  // the path is mended
        Press("TwoKeyPanel/CountersignBtn");
        ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
        EXPECT_THAT(Requests(healthy, 1), testing::ElementsAre(FileUri(c)));
        EXPECT_EQ(device.Read("cc03"), c.content);
        EXPECT_EQ(DeviceList(), published);
        EXPECT_EQ(sdk->quits, 0);
    }
}

TEST_F(HotFixUpdateTest, RetryWithoutAskingWaitsLongerEachTimeUntilTheFileArrives) {
    AssetDataPath::IsHotfixNow = true;
    const std::string published = Publish(1001014, {a, b});
    HostileServer hostile(server.path());
    ServerConfig::Resource = hostile.Url("/res");
    hostile.Fail(FileUri(b), HostileServer::Answer::ServerError, 2);

    StartManager();
    const double start = kestrel::Time::realtimeSinceStartup;
    ASSERT_TRUE(FramesUntil([&] { return Launched() || PromptShown("TwoKeyPanel"); }));
    EXPECT_TRUE(Launched());
    EXPECT_EQ(hostile.Count(FileUri(b)), 3u);
    // Two pauses before the third request: the first one, then twice as long.
    EXPECT_GE(kestrel::Time::realtimeSinceStartup - start, HotFixWork::RetryDelay * 3);
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_EQ(DeviceList(), published);
}

TEST_F(HotFixUpdateTest, AFileThatKeepsFailingIsRetriedAFewTimesThenPromptsKeepingTheFilesAfterIt) {
    using Answer = HostileServer::Answer;
    AssetDataPath::IsHotfixNow = true;
    const Row d{"dd04", "fourth file"};
    for (Answer answer : {Answer::WrongBytes, Answer::ShortBody, Answer::ServerError, Answer::RedirectLoop}) {
        SCOPED_TRACE(static_cast<int>(answer));
        KillProcess();
        fs::remove_all(device.path());
        fs::create_directories(device.path());
        const std::string published = Publish(1001014, {a, b, c, d});
        HostileServer hostile(server.path());
        ServerConfig::Resource = hostile.Url("/res");
        hostile.Fail(FileUri(b), answer);

        StartManager();
        const double start = kestrel::Time::realtimeSinceStartup;
        ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
        EXPECT_EQ(TextOf("TwoKeyPanel/Content"), L::Language(14));
        EXPECT_EQ(hostile.Count(FileUri(b)), static_cast<size_t>(HotFixWork::SilentRetries));
        EXPECT_GE(kestrel::Time::realtimeSinceStartup - start, HotFixWork::RetryDelay * 7);  // 0.5 + 1 + 2
        Frames(40, 0.25);  // the prompt waits for the player and nothing is asked meanwhile
        EXPECT_EQ(hostile.Count(FileUri(b)), static_cast<size_t>(HotFixWork::SilentRetries));
        EXPECT_FALSE(fs::exists(device.path() / "bb02"));
        EXPECT_FALSE(fs::exists(device.path() / "cc03"));  // arrived, waiting for its turn

        hostile.Mend();
        Press("TwoKeyPanel/CountersignBtn");
        ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
        EXPECT_EQ(hostile.Count(FileUri(b)), static_cast<size_t>(HotFixWork::SilentRetries) + 1);
        // The files fetched ahead of the failing one arrived once and were kept.
        EXPECT_EQ(hostile.Count(FileUri(c)), 1u);
        EXPECT_EQ(hostile.Count(FileUri(d)), 1u);
        EXPECT_EQ(DeviceList(), published);
        EXPECT_EQ(device.Read("cc03"), c.content);
        EXPECT_EQ(sdk->quits, 0);
    }
}

TEST_F(HotFixUpdateTest, BytesThatDoNotMatchTheirDigestAreNotSaved) {
    const std::string published = Publish(1001014, {a, b});
    auto& nginx = Serve();
    const std::string truncated = b.content.substr(0, 1000);
    nginx.Write("res/" + b.name + "_" + Md5(b.content), truncated);  // served whole, but not the listed file

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
    EXPECT_EQ(TextOf("TwoKeyPanel/Content"), L::Language(14));
    EXPECT_FALSE(fs::exists(device.path() / "bb02"));
    EXPECT_FALSE(fs::exists(device.path() / versionFile));  // nothing arrived, nothing recorded
    EXPECT_THAT(Logged(kestrel::LogType::Warning), testing::Contains(HasSubstr("does not match its digest")));

    nginx.Write("res/" + b.name + "_" + Md5(b.content), b.content);
    Press("TwoKeyPanel/CountersignBtn");
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_EQ(DeviceList(), published);
}

TEST_F(HotFixUpdateTest, AnAnswerLongerThanTheListedSizeIsStoppedAndFailsTheFile) {
    const std::string published = Publish(1001014, {a, b});
    HostileServer hostile(server.path());
    ServerConfig::Resource = hostile.Url("/res");
    hostile.Fail(FileUri(b), HostileServer::Answer::EndlessBody);  // the file, then up to 256 MiB more

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
    EXPECT_EQ(TextOf("TwoKeyPanel/Content"), L::Language(14));
    EXPECT_THAT(Logged(kestrel::LogType::Warning),
                testing::Contains(HasSubstr("larger than " + std::to_string(b.content.size()) + " bytes")));
    EXPECT_LT(hostile.BytesSent(), 32u << 20);  // stopped once past the size, not read to the end
    EXPECT_FALSE(fs::exists(device.path() / "bb02"));

    hostile.Mend();
    Press("TwoKeyPanel/CountersignBtn");
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_EQ(DeviceList(), published);
}

TEST_F(HotFixUpdateTest, ALargeFileIsWrittenAsItArrivesAndTakesItsPlaceInTurn) {
    struct Restore {
        int64_t stream = HotFixWork::StreamBytes;
        ~Restore() { HotFixWork::StreamBytes = stream; }
    } restore;
    HotFixWork::StreamBytes = 64 * 1024;
    const Row big{"dd04", std::string(400000, 'd')};
    const std::string published = Publish(1001014, {a, big, c});
    NginxOptions slow;
    slow.limitRateAfter = 100 * 1024;
    slow.limitRate = 300 * 1024;  // the rest over about a second
    Serve(slow);

    const auto hiddenFiles = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(device.path()))
            if (e.path().filename().string().rfind(".dd04.", 0) == 0) out.push_back(e.path());
        return out;
    };
    StartManager();
    // Partway: the body is in a hidden file beside its place, which is not taken nor listed yet.
    ASSERT_TRUE(FramesUntil([&] {
        auto hidden = hiddenFiles();
        std::error_code ec;
        return hidden.size() == 1 && fs::file_size(hidden[0], ec) >= 100 * 1024 && !ec;
    }));
    EXPECT_FALSE(fs::exists(device.path() / "dd04"));
    EXPECT_FALSE(fs::exists(device.path() / "cc03"));
    if (fs::exists(device.path() / versionFile)) {
        EXPECT_THAT(Names(DeviceVersion()), testing::Not(testing::Contains("dd04")));
    }

    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_EQ(device.Read("dd04"), big.content);
    EXPECT_EQ(device.Read("cc03"), c.content);
    EXPECT_EQ(DeviceList(), published);
    EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(HotFixUpdateTest, AnInterruptedUpdateResumesWithWhatIsMissing) {
    std::vector<Row> rows{a};
    for (const char* name : {"f1", "f2", "f3", "f4", "f5"})
        rows.push_back({name, std::string(60000, name[1])});
    const std::string published = Publish(1001014, rows);
    NginxOptions slow;
    slow.limitRate = 200 * 1024;
    Serve(slow);
    HotFixWork::PrefetchBytes = 0;  // files too large to fetch ahead: one request at a time

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return fs::exists(device.path() / "f2"); }));
    KillProcess();  // mid-download of the third file

    // What is on the device is exactly what the interim list names.
    HotFixVersion interim = DeviceVersion();
    EXPECT_EQ(interim.ResVersion, 1001014);
    EXPECT_FALSE(interim.IsResFull);
    std::vector<std::string> named = Names(interim);
    ASSERT_GE(named.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(named.begin(), named.begin() + 3),
                testing::ElementsAre("aa01", "f1", "f2"));
    for (size_t i = 1; i < named.size(); ++i)
        EXPECT_EQ(device.Read(named[i]), rows[i].content);
    for (size_t i = named.size(); i < rows.size(); ++i)
        EXPECT_FALSE(fs::exists(device.path() / rows[i].name));

    auto& fast = Serve();
    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    std::vector<std::string> expected{ListUri(1001014)};
    for (size_t i = named.size(); i < rows.size(); ++i)
        expected.push_back(FileUri(rows[i]));
    auto requests = Requests(fast, expected.size());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], expected[0]);
    EXPECT_THAT(requests, testing::UnorderedElementsAreArray(expected));
    EXPECT_EQ(DeviceList(), published);
}

TEST_F(HotFixUpdateTest, FilesThatArriveBeforeTheirTurnWaitAndAreSavedInListOrder) {
    // A slow first file: the small ones behind it are on the wire at the same time and arrive first.
    const Row slow{"b100", std::string(600000, 's')};
    std::vector<Row> rows{a, slow};
    for (const char* name : {"c1", "c2", "c3"})
        rows.push_back({name, std::string(500, name[1])});
    const std::string published = Publish(1001014, rows);
    NginxOptions limited;
    limited.limitRate = 200 * 1024;  // the first 200 KiB of each response at once, the rest over two seconds
    auto& nginx = Serve(limited);

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Requests(nginx).size() >= 4; }));  // the list and the three small
    // They are in, but the head is not: nothing after it is saved or listed yet.
    EXPECT_FALSE(fs::exists(device.path() / "b100"));
    for (const char* name : {"c1", "c2", "c3"})
        EXPECT_FALSE(fs::exists(device.path() / name)) << name;
    EXPECT_FALSE(fs::exists(device.path() / versionFile));

    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_EQ(DeviceList(), published);
    EXPECT_THAT(Requests(nginx), testing::Contains(FileUri(slow)));
}

TEST_F(HotFixUpdateTest, FilesReachTheDiskAtTheNetworksPaceAndTheFrameOnlyTakesThemIn) {
    AssetDataPath::IsHotFix = false;  // the manager hands over at once and stays idle
    StartManager();
    std::vector<Row> rows;
    std::vector<HotFixFile> files;
    for (int i = 0; i < 40; ++i) {
        rows.push_back(
            {"n" + std::to_string(100 + i), std::string(1000 + i * 97, static_cast<char>('a' + i % 26))});
        files.push_back({rows.back().name, Md5(rows.back().content),
                         static_cast<int64_t>(rows.back().content.size()), false});
    }
    Publish(1001014, rows);
    Serve();
    int completions = 0;
    auto work = HotFixWork::Create(versionFile, std::make_shared<std::string>("1001014,False\n"), files,
                                   [&] { ++completions; });
    // No frame runs: every file is fetched, checked and written all the same, in its place.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto allThere = [&] {
        for (const Row& r : rows)
            if (!fs::exists(device.path() / r.name)) return false;
        return true;
    };
    while (!allThere() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(allThere());
    for (const Row& r : rows)
        EXPECT_EQ(device.Read(r.name), r.content) << r.name;
    EXPECT_EQ(work->downloadedSize(), 0.0);  // the progress is the frame's to take in
    EXPECT_EQ(work->pending().size(), rows.size());
    EXPECT_EQ(completions, 0);

    ASSERT_TRUE(FramesUntil([&] { return completions == 1; }));
    EXPECT_EQ(work->downloadedSize(), work->totalSize());
    EXPECT_TRUE(work->pending().empty());
    EXPECT_EQ(TextOf("MessagePanel/Text"), L::Language(13) + HotFixFormat::GetSizeString(work->totalSize()) +
                                               "/" + HotFixFormat::GetSizeString(work->totalSize()));
    work->FinishWrites();  // the list lands behind the last flush
    EXPECT_EQ(Names(HotFixFormat::ReadHotFixVersion(device.Read(versionFile))),
              Names(List(1001014, false, rows)));
}

TEST_F(HotFixUpdateTest, AQuietRetryOfARequestThatFailsAtOnceWaitsItsPause) {
    // A row name that is refused fails its request at once, in the frame that asks; the retries
    // still pause between them, and the frames go on meanwhile.
    AssetDataPath::IsHotfixNow = true;
    AssetDataPath::IsHotFix = false;  // the manager hands over at once and stays idle
    StartManager();
    const auto refusals = [&] {
        auto w = Logged(kestrel::LogType::Warning);
        return std::count_if(w.begin(), w.end(), [](const std::string& m) {
            return m.find("refused the file name") != std::string::npos;
        });
    };
    auto work = HotFixWork::Create(versionFile, std::make_shared<std::string>("1001014\n"),
                                   {HotFixFile{"../escape", Md5("x"), 1, false}}, [] {});
    EXPECT_EQ(refusals(), 1);
    Frames(10);  // a third of a second
    EXPECT_EQ(refusals(), 1);
    Frames(40, 0.25);
    EXPECT_EQ(refusals(), HotFixWork::SilentRetries);
    EXPECT_TRUE(PromptShown("TwoKeyPanel"));
    EXPECT_EQ(work->pending().size(), 1u);
    EXPECT_FALSE(fs::exists(device.path().parent_path() / "escape"));
}

TEST_F(HotFixUpdateTest, ATooOldClientAsksForTheNewPackage) {
    for (bool playAndDown : {false, true}) {
        SCOPED_TRACE(playAndDown);
        KillProcess();
        AssetDataPath::HotFixPlayAndDown = playAndDown;
        DeviceHas(1001014, true, {b});
        device.Write("sub/kept", "inside a folder");
        ServerConfig::ClientVersion = 4;
        auto& nginx = Serve();
        opened.clear();

        StartManager();
        Frames(2);
        ASSERT_TRUE(PromptShown("OneKeyPanel"));
        EXPECT_EQ(TextOf("OneKeyPanel/Content"), L::Language(5));
        EXPECT_EQ(fs::exists(device.path() / "bb02"), playAndDown);
        EXPECT_EQ(fs::exists(device.path() / versionFile), playAndDown);
        EXPECT_TRUE(fs::exists(device.path() / "sub" / "kept"));
        Press("OneKeyPanel/CountersignBtn");
        EXPECT_THAT(opened, testing::ElementsAre(ServerConfig::Client));
        EXPECT_EQ(sdk->quits, 1);
        EXPECT_FALSE(Launched());
        EXPECT_EQ(nginx.AccessLog(), "");
    }
}

TEST_F(HotFixUpdateTest, OnAMobileNetworkThePlayerIsAskedFirst) {
    kestrel::Application::internetReachability = kestrel::NetworkReachability::ReachableViaCarrierDataNetwork;
    Publish(1001014, {a, b, c});
    const std::string total =
        HotFixFormat::GetSizeString(static_cast<double>(b.content.size() + c.content.size()));

    {  // asked: "no" quits before anything is fetched
        auto& nginx = Serve();
        StartManager();
        ASSERT_TRUE(FramesUntil([&] { return PromptShown("TwoKeyPanel"); }));
        EXPECT_EQ(TextOf("TwoKeyPanel/Content"), L::Language(12, {total}));
        Press("TwoKeyPanel/CancelBtn");
        EXPECT_EQ(sdk->quits, 1);
        Frames(3);
        EXPECT_THAT(Requests(nginx, 1), testing::ElementsAre(ListUri(1001014)));
    }
    {  // answering at once: the question never shows and the download starts
        KillProcess();
        AssetDataPath::IsHotfixNow = true;
        Serve();
        StartManager();
        bool asked = false;
        ASSERT_TRUE(FramesUntil([&] {
            asked = asked || PromptShown("TwoKeyPanel");
            return Launched();
        }));
        EXPECT_FALSE(asked);
        EXPECT_EQ(device.Read("cc03"), c.content);
    }
}

TEST_F(HotFixUpdateTest, AFileThatCannotBeSavedShowsTheDiskSpacePrompt) {
    Publish(1001014, {a, b, c});
    Serve();
    fs::create_directories(device.path() / "cc03");  // the name is taken by a folder

    StartManager();
    ASSERT_TRUE(FramesUntil([&] { return PromptShown("OneKeyPanel"); }));
    EXPECT_EQ(TextOf("OneKeyPanel/Content"), L::Language(8));
    EXPECT_EQ(DeviceVersion(), List(1001014, false, {a, b}));
    Press("OneKeyPanel/CountersignBtn");
    EXPECT_EQ(sdk->quits, 1);
    EXPECT_FALSE(Launched());
}

TEST_F(HotFixUpdateTest, WithBackgroundDownloadingOnlyLocalFilesComeFirst) {
    AssetDataPath::HotFixPlayAndDown = true;
    const Row local{"ee05", "needed before the game", true};
    Publish(1001014, {a, b, local, c});
    auto& nginx = Serve();

    HotFixManager* manager = StartManager();
    ASSERT_TRUE(FramesUntil([&] { return Launched(); }));
    EXPECT_THAT(Requests(nginx, 2), testing::ElementsAre(ListUri(1001014), FileUri(local)));
    std::vector<std::string> later;
    for (const HotFixFile& f : manager->PlayAndDownFiles())
        later.push_back(f.Name);
    EXPECT_THAT(later, testing::ElementsAre("bb02", "cc03"));
    // The device keeps the interim list until the rest has arrived.
    EXPECT_EQ(DeviceVersion(), List(1001014, false, {a, {local.name, local.content}}));
    EXPECT_EQ(*manager->InterimText(), DeviceList());
    EXPECT_THAT(Logged(kestrel::LogType::Log),
                testing::IsSupersetOf(std::vector<std::string>{"End HitFix!", "Start HotFixPlayAndDown!"}));
    // The background download exists but waits for the scripts to start it.
    EXPECT_FALSE(manager->IsHoxFixComplete());
    EXPECT_FALSE(manager->IsHoxFixPlayAndDown());
    EXPECT_EQ(manager->HoxFixTotalSize(), static_cast<double>(b.content.size() + c.content.size()));
}

TEST_F(HotFixUpdateTest, NewerPackagedResourcesReplaceTheDownloadedOnes) {
    DeviceHas(1001014, false, {b, c});
    PackageList(1001016, {a});
    Publish(1001016, {a});
    ServerConfig::ResVersion = 1001016;
    auto& nginx = Serve();

    StartManager();
    Frames(4);
    EXPECT_TRUE(Launched());
    EXPECT_FALSE(fs::exists(device.path() / "bb02"));
    EXPECT_FALSE(fs::exists(device.path() / "cc03"));
    EXPECT_FALSE(fs::exists(device.path() / versionFile));
    EXPECT_EQ(nginx.AccessLog(), "");
}

TEST_F(HotFixUpdateTest, AnEmptyDownloadListCompletesAtOnceShowingZero) {
    StartManager();
    int completions = 0;
    Frames(1, 0.5);
    auto work = HotFixWork::Create(versionFile, std::make_shared<std::string>("1001014,False\n"), {},
                                   [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(TextOf("MessagePanel/Text"), L::Language(13) + "0B/0B");
    EXPECT_EQ(TextOf("MessagePanel/DownloadSpeed"), L::Language(19, {"0"}));
    EXPECT_FALSE(ViewObject("MessagePanel/Slider")->activeSelf());
    EXPECT_FALSE(fs::exists(device.path() / versionFile));
}

}  // namespace
