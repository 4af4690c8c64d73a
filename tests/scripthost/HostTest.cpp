/*
 * Runs the script host from start-up to quit against a temporary directory and checks what it does
 * in which order. A test writes a Launch module, loose or in encrypted bundles, then StartHost
 * creates the host and runs frames until start-up has ended. The service hooks and the scripts'
 * Record function append to one list, so the order across C++ and Lua can be compared directly.
 * Much of the state is static, so SetUp and TearDown set and clear it, and tests with several
 * cases call both between cases. The last test checks the due times of notifications without a
 * host.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/AssetDataPath.h"
#include "engine/android/AndroidBridge.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "platform/NimbraVoiceManager.h"
#include "platform/SDKManager.h"
#include "scripthost/FrameManager.h"
#include "scripthost/GameUtils.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace {

using namespace ardenvale;
using testing_support::TempDir;

const char* const kKey = "Kd8#Qw2!Zx7@Lm4$Vb9%Rt6^Hy3&Np1*J";

/// Records what the host asks of the platform's notifications.
class RecordingSdk : public SDKBase {
public:
    // Stores an entry such as "3:first:daily" or "5:weekly". The due time is left out because it
    // depends on the clock.
    void NotificationMessage(int id, const std::string& title, const std::string&, DateTime,
                             bool daily) override {
        scheduled.push_back(std::to_string(id) + ":" + title + (daily ? ":daily" : ""));
    }
    void CleanNotification() override { ++cleaned; }
    std::vector<std::string> scheduled;
    int cleaned = 0;
};

class HostTest : public testing_support::EngineTest {
protected:
    // Also called in the middle of a test, after TearDown, to give each case a new host. It
    // therefore clears what the previous case left in the log and on disk.
    void SetUp() override {
        EngineTest::SetUp();
        log_.clear();
        // The temporary directory lasts for the whole test. A bundle left in data would be
        // preferred to the one that a later case writes to package.
        std::filesystem::remove_all(dir_.path() / "data");
        std::filesystem::remove_all(dir_.path() / "package");
        char buf[4096];
        // An empty string marks that the directory could not be read, and TearDown then doesn't
        // change back.
        cwd_ = getcwd(buf, sizeof buf) ? buf : "";
        // Loose modules are looked up by relative paths such as Assets/Script/Lua/Launch.bytes, so
        // the working directory has to be the temporary one.
        ASSERT_EQ(chdir(dir_.str().c_str()), 0);
        kestrel::Application::persistentDataPath = dir_.str() + "/data";
        std::filesystem::create_directories(kestrel::Application::persistentDataPath);
        std::filesystem::create_directories(dir_.path() / "package");
        AssetDataPath::StreamingAssetsPath = dir_.str() + "/package/";
        // Loose modules are the default here; tests that use bundles switch this on after SetUp
        // and before StartHost.
        AssetDataPath::IsScriptBundle = false;
        AssetDataPath::IsSDK = false;
        // Must be set before a test calls Bundles, which encrypts with it.
        GameUtils::BundleKey = kKey;
        // Installed before the host is created, so that the cleaning of notifications at start-up
        // is counted too.
        sdk_ = std::make_shared<RecordingSdk>();
        SDKManager::GetInstance()->MsdkApi = sdk_;
        bindings::RegisterScriptBindings();
        // The hooks capture the fixture, so TearDown has to replace them before it is gone.
        TotalManager::Services.create = [this] { order.push_back("create"); };
        TotalManager::Services.writeDependencies = [this] { order.push_back("dependencies"); };
        TotalManager::Services.connectionRun = [this] { order.push_back("connection"); };
        TotalManager::Services.voiceUpdate = [this] { order.push_back("voice"); };
        TotalManager::Services.voicePause = [this](bool p) {
            order.push_back(p ? "voice paused" : "voice resumed");
        };
        TotalManager::Services.startFailed = [this] { order.push_back("start failed"); };
    }
    // The engine is torn down while the hooks are still installed; after that the static state is
    // cleared and the working directory restored.
    void TearDown() override {
        EngineTest::TearDown();
        GameUtils::UnLoadABBytes();
        FrameManager::GetInstance()->Dispose();
        TotalManager::Services = {};
        if (!cwd_.empty()) (void)chdir(cwd_.c_str());
    }

    /// A loose module file of the development layout.
    void Module(const std::string& name, const std::string& source) {
        // "Config/Item" becomes Assets/Script/Config/Item.bytes, while "Game/Main" becomes
        // Assets/Script/Lua/Game/Main.bytes.
        bool config = name.rfind("Config/", 0) == 0;
        dir_.Write((config ? "Assets/Script/" : "Assets/Script/Lua/") + name + ".bytes", source);
    }
    /// Writes the two script bundles under their hashed names into `where` ("data" or "package").
    void Bundles(const std::map<std::string, std::string>& modules, const std::string& where) {
        // Entries carry the same paths as the loose files. Both bundles are written even if no
        // module falls into one of them, so a test that gives just Launch still has a config
        // bundle.
        kestrel::AssetBundleBuilder config(GameUtils::kConfigBundle), code(GameUtils::kCodeBundle);
        for (auto& [name, source] : modules) {
            if (name.rfind("Config/", 0) == 0)
                config.Add(kestrel::AssetKind::Text, "Assets/Script/" + name + ".bytes", source);
            else
                code.Add(kestrel::AssetKind::Text, "Assets/Script/Lua/" + name + ".bytes", source);
        }
        WriteBundle(GameUtils::kConfigBundle, GameUtils::ABEncryption(config.Build()), where);
        WriteBundle(GameUtils::kCodeBundle, GameUtils::ABEncryption(code.Build()), where);
    }
    // Separate from Bundles so that a test can overwrite one bundle with bytes of its own.
    void WriteBundle(const std::string& logical, const std::vector<uint8_t>& bytes,
                     const std::string& where) {
        dir_.Write(where + "/" + GameUtils::HashedName(logical), std::string(bytes.begin(), bytes.end()));
    }

    /// Creates the host, gives its scripts Record(text), and runs frames until its start-up ended.
    TotalManager* StartHost() {
        TotalManager* host = TotalManager::GetInstance();
        // Record has to exist before Launch runs. That happens in the frames below, not in
        // GetInstance.
        lua::ExportFunction(host->luaEnv().L(), "Record",
                            [this](const std::string& s) { order.push_back(s); });
        // A failed start-up also counts as ended. The frame that ends it may go on to the host's
        // normal step, so entries such as "connection" can already be recorded on return.
        for (int i = 0; i < 20 && !host->startupEnded(); ++i)
            Frames(1);
        EXPECT_TRUE(host->startupEnded());
        return host;
    }
    std::vector<std::string> Exceptions() const { return Logged(kestrel::LogType::Exception); }
    // Empties the list, so each check sees what was recorded since the previous one.
    std::vector<std::string> Take() { return std::exchange(order, {}); }

    std::vector<std::string> order;
    std::shared_ptr<RecordingSdk> sdk_;
    TempDir dir_;
    std::string cwd_;
};

using Lines = std::vector<std::string>;

// Timers, services and frame functions have to wait until a script calls OnLuaInitialization.
// Ready makes that call later, from the test, so the waiting can be observed.
TEST_F(HostTest, FrameOrderStartsWithOnLuaInitialization) {
    Module("Launch", R"(
        FrameTick(1, function() Record('early timer') end)
        function LaunchStart() Record('start') end
        function LaunchUpdate() Record('update') end
        function LaunchLateUpdate() Record('late') end
        function Ready()
            FrameTick(1, function() Record('timer') end)
            TotalManager.GetInstance():OnLuaInitialization()
        end
        Record('launch ran')
    )");
    // A level other than the expected 0, so the check below proves that the host changed it.
    kestrel::QualitySettings::SetQualityLevel(2);
    TotalManager* host = StartHost();
    EXPECT_EQ(kestrel::Application::targetFrameRate, 30);
    EXPECT_EQ(kestrel::QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(sdk_->cleaned, 1);  // pending notifications cancelled at start-up
    EXPECT_EQ(Take(), (Lines{"create", "dependencies", "launch ran"}));
    // The timer made while Launch ran has a count of 1, yet three frames don't fire it: timers
    // aren't counted before initialization.
    Frames(3);
    EXPECT_TRUE(Take().empty()) << "nothing runs before OnLuaInitialization";
    EXPECT_FALSE(host->Initialization());

    host->luaEnv().DoString("Ready()", "test");
    EXPECT_TRUE(host->Initialization());
    // LaunchStart runs inside OnLuaInitialization, before any further frame.
    EXPECT_EQ(Take(), (Lines{"start"}));
    Frames(1);
    // Timers come first and in creation order, then the connection, voice, LaunchUpdate and
    // LaunchLateUpdate. The next frame lacks the timers because each fires once.
    EXPECT_EQ(Take(), (Lines{"early timer", "timer", "connection", "voice", "update", "late"}));
    Frames(1);
    EXPECT_EQ(Take(), (Lines{"connection", "voice", "update", "late"}));

    // The late step's maintenance tick releases the script references C++ dropped.
    lua_State* L = host->luaEnv().L();
    { auto dropped = host->luaEnv().DoString("return function() end", "test"); }
    // Dropping the C++ handle merely queues the Lua reference. The queue is emptied in the next
    // frame's late step, not in the handle's destructor.
    EXPECT_EQ(lua::StateCore::Of(L)->pendingRelease.size(), 1u);
    Frames(1);
    EXPECT_EQ(lua::StateCore::Of(L)->pendingRelease.size(), 0u);
    EXPECT_TRUE(Exceptions().empty());
}

// One frame function fails or is absent in each case. The other steps of the frame must still run,
// and the failure must be logged again in every frame.
TEST_F(HostTest, FailingFrameFunctionsAreLoggedEveryFrameAndFramesGoOn) {
    struct Case {
        const char* launch;
        const char* logged;
        // What one frame still records despite the failure.
        Lines perFrame;
    };
    const Case cases[] = {
        {"function LaunchUpdate() error('bad frame') end function LaunchLateUpdate() Record('late') end",
         "TotalManager.Update: Launch:1: bad frame",
         {"connection", "voice", "late"}},
        {"function LaunchLateUpdate() Record('late') end",
         "TotalManager.Update: the script package defines no function LaunchUpdate",
         {"connection", "voice", "late"}},
        {"function LaunchUpdate() Record('update') end",
         "TotalManager.LateUpdate: the script package defines no function LaunchLateUpdate",
         {"connection", "voice", "update"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launch);
        // A new host for each case, so no function defined by the previous Launch is left in the
        // Lua state.
        TearDown();
        SetUp();
        Module("Launch", std::string(c.launch) + "\nTotalManager.GetInstance():OnLuaInitialization()");
        StartHost();
        // The frame that ended start-up may already have run a step and logged the failure, so
        // both lists are emptied before the three counted frames.
        Take();
        log_.clear();
        Frames(3);
        Lines expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), c.perFrame.begin(), c.perFrame.end());
        EXPECT_EQ(Take(), expected);
        auto errors = Exceptions();
        // One exception a frame; an assertion, so a wrong number ends the test before the messages
        // are compared.
        ASSERT_EQ(errors.size(), 3u);
        for (auto& e : errors)
            EXPECT_EQ(e, c.logged);
        EXPECT_FALSE(log_.back().stack.empty());
    }
}

// The broken timer is registered before the one that re-arms itself, so "other timer" in each
// frame shows that the pass goes on after a failure.
TEST_F(HostTest, FailingTimerFailsAloneEveryFrameWithItsTraceback) {
    Module("Launch", R"(
        local function explode() error('timer broke') end
        broken = FrameTick(1, function() explode() end)
        local function again() Record('other timer') FrameTick(1, again) end
        FrameTick(1, again)
        function LaunchUpdate() Record('update') end
        function LaunchLateUpdate() Record('late') end
        TotalManager.GetInstance():OnLuaInitialization()
    )");
    TotalManager* host = StartHost();
    Take();
    log_.clear();
    Frames(3);
    Lines expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {"other timer", "connection", "voice", "update", "late"});
    EXPECT_EQ(Take(), expected);
    auto errors = Exceptions();
    ASSERT_EQ(errors.size(), 3u) << "the failing timer stays registered and fails every frame";
    for (const auto& line : log_) {
        if (line.type != kestrel::LogType::Exception) continue;
        EXPECT_EQ(line.message, "FrameManager.Update: Launch:2: timer broke");
        EXPECT_NE(line.stack.find("explode"), std::string::npos) << line.stack;
        EXPECT_NE(line.stack.find("Launch:3:"), std::string::npos) << line.stack;
    }
    // broken is a global in the script so that it can be reached here. Destroying it ends the
    // errors and leaves the other timer running.
    host->luaEnv().DoString("broken:Destroy()", "test");
    log_.clear();
    Frames(1);
    EXPECT_TRUE(Exceptions().empty());
    EXPECT_EQ(Take(), (Lines{"other timer", "connection", "voice", "update", "late"}));
}

TEST_F(HostTest, ScriptsLoadTextChunksOnlyAndStartNoNativeCode) {
    // try records one of three outcomes: what the loaded function returned, "refused" if the error
    // speaks of a binary chunk, or the error text itself. The same compiled function is offered
    // through load with and without a mode, a reader function, loadfile and dofile.
    Module("Launch", R"(
        local bin = string.dump(function() return 'ran' end)
        local function try(name, f, err)
            local refused = tostring(err):find('attempt to load a binary chunk', 1, true)
            Record(name .. ': ' .. (f and f() or (refused and 'refused' or tostring(err))))
        end
        try('load', load(bin, 'chunk', 'b'))
        try('load any', load(bin))
        local given = false
        try('load reader', load(function() if given then return nil end given = true return bin end))
        local out = io.open('chunk.luac', 'wb') out:write(bin) out:close()
        try('loadfile', loadfile('chunk.luac'))
        local ok, r = pcall(dofile, 'chunk.luac')
        try('dofile', ok and function() return r end, r)
        try('text', load("return 'text ran'"))
        local pieces = {'return ', 'x + 1'}
        local f = load(function() return table.remove(pieces, 1) end, '=pieces', 't', {x = 41})
        Record('text reader with env: ' .. f())
        Record(select(2, load('return +', '=bad')))
        Record(tostring(package.loadlib) .. ' ' .. tostring(os.execute) .. ' ' .. tostring(io.popen))
        local _, inner = debug.getupvalue(load, 1)
        Record('standard load reachable: ' .. tostring(inner ~= nil))
    )");
    // SetUp clears just the data and package directories, so the loose Launch module written once
    // serves both cases.
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "refused");
        TearDown();
        SetUp();
        GameUtils::AllowBinaryChunks = allow;
        StartHost();
        const char* outcome = allow ? "ran" : "refused";
        // The setting changes the five binary outcomes and nothing else. The reader yields "return
        // " and "x + 1" with x = 41 in its environment, hence 42. The last entry shows that the
        // standard load can't be fetched as an upvalue of the replacement.
        EXPECT_EQ(Take(),
                  (Lines{"create", "dependencies", std::string("load: ") + outcome,
                         std::string("load any: ") + outcome, std::string("load reader: ") + outcome,
                         std::string("loadfile: ") + outcome, std::string("dofile: ") + outcome,
                         "text: text ran", "text reader with env: 42", "bad:1: unexpected symbol near '+'",
                         "nil nil nil", "standard load reachable: false"}));
        EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
    }
    // The fixture doesn't reset this static flag, so the test does.
    GameUtils::AllowBinaryChunks = false;
}

// Three callbacks kept by C++ code fail when they are called later. Each must be logged under the
// name of the function it was registered with, along with the Lua traceback.
TEST_F(HostTest, FailingSdkVoiceAndTweenCallbacksAreLoggedWithTheirTraceback) {
    Module("Launch", R"(
        local function explode(what) error(what .. ' broke') end
        SDKManager.GetInstance():Listen(function(s) explode('sdk ' .. s) end)
        NimbraVoiceManager.GetInstance():Login('app', 'key', 'open', function(s) explode('voice') end, 0)
        local t = LuaUIUtils.DoFloat(0, 1, 0.05, function(f) end)
        LuaUIUtils.OnComplete(t, function() explode('tween') end)
    )");
    StartHost();
    log_.clear();
    // Delivers the reply as the Java side would, and it ends in the function given to Listen.
    kestrel::AndroidBridge::SendMessage("SDKManager", "JavaEvent", "reply");
    // The voice back-end answers through the manager's callback.
    kestrel::Debug::Guarded([] { NimbraVoiceManager::GetInstance()->CallBack("joined"); }, "a voice reply");
    // Gives the tween of 0.05 enough frames to complete and call its OnComplete function.
    Frames(5);
    // Keyed by message, so the three failures can be checked whatever order they were logged in.
    std::map<std::string, std::string> stacks;
    for (const auto& line : log_)
        if (line.type == kestrel::LogType::Exception) stacks[line.message] = line.stack;
    for (const char* message :
         {"SDKManager.Listen: Launch:2: sdk reply broke", "NimbraVoiceManager.Login: Launch:2: voice broke",
          "LuaUIUtils.OnComplete: Launch:2: tween broke"}) {
        SCOPED_TRACE(message);
        ASSERT_EQ(stacks.count(message), 1u) << testing::PrintToString(Exceptions());
        EXPECT_NE(stacks[message].find("explode"), std::string::npos) << stacks[message];
        EXPECT_NE(stacks[message].find("stack traceback"), std::string::npos) << stacks[message];
    }
}

TEST_F(HostTest, DevelopmentModulesThenNoneAfterUnload) {
    Module("Config/Item", "return {name = 'cfg'}");
    Module("Game/Main", "return {name = 'main'}");
    // The file exists, so the later failure to require it comes from the unloading at
    // initialization and not from a missing module.
    Module("Game/Late", "return {}");
    Module("Launch", R"(
        local item, main = require 'Config/Item', require 'Game/Main'
        local json, lpeg, pb = require 'rapidjson', require 'lpeg', require 'protobuf.c'
        Record(item.name .. ' ' .. main.name .. ' ' .. type(json.encode) .. type(lpeg.P) .. type(pb.encode))
        local ok, err = pcall(require, 'Game/Missing')
        Record(err:match('NotFind: [%w/%.]+'))
        self_seen = self
        function LaunchUpdate() end
        function LaunchLateUpdate() end
        TotalManager.GetInstance():OnLuaInitialization()
        ok, err = pcall(require, 'Game/Late')
        Record(tostring(ok) .. ' ' .. tostring(err:find("module 'Game/Late' not found", 1, true) ~= nil))
    )");
    TotalManager* host = StartHost();
    // "false true" is the require of Game/Late after OnLuaInitialization: it fails, and with the
    // standard not found message, because the host no longer offers modules by then.
    EXPECT_EQ(Take(), (Lines{"create", "dependencies", "cfg main functionfunctionfunction",
                             "NotFind: Assets/Script/Lua/Game/Missing.bytes", "false true", "connection",
                             "voice"}));  // initialised in its first frame: that frame's step runs
    EXPECT_FALSE(GameUtils::HaveBundle);
    EXPECT_FALSE(GameUtils::ReadAllBytesByBundle("Game/Main").has_value());
    // The chunk "require 'Launch'" ran in the script environment, whose "self" is the host.
    lua_State* L = host->luaEnv().L();
    // Pushes the environment table and then its field, so two values are popped at the end.
    host->ScriptEnv().Push(L);
    lua_getfield(L, -1, "self");
    EXPECT_EQ(lua::Stack<TotalManager*>::Get(L, -1), host);
    lua_pop(L, 2);
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

// The same rule as for loose modules: what Launch requires before OnLuaInitialization is found in
// the bundles, and Game/Late after it is not, although the code bundle holds it.
TEST_F(HostTest, BundleModulesThenNoneAfterUnload) {
    AssetDataPath::IsScriptBundle = true;
    Bundles({{"Config/Item", "return {name = 'cfg'}"},
             {"Game/Main", "return {name = 'main'}"},
             {"Game/Late", "return {}"},
             {"Launch", R"(
                local item, main = require 'Config/Item', require 'Game/Main'
                local json = require 'rapidjson'   -- never reaches the bundle loader
                Record(item.name .. ' ' .. main.name .. ' ' .. json.encode({1}))
                function LaunchUpdate() end
                function LaunchLateUpdate() end
                TotalManager.GetInstance():OnLuaInitialization()
                local ok = pcall(require, 'Game/Late')
                Record(tostring(ok))
             )"}},
            "data");
    StartHost();
    // Unlike the loose layout, no connection or voice entry has been recorded by the time
    // StartHost returns.
    EXPECT_EQ(Take(), (Lines{"create", "dependencies", "cfg main [1]", "false"}));
    EXPECT_FALSE(GameUtils::HaveBundle);
    EXPECT_EQ(kestrel::AssetBundle::openCount(), 0u) << "UnLoadABBytes closes both bundles";
    EXPECT_TRUE(Exceptions().empty()) << Exceptions().front();
}

TEST_F(HostTest, BadBundleIsOneErrorNamingTheFileAndStopsStartUp) {
    AssetDataPath::IsScriptBundle = true;
    Bundles({{"Launch", "Record('launch ran')"}}, "data");
    // Replaces the config bundle and leaves the code bundle intact, so Launch itself could still
    // be read. It must not run all the same.
    WriteBundle(GameUtils::kConfigBundle, std::vector<uint8_t>(100, 0x5a), "data");
    StartHost();
    // More frames would show a second attempt or a repeated error; "start failed" and the
    // exception must each appear once.
    Frames(3);
    EXPECT_EQ(Take(), (Lines{"create", "dependencies", "start failed"}));
    auto errors = Exceptions();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("script bundle script/config.bytes (" +
                             GameUtils::HashedName("script/config.bytes") + ")"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(Logged(kestrel::LogType::Error).size(), 0u);
}

TEST_F(HostTest, DownloadedBundlesLoadTextChunksOnly) {
    std::string binary;
    {
        // A separate state is enough because the source is compiled here and not run, so Record
        // need not exist in it.
        lua_State* L = luaL_newstate();
        luaL_loadstring(L,
                        "Record('binary ran') function LaunchUpdate() end function LaunchLateUpdate() end");
        // The writer may be called several times, so it appends; returning 0 tells Lua to go on.
        // The final 1 strips the debug information.
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &binary, 1);
        lua_close(L);
    }
    // Where the bundle lies, whether binary chunks are allowed, and whether Launch is expected to
    // run.
    struct Case {
        const char* where;
        bool allow;
        bool runs;
    };
    // The same compiled Launch is refused from data by default, runs from data when allowed, and
    // runs from package even when not allowed. The directory therefore decides as well as the
    // flag.
    for (const Case c :
         {Case{"data", false, false}, Case{"data", true, true}, Case{"package", false, true}}) {
        SCOPED_TRACE(std::string(c.where) + (c.allow ? " allowed" : ""));
        TearDown();
        SetUp();
        AssetDataPath::IsScriptBundle = true;
        GameUtils::AllowBinaryChunks = c.allow;
        Bundles({{"Launch", binary}}, c.where);
        StartHost();
        Lines expected{"create", "dependencies", c.runs ? "binary ran" : "start failed"};
        EXPECT_EQ(Take(), expected);
        auto errors = Exceptions();
        EXPECT_EQ(errors.size(), c.runs ? 0u : 1u);
        if (!c.runs && !errors.empty()) {
            EXPECT_NE(errors[0].find("attempt to load a binary chunk"), std::string::npos);
        }
        // This Launch never calls OnLuaInitialization, which closes the bundles in the other
        // tests, so they are closed here.
        GameUtils::UnLoadABBytes();
    }
}

// Registrations outlive the call that made them: the host keeps them by id and schedules them
// again when the application pauses or quits, and cancels what is pending when it resumes.
TEST_F(HostTest, PauseResumeAndQuitDriveCommandAndNotifications) {
    Module("Launch", R"(
        function LaunchUpdate() end
        function LaunchLateUpdate() end
        function LaunchCommand(name, paused) Record(name .. ' ' .. tostring(paused)) end
        local host = TotalManager.GetInstance()
        host:AddNotificationMessage(3, -1, '08:00', 'first', 'a')
        host:AddNotificationMessage(3, 2, '09:30', 'second', 'b')   -- id already registered
        host:AddNotificationMessage(5, 1, '20:15', 'weekly', 'c')
        local ok, err = pcall(host.AddNotificationMessage, host, 6, -1, '8h', 'bad', 'd')
        Record(err)
        host:OnLuaInitialization()
    )");
    TotalManager* host = StartHost();
    // The malformed time "8h" raises an error that the script can catch, and start-up goes on
    // after it.
    EXPECT_EQ(Take(), (Lines{"create", "dependencies",
                             "TotalManager.NotificationMessage: time '8h' is not hours:minutes", "connection",
                             "voice"}));
    // Of the four calls, ids 3 and 5 remain. The second use of 3 is ignored and the first title
    // kept, and 6 was rejected for its time.
    EXPECT_EQ(host->notificationList().size(), 2u);
    EXPECT_EQ(host->notificationList().at(3).Title, "first");
    // Registering schedules at once. Week -1 makes a daily notification; week 1 is tied to a
    // weekday and so isn't marked daily.
    EXPECT_EQ(sdk_->scheduled, (Lines{"3:first:daily", "5:weekly"}));

    sdk_->scheduled.clear();
    sdk_->cleaned = 0;
    engine().SetApplicationPaused(true);
    // The script's LaunchCommand hears of the pause before the voice service does.
    EXPECT_EQ(Take(), (Lines{"ApplicationPause true", "voice paused"}));
    EXPECT_EQ(sdk_->cleaned, 1);
    EXPECT_EQ(sdk_->scheduled, (Lines{"3:first:daily", "5:weekly"}));  // every registration re-armed

    sdk_->scheduled.clear();
    engine().SetApplicationPaused(false);
    EXPECT_EQ(Take(), (Lines{"ApplicationPause false", "voice resumed"}));
    // One more than at the pause, since the counter isn't reset in between. Resuming cancels and
    // schedules nothing.
    EXPECT_EQ(sdk_->cleaned, 2);
    EXPECT_TRUE(sdk_->scheduled.empty());

    // Quitting schedules both again, just as pausing does, so they are still due while the
    // application is closed.
    host->OnApplicationQuit();
    EXPECT_EQ(sdk_->scheduled, (Lines{"3:first:daily", "5:weekly"}));
}

TEST_F(HostTest, SceneHookCallsSceneStartOnceThenGoes) {
    // Launch doesn't call OnLuaInitialization here, so SceneStart is seen to work without waiting
    // for it.
    Module("Launch", "function SceneStart() Record('scene started') end");
    StartHost();
    Take();
    auto scene = kestrel::GameObject::Create("Scene");
    auto hook = scene->AddComponent<SceneBehaviour>();
    // The second frame shows that SceneStart isn't called again. After a successful call the hook
    // is destroyed, so the handle compares as null.
    Frames(2);
    EXPECT_EQ(Take(), (Lines{"scene started"}));
    EXPECT_TRUE(kestrel::IsNull(hook));

    {  // without SceneStart the call fails and the hook stays
        // Removes the function from the running scripts, so the next hook finds nothing to call.
        // It stays alive but doesn't retry: two frames give one error.
        TotalManager::GetInstance()->luaEnv().DoString("SceneStart = nil", "test");
        auto other = kestrel::GameObject::Create("Other")->AddComponent<SceneBehaviour>();
        Frames(2);
        EXPECT_FALSE(kestrel::IsNull(other));
        auto errors = Exceptions();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "SceneBehaviour.Start: the script package defines no function SceneStart");
    }
}

// StartHost is left out on purpose, so the hook starts with no host present. It must report that
// once and stay, without creating the host as a side effect.
TEST_F(HostTest, SceneHookBeforeTheHostNeitherCreatesItNorRunsTheScripts) {
    Module("Launch", "Record('launch ran') function SceneStart() Record('scene started') end");
    auto hook = kestrel::GameObject::Create("Scene")->AddComponent<SceneBehaviour>();
    Frames(3);
    // Instance reports what exists; GetInstance would create the host and spoil the check.
    EXPECT_EQ(TotalManager::Instance(), nullptr);
    EXPECT_TRUE(kestrel::IsNull(kestrel::GameObject::Find("TotalManager")));
    EXPECT_TRUE(Take().empty()) << "neither the host's start-up nor the scripts ran";
    EXPECT_FALSE(kestrel::IsNull(hook));
    EXPECT_EQ(Exceptions(), (Lines{"SceneBehaviour.Start: the script host does not exist yet"}));
}

}  // namespace

namespace {

TEST_F(HostTest, BundleAddressPrefersTheDataDirectory) {
    std::string h = GameUtils::HashedName("script/lua.bytes");
    EXPECT_EQ(GameUtils::GetWWWFullPathByMd5("script/lua.bytes"), AssetDataPath::StreamingAssetsPath + h);
    dir_.Write("data/" + h, "x");
    EXPECT_EQ(GameUtils::GetWWWFullPathByMd5("script/lua.bytes"),
              "file://" + kestrel::Application::persistentDataPath + "/" + h);
    // The text goes into the hash, so the same logical name gets another file name. It is static
    // and therefore put back to empty below.
    AssetDataPath::ResObscur = "salt";
    EXPECT_NE(GameUtils::HashedName("script/lua.bytes"), h);
    AssetDataPath::ResObscur = "";
}

// LuaUtils feeds the same list as the host's own method and keeps the same rules: the first use of
// id 7 wins, and week 9 raises an error and registers nothing.
TEST_F(HostTest, LuaUtilsRegistersNotificationsWithTheHost) {
    Module("Launch", R"(
        function LaunchUpdate() end
        function LaunchLateUpdate() end
        LuaUtils.AddNotificationMessage(7, 3, '07:45', 'utils', 'x')
        LuaUtils.AddNotificationMessage(7, 4, '10:00', 'again', 'y')   -- id already registered
        local ok, err = pcall(LuaUtils.AddNotificationMessage, 8, 9, '07:00', 'bad week', 'z')
        Record(tostring(ok))
        TotalManager.GetInstance():OnLuaInitialization()
    )");
    TotalManager* host = StartHost();
    EXPECT_EQ(Take(), (Lines{"create", "dependencies", "false", "connection", "voice"}));
    ASSERT_EQ(host->notificationList().size(), 1u);
    EXPECT_EQ(host->notificationList().at(7).Title, "utils");
    EXPECT_EQ(sdk_->scheduled, (Lines{"7:utils"}));
}

TEST(NotificationSchedule, NextDueTime) {
    // The expected times are built with timegm, in UTC, so local time has to mean UTC as well for
    // the results to agree on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    // std::tm counts years from 1900 and months from 0, hence the two subtractions.
    auto at = [](int year, int month, int day, int hour, int minute) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        return std::chrono::system_clock::from_time_t(timegm(&t));
    };
    // 2026-12-23 is a Wednesday.
    struct Case {
        // -1 means every day, otherwise 0 is Sunday, 1 Monday and so on up to 6.
        int week;
        const char* time;
        std::chrono::system_clock::time_point now, due;
        bool daily;
    };
    // In the fifth case it is Monday 21 December at 09:00 and 08:30 has passed, so the due time is
    // a full week on: 22 December 08:30 plus six days is Monday 28 December 08:30.
    const Case cases[] = {
        {-1, "08:00", at(2026, 12, 23, 9, 0), at(2026, 12, 24, 8, 0), true},   // passed today: tomorrow
        {-1, "10:00", at(2026, 12, 23, 9, 0), at(2026, 12, 23, 10, 0), true},  // later today
        {1, "08:30", at(2026, 12, 23, 9, 0), at(2026, 12, 28, 8, 30), false},  // Wednesday → next Monday
        {1, "08:30", at(2026, 12, 21, 8, 0), at(2026, 12, 21, 8, 30), false},  // Monday before: same day
        {1, "08:30", at(2026, 12, 21, 9, 0), at(2026, 12, 22, 8, 30) + std::chrono::hours(24 * 6), false},
        {0, "23:59", at(2026, 12, 31, 23, 0), at(2027, 1, 3, 23, 59), false},  // across the year
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the check below passes just when
        // NextDueTime has written it.
        bool daily = !c.daily;
        EXPECT_EQ(TotalManager::NextDueTime(c.week, c.time, c.now, &daily), c.due) << c.week << " " << c.time;
        EXPECT_EQ(daily, c.daily);
    }
    // Missing parts, an hour above 23, a minute above 59, letters, a third part and empty text are
    // each rejected and not rounded or guessed.
    for (const char* bad : {"8", "8:", ":30", "24:00", "08:60", "ab:cd", "08:30:00", ""})
        EXPECT_THROW(TotalManager::NextDueTime(-1, bad, at(2026, 1, 1, 0, 0)), std::invalid_argument) << bad;
    // Weekdays end at 6, so 7 is refused and not taken as another Sunday.
    EXPECT_THROW(TotalManager::NextDueTime(7, "08:00", at(2026, 1, 1, 0, 0)), std::invalid_argument);
}

}  // namespace
