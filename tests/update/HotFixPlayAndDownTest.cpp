// The background download end to end: the game starts after the local files, and the scripts and
// bundle loaders pull the rest from a real nginx while frames run.

#include "HotFixTestFixture.h"
#include "update/HotFixPlayAndDown.h"

using namespace hotfix_test;

namespace {

// Plays a client that is already launched while the update goes on, and checks what is fetched,
// stored and reported. Every test publishes a list, starts a server and then launches, in that
// order, because Publish() and Serve() set the version and address in ServerConfig that the update
// works from. After that StartPlayAndDown(level) stands for the scripts and LoadHoxFixFile() for a
// bundle loader, while frames move the work along. Results are read from the server's request log,
// the device's files, its version file and the codes gathered by the listener.
class HotFixPlayAndDownTest : public HotFixUpdateTest {
protected:
    void SetUp() override {
        HotFixUpdateTest::SetUp();
        // Has to follow the base SetUp(), which sets this flag to false.
        AssetDataPath::HotFixPlayAndDown = true;
    }

    /// A bundle loader's callback: counts calls and keeps the last bytes.
    struct Waiter {
        int calls = 0;
        // Starts as Error, so a Complete seen later can only have come from a call.
        HotFixEvent evt = HotFixEvent::Error;
        std::string bytes;
        // The returned function holds a pointer to this Waiter, so the object must stay in place
        // until the load is answered or dropped. A null buffer is kept as an empty string.
        HotFixDownLoaderEvent Callback() {
            return [this](HotFixEvent e, const HotFixBytes& b) {
                ++calls;
                evt = e;
                bytes = b ? std::string(b->begin(), b->end()) : std::string();
            };
        }
    };

    // The listener is added only after the hand-over, so codes holds what is reported from then
    // on. KillProcess() drops the manager, so a test that kills the process must call this again
    // for a new pointer.
    HotFixManager* LaunchWithListener() {
        HotFixManager* manager = StartManager();
        EXPECT_TRUE(FramesUntil([&] { return Launched(); }));
        manager->LuaPlayAndDownEvent([this](int code) { codes.push_back(code); });
        return manager;
    }
    // Succeeds at once when the loop is not running, so the call that starts the loop must come
    // first. It does not tell why the loop stopped: finished work, a lowered level and a failure
    // look the same here.
    [[nodiscard]] ::testing::AssertionResult RunUntilStopped(HotFixManager* m) {
        return FramesUntil([&] { return !m->IsHoxFixPlayAndDown(); });
    }

    std::vector<int> codes;
    const Row d{"dd04", std::string(5000, 'd')};
    const Row e{"ee05", "fifth file"};
};

// The local flag splits the plan: the flagged row is fetched before the scripts start, the other
// changed rows wait for a level.
TEST_F(HotFixPlayAndDownTest, TheGameStartsAfterTheLocalFilesAndTheRestArrivesWhilePlaying) {
    const Row local{"ff06", "needed before the game", true};
    const Row big{"gg07", std::string(200000, 'g')};
    const std::string published = Publish(1001014, {a, b, local, c, big});
    auto& nginx = Serve();

    HotFixManager* manager = LaunchWithListener();
    EXPECT_EQ(scriptHostStarts, 1);
    EXPECT_THAT(Requests(nginx, 2), testing::ElementsAre(ListUri(1001014), FileUri(local)));
    // 3000 + 25 + 200000 = 203025 bytes. The unchanged file and the one fetched before the launch
    // are not counted.
    EXPECT_EQ(manager->HoxFixTotalSize(),
              static_cast<double>(b.content.size() + c.content.size() + big.content.size()));
    EXPECT_EQ(manager->HoxFixSize(), 0);
    EXPECT_TRUE(manager->IsHotFixFile("bb02"));
    EXPECT_FALSE(manager->IsHotFixFile("ff06"));  // arrived before the game
    EXPECT_FALSE(manager->IsHotFixFile("aa01"));  // unchanged
    Frames(5);                                    // nothing moves until the scripts choose a level
    EXPECT_FALSE(manager->IsHoxFixPlayAndDown());
    EXPECT_EQ(Requests(nginx).size(), 2u);

    manager->StartPlayAndDown(3);
    EXPECT_TRUE(manager->IsHoxFixPlayAndDown());
    ASSERT_TRUE(FramesUntil([&] { return manager->IsHoxFixComplete(); }));
    // The background files come in the order of the published list, and the local file appears
    // once, so it was not fetched again.
    EXPECT_THAT(Requests(nginx, 5),
                testing::ElementsAre(ListUri(1001014), FileUri(local), FileUri(b), FileUri(c), FileUri(big)));
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_EQ(device.Read("gg07"), big.content);
    EXPECT_EQ(DeviceList(), published);  // the server's list replaces the interim one
    EXPECT_EQ(manager->PlayAndDown(), nullptr);
    EXPECT_THAT(Logged(kestrel::LogType::Log), testing::Contains("End HotFixPlayAndDown!"));
    // Afterwards the manager answers as with no background download.
    EXPECT_FALSE(manager->IsHotFixFile("bb02"));
    EXPECT_FALSE(manager->IsHoxFixPlayAndDown());
    EXPECT_EQ(manager->HoxFixTotalSize(), 0);
    EXPECT_EQ(scriptHostStarts, 1);
    EXPECT_TRUE(codes.empty());
}

// Climbs from level 0 to 3 with requests of each kind queued, so every step shows which kind the
// new level adds.
TEST_F(HotFixPlayAndDownTest, LevelsDecideWhatIsFetchedAndBundleLoadsComeFirst) {
    const Row h{"hh08", "eighth file"};
    const std::string published = Publish(1001014, {a, b, c, d, e, h});
    auto& nginx = Serve();
    HotFixManager* manager = LaunchWithListener();

    // Level 0 serves nothing, not even a bundle load; the requests stay queued.
    Waiter first, second;
    manager->StartPlayAndDown(0);
    manager->SequenceHoxFixFile(e.name, true);   // wanted soon
    manager->SequenceHoxFixFile(d.name, false);  // wanted quietly
    // The repeated request must not lead to a second download; the exact request list at the end
    // names this file once.
    manager->SequenceHoxFixFile(d.name, false);
    manager->LoadHoxFixFile(c.name, first.Callback());
    manager->LoadHoxFixFile(c.name, second.Callback());
    Frames(5);
    EXPECT_FALSE(manager->IsHoxFixPlayAndDown());
    EXPECT_EQ(first.calls + second.calls, 0);

    // Level 1: only what bundle loads wait for, one download for both; then it stops.
    manager->StartPlayAndDown(1);
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.evt, HotFixEvent::Complete);
    EXPECT_EQ(second.bytes, c.content);
    EXPECT_EQ(device.Read("cc03"), c.content);
    EXPECT_FALSE(manager->IsHotFixFile(c.name));
    EXPECT_EQ(manager->HoxFixSize(), static_cast<double>(c.content.size()));
    // The interim list is marked as not full. It names the unchanged packaged file as well as the
    // one just stored, and leaves out what is still pending.
    EXPECT_EQ(DeviceVersion(), List(1001014, false, {a, c}));

    // A new bundle load restarts the stopped loop at level 1.
    Waiter third;
    manager->LoadHoxFixFile(b.name, third.Callback());
    EXPECT_TRUE(manager->IsHoxFixPlayAndDown());
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_EQ(third.bytes, b.content);

    // A file that is not pending is answered from where it already is (here: the package).
    Waiter present;
    manager->LoadHoxFixFile(a.name, present.Callback());
    ASSERT_TRUE(FramesUntil([&] { return present.calls == 1; }));
    EXPECT_EQ(present.bytes, a.content);

    // Level 2 adds the quiet requests after the bundle loads, never the rest.
    Waiter fourth;
    // Level 0 goes first because a load queued at level 1 would restart the loop at once, as
    // above. Held back like this, the load and the quiet request are served in the same run at
    // level 2.
    manager->StartPlayAndDown(0);
    manager->LoadHoxFixFile(h.name, fourth.Callback());
    EXPECT_FALSE(manager->IsHoxFixPlayAndDown());
    manager->StartPlayAndDown(2);
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_EQ(fourth.bytes, h.content);
    EXPECT_FALSE(manager->IsHotFixFile(d.name));
    // Requested with true, this file is beyond level 2 and stays pending, which also keeps the
    // whole download from being complete.
    EXPECT_TRUE(manager->IsHotFixFile(e.name));
    EXPECT_FALSE(manager->IsHoxFixComplete());

    // Level 3: the wanted-soon file, then the rest in plan order, then the completion.
    manager->StartPlayAndDown(3);
    ASSERT_TRUE(FramesUntil([&] { return manager->IsHoxFixComplete(); }));
    // One list request and five files, each asked for once: c and b for loads at level 1, h and
    // then d at level 2, e at level 3. The published order, b c d e h, gave way to the requests.
    EXPECT_THAT(Requests(nginx, 6), testing::ElementsAre(ListUri(1001014), FileUri(c), FileUri(b), FileUri(h),
                                                         FileUri(d), FileUri(e)));
    EXPECT_EQ(DeviceList(), published);
    EXPECT_TRUE(codes.empty());
}

// No frame runs between the two level calls, so the first file must have been started inside
// StartPlayAndDown(3) itself. Lowering the level lets that file finish and be stored, but no other
// one starts.
TEST_F(HotFixPlayAndDownTest, LevelZeroStopsTheLoopAfterTheCurrentFile) {
    Publish(1001014, {a, b, c, d});
    auto& nginx = Serve();
    HotFixManager* manager = LaunchWithListener();

    manager->StartPlayAndDown(3);
    manager->StartPlayAndDown(0);  // the first file is already on its way
    EXPECT_TRUE(manager->IsHoxFixPlayAndDown());
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_EQ(device.Read("bb02"), b.content);
    EXPECT_TRUE(manager->IsHotFixFile(c.name));
    EXPECT_TRUE(manager->IsHotFixFile(d.name));
    Frames(3);
    // The frames before this give a stray request the chance to show up; the log must still hold
    // just the list and the first file.
    EXPECT_THAT(Requests(nginx, 2), testing::ElementsAre(ListUri(1001014), FileUri(b)));
}

TEST_F(HotFixPlayAndDownTest, EverythingFetchedBelowLevelThreeCompletesOnceLevelThreeIsSet) {
    // The packaged file is unchanged, so the plan holds a single file and one bundle load empties
    // it.
    const std::string published = Publish(1001014, {a, b});
    auto& nginx = Serve();
    HotFixManager* manager = LaunchWithListener();
    // Taken before the completion, because the manager answers null afterwards and the test still
    // calls OnCompletes() on this object.
    auto down = manager->PlayAndDown();
    ASSERT_NE(down, nullptr);

    Waiter w;
    // No level has been set yet; a bundle load starts the loop by itself.
    manager->LoadHoxFixFile(b.name, w.Callback());
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_TRUE(down->IsComplete());
    EXPECT_EQ(manager->PlayAndDown(), down);  // below level 3 the completion waits
    // The device still has the interim list, whose full mark is off, so its text differs from the
    // server's.
    EXPECT_NE(DeviceList(), published);

    manager->StartPlayAndDown(3);  // nothing left: completes at once, without a request
    // No frame has run since the call above, so the completion must happen within
    // StartPlayAndDown().
    EXPECT_EQ(manager->PlayAndDown(), nullptr);
    EXPECT_EQ(DeviceList(), published);
    down->OnCompletes();  // the completion runs only once
    auto info = Logged(kestrel::LogType::Log);
    EXPECT_EQ(std::count(info.begin(), info.end(), "End HotFixPlayAndDown!"), 1);
    EXPECT_EQ(Requests(nginx, 2).size(), 2u);
}

// Only the bundle load's file is requested at first, so each case breaks exactly that download.
// The server is then mended under the same running manager, and the load queued before the failure
// must still get its answer.
TEST_F(HotFixPlayAndDownTest, AFailedDownloadReportsTwoAndTheWaitingLoadIsServedLater) {
    struct Case {
        const char* what;
        int status;  // 0: served whole, but not the listed bytes; -1: the listed bytes and far more
    };
    for (Case k : {Case{"503", 503}, Case{"closed without an answer", 444}, Case{"cut file", 0},
                   Case{"longer than listed", -1}}) {
        SCOPED_TRACE(k.what);
        // The cases share one fixture: without a new process and an empty device folder, the file
        // stored by the previous case would no longer be pending.
        KillProcess();
        fs::remove_all(device.path());
        fs::create_directories(device.path());
        codes.clear();
        // Writes the correct bytes for every file, so it must come before the lines below that
        // spoil one of them.
        const std::string published = Publish(1001014, {a, b, c});
        NginxOptions broken;
        if (k.status > 0) broken.failingPaths = {{"/res/cc03", k.status}};
        auto& failing = Serve(broken);
        if (!k.status) failing.Write("res/cc03_" + Md5(c.content), c.content.substr(0, 5));
        // 25 listed bytes plus 8388608 more. The transfer has to be refused for its length, and
        // the warning checked below names the limit of 25.
        if (k.status < 0) failing.Write("res/cc03_" + Md5(c.content), c.content + std::string(8 << 20, 'x'));

        HotFixManager* manager = LaunchWithListener();
        Waiter w;
        manager->LoadHoxFixFile(c.name, w.Callback());
        ASSERT_TRUE(RunUntilStopped(manager));
        EXPECT_THAT(codes, testing::ElementsAre(2));
        if (k.status < 0) {
            EXPECT_THAT(
                Logged(kestrel::LogType::Warning),
                testing::Contains(testing::HasSubstr("larger than " + std::to_string(c.content.size()))));
        }
        // The waiting load is not told of the failure; it stays queued and is called once, after
        // the retry succeeds.
        EXPECT_EQ(w.calls, 0);
        EXPECT_TRUE(manager->IsHotFixFile(c.name));
        EXPECT_FALSE(fs::exists(device.path() / "cc03"));
        EXPECT_FALSE(fs::exists(device.path() / versionFile));  // nothing arrived, nothing recorded
        // The count is taken after the failure instead of being fixed, so the check below only
        // asks that further frames add nothing.
        const size_t asked = Requests(failing, 2).size();
        Frames(3);
        EXPECT_EQ(Requests(failing).size(), asked);  // nothing retries by itself

        failing.Write("res/cc03_" + Md5(c.content), c.content);
        // Starts a second server without the failing path and points ServerConfig::Resource at it;
        // the running manager has to pick up the new address.
        Serve();  // mended
        manager->StartPlayAndDown(3);
        ASSERT_TRUE(FramesUntil([&] { return manager->IsHoxFixComplete(); }));
        EXPECT_EQ(w.calls, 1);
        EXPECT_EQ(w.bytes, c.content);
        EXPECT_EQ(device.Read("cc03"), c.content);
        EXPECT_EQ(DeviceList(), published);
        EXPECT_THAT(codes, testing::ElementsAre(2));
    }
}

// The blocked file is last in the plan, so the one before it is stored and recorded before the
// loop stops with code 1.
TEST_F(HotFixPlayAndDownTest, AStoringFailureReportsOneAndKeepsTheFilePending) {
    const std::string published = Publish(1001014, {a, b, c});
    Serve();
    fs::create_directories(device.path() / "cc03");  // the name is taken by a folder
    HotFixManager* manager = LaunchWithListener();

    manager->StartPlayAndDown(3);
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_THAT(codes, testing::ElementsAre(1));
    EXPECT_TRUE(manager->IsHotFixFile(c.name));
    EXPECT_EQ(DeviceVersion(), List(1001014, false, {a, b}));  // names only what was stored

    // Freed again: the retry stores the file once and the list names it once.
    fs::remove(device.path() / "cc03");
    manager->StartPlayAndDown(3);
    ASSERT_TRUE(FramesUntil([&] { return manager->IsHoxFixComplete(); }));
    EXPECT_EQ(device.Read("cc03"), c.content);
    // Equal text means that the failed attempt left no extra row behind.
    EXPECT_EQ(DeviceList(), published);
}

TEST_F(HotFixPlayAndDownTest, AFailingWaitingCallbackReportsOneButTheOthersAreCalled) {
    Publish(1001014, {a, b, c});
    Serve();
    HotFixManager* manager = LaunchWithListener();

    Waiter after;
    // Registered first, so the exception is thrown before the second callback's turn. It is
    // reported with the same code as a storing failure, yet the file counts as stored.
    manager->LoadHoxFixFile(b.name, [](HotFixEvent, const HotFixBytes&) { throw std::runtime_error("bad"); });
    manager->LoadHoxFixFile(b.name, after.Callback());
    ASSERT_TRUE(RunUntilStopped(manager));
    EXPECT_THAT(codes, testing::ElementsAre(1));
    EXPECT_EQ(after.bytes, b.content);
    EXPECT_FALSE(manager->IsHotFixFile(b.name));  // the file itself was stored
    EXPECT_EQ(device.Read("bb02"), b.content);
}

// The version file left by the killed process decides what the next start skips. The checks use
// the number of rows it names, not a fixed count, since the kill may land a little earlier or
// later.
TEST_F(HotFixPlayAndDownTest, ARestartAfterAnInterruptedBackgroundDownloadResumes) {
    std::vector<Row> rows{a};
    for (const char* name : {"f1", "f2", "f3", "f4", "f5"})
        rows.push_back({name, std::string(60000, name[1])});
    const std::string published = Publish(1001014, rows);
    NginxOptions slow;
    // 204800 bytes a second, so a file of 60000 bytes takes about 0.3 s and the kill has time to
    // land inside a transfer.
    slow.limitRate = 200 * 1024;
    Serve(slow);

    HotFixManager* manager = LaunchWithListener();
    manager->StartPlayAndDown(3);
    ASSERT_TRUE(FramesUntil([&] { return fs::exists(device.path() / "f2"); }));
    KillProcess();  // mid-download of the third file

    HotFixVersion interim = DeviceVersion();
    EXPECT_EQ(interim.ResVersion, 1001014);
    EXPECT_FALSE(interim.IsResFull);
    std::vector<std::string> named = Names(interim);
    ASSERT_GE(named.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(named.begin(), named.begin() + 3),
                testing::ElementsAre("aa01", "f1", "f2"));
    // Rows are stored in plan order, so those past the named ones are the unfinished ones. With
    // three named, f3, f4 and f5 must not exist under their final names.
    for (size_t i = named.size(); i < rows.size(); ++i)
        EXPECT_FALSE(fs::exists(device.path() / rows[i].name));

    auto& fast = Serve();
    manager = LaunchWithListener();
    std::vector<std::string> expected{ListUri(1001014)};
    double rest = 0;
    // With three rows named, this expects requests for f3, f4 and f5 and a total of 180000 bytes.
    for (size_t i = named.size(); i < rows.size(); ++i) {
        expected.push_back(FileUri(rows[i]));
        rest += static_cast<double>(rows[i].content.size());
        EXPECT_TRUE(manager->IsHotFixFile(rows[i].name));
    }
    EXPECT_EQ(manager->HoxFixTotalSize(), rest);
    manager->StartPlayAndDown(3);
    ASSERT_TRUE(FramesUntil([&] { return manager->IsHoxFixComplete(); }));
    // This is the new server's own log, so fetching f1 or f2 again would show up here.
    EXPECT_EQ(Requests(fast, expected.size()), expected);
    EXPECT_EQ(DeviceList(), published);
    EXPECT_TRUE(codes.empty());
}

}  // namespace
