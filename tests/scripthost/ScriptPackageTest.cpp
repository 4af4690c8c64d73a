// The sample script package, built by the real pack tool and run by the host from its bundles.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/AssetDataPath.h"
#include "engine/core/Application.h"
#include "engine/io/Settings.h"
#include "platform/SDKManager.h"
#include "scripthost/FrameManager.h"
#include "scripthost/GameUtils.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/PackTool.h"
#include "support/TempDir.h"

namespace {

using namespace ardenvale;
using testing_support::TempDir;
namespace fs = std::filesystem;

using RunResult = testing_support::CommandResult;

using testing_support::RunPackTool;

// Packs the sample Lua scripts with the pack tool, starts TotalManager on the bundles it wrote and
// judges the run by the log lines it leaves. The fixture points process-wide paths at a temporary
// directory, which both the tool and the host then use. Tool and host also share one settings
// file, so that the bundle names they derive agree. A second test feeds the tool small bad source
// trees and checks exit codes and messages.
std::string Settings() {
    return (testing_support::SourceDir() / "content/settings/development.json").string();
}
std::string Scripts() {
    return (testing_support::SourceDir() / "content/scripts").string();
}

class ScriptPackageTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kestrel::SettingsFile file = kestrel::SettingsFile::Load(Settings());
        GameUtils::ApplySettings(*file.Section("GameUtils"));
        kestrel::Application::persistentDataPath = dir_.str() + "/data";
        fs::create_directories(kestrel::Application::persistentDataPath);
        AssetDataPath::StreamingAssetsPath = dir_.str() + "/package/";
        AssetDataPath::IsScriptBundle = true;
        AssetDataPath::IsSDK = false;
        SDKManager::GetInstance();
        bindings::RegisterScriptBindings();
    }
    void TearDown() override {
        EngineTest::TearDown();
        GameUtils::UnLoadABBytes();
        FrameManager::GetInstance()->Dispose();
    }
    // Searching backwards from position 0 can match only there, so rfind acts as a starts-with
    // test. Warnings and errors are left out.
    std::vector<std::string> LinesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& l : Logged(kestrel::LogType::Log))
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    TempDir dir_;
};

TEST_F(ScriptPackageTest, SamplePackageRunsFromItsBundles) {
    for (const char* mode : {"", " --compile"}) {
        SCOPED_TRACE(mode);
        // gtest has already run SetUp, so each pass undoes it and starts afresh; gtest's own
        // TearDown then pairs with the last SetUp here.
        TearDown();
        fs::remove_all(dir_.path() / "package");
        SetUp();
        // log_ belongs to the fixture and outlives TearDown, so without this the second pass would
        // also count the first pass's lines.
        log_.clear();
        RunResult r = RunPackTool("scripts --src " + Scripts() + " --out " + dir_.str() +
                                  "/package --settings " + Settings() + mode);
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_NE(
            r.output.find(GameUtils::HashedName("script/config.bytes") + " script/config.bytes: 2 modules"),
            std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("script/lua.bytes: 3 modules"), std::string::npos) << r.output;

        TotalManager* host = TotalManager::GetInstance();
        // Initialization is polled: each false answer gives the host one more frame, up to ten.
        for (int i = 0; i < 10 && !host->Initialization(); ++i)
            Frames(1);
        ASSERT_TRUE(host->Initialization()) << (log_.empty() ? "" : log_.back().message);
        // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so the number must
        // stay an integer all the way. Comparing whole vectors also demands exactly one start.
        EXPECT_EQ(LinesStarting("Ardenvale 1.4.2 started: "),
                  (std::vector<std::string>{R"(Ardenvale 1.4.2 started: [9007199254740993,"Ardenvale"])"}));
        // 95 frames of 1/30 s make about 3.17 s of manual time, five frames more than 3 s.
        Frames(95, 1.0 / 30.0);
        auto beats = LinesStarting("Heartbeat ");
        // Stops the test here on a wrong count, as beats[0] and beats[2] are read next.
        ASSERT_EQ(beats.size(), 3u);
        EXPECT_EQ(beats[0].substr(0, 12), "Heartbeat 1:");
        EXPECT_NE(beats[2].find("3 timer ticks"), std::string::npos) << beats[2];
        EXPECT_TRUE(Logged(kestrel::LogType::Exception).empty())
            << Logged(kestrel::LogType::Exception).front();

        engine().SetApplicationPaused(true);
        EXPECT_EQ(LinesStarting("LaunchCommand").size(), 1u);
    }
}

TEST_F(ScriptPackageTest, PackToolRefusesBadInput) {
    struct Case {
        std::string setup;  // a file to add, "name=content"
        // "--no-settings" is a mark for the loop below, which then omits --settings; it is never
        // passed to the tool.
        std::string args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"Game/Broken.lua=local x = ", "", 1, "module Game/Broken does not compile: Game/Broken:1:"},
        {"notes.txt=hello", "", 1, "notes.txt: not a Lua module"},
        {"", "--no-settings", 1, "--settings is needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir s;
        s.Write("Launch.lua", "return 1");
        // Splits at the first '=' only, so "Game/Broken.lua=local x = " keeps the second one in
        // its content.
        if (!c.setup.empty())
            s.Write(c.setup.substr(0, c.setup.find('=')), c.setup.substr(c.setup.find('=') + 1));
        std::string args = "scripts --src " + s.str() + " --out " + dir_.str() + "/out";
        if (c.args != "--no-settings") args += " --settings " + Settings();
        RunResult r = RunPackTool(args);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // Without --src the exit code is 2, distinct from the 1 for bad input.
    EXPECT_EQ(RunPackTool("scripts --out x").code, 2);
}

}  // namespace
