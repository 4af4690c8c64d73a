// A script package that uses every exported type as a game would, built by the pack tool and run by
// the host from its bundles; the package checks each result itself and reports what it covered.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "ClientApp.h"
#include "bundles/AssetsList.h"
#include "common/AssetDataPath.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/io/Settings.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "platform/SDKManager.h"
#include "scripthost/ExportGaps.h"
#include "scripthost/FrameManager.h"
#include "scripthost/GameUtils.h"
#include "scripthost/ScriptExportConfig.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/PackTool.h"
#include "support/TempDir.h"

namespace {

using namespace ardenvale;
namespace fs = std::filesystem;

// SetUp and the pack tool's command line both take this path, so the host reads the package under
// the settings it was built with.
std::string Settings() {
    return (testing_support::SourceDir() / "content/settings/development.json").string();
}

class ExportPackageTest : public testing_support::EngineTest {
protected:
    // The base fixture comes first. The static paths must be in place before the test creates
    // TotalManager, whose start-up reads the package through them.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterFrameworkComponents();  // every component the client knows, as it registers them
        kestrel::Shader::LoadDirectory((testing_support::SourceDir() / "content/shaders").string());
        kestrel::AudioSystem::Install();
        kestrel::SettingsFile file = kestrel::SettingsFile::Load(Settings());
        GameUtils::ApplySettings(*file.Section("GameUtils"));
        kestrel::Application::persistentDataPath = dir_.str() + "/data";
        fs::create_directories(kestrel::Application::persistentDataPath);
        kestrel::Application::resourcesPath = dir_.str() + "/resources";
        dir_.Write("resources/export/greeting.txt", "hello from resources");
        // The widgets' captions lay out text, as the client does with its fonts list.
        kestrel::FontLibrary::Load((testing_support::SourceDir() / "content/fonts/fonts.json").string());
        // A sprite atlas over an 8 x 4 texture, for the package's widgets.
        const auto png = kestrel::ScreenCapture::EncodePng(std::vector<kestrel::Color32>(32), 8, 4);
        // PNG data can hold zero bytes, so the string is built from the range and not from a C
        // string.
        dir_.Write("resources/export/icons.png", std::string(png.begin(), png.end()));
        // The two 4 x 4 sprites lie side by side: shield covers x 0 to 3 and sword x 4 to 7, which
        // fills the width of 8.
        dir_.Write("resources/export/icons.spriteatlas",
                   R"({"texture": {"asset": "export/icons.png"}, "sprites": [)"
                   R"({"name": "shield", "rect": [0, 0, 4, 4]}, {"name": "sword", "rect": [4, 0, 4, 4]}]})");
        // File names are appended directly to this path, so it ends in a slash. The test has the
        // pack tool write to the same directory.
        AssetDataPath::StreamingAssetsPath = dir_.str() + "/package/";
        AssetDataPath::IsScriptBundle = true;
        AssetDataPath::IsSDK = false;
        SDKManager::GetInstance();
        bindings::RegisterScriptBindings();
    }
    // Open bundles and registered timers are held outside the fixture, so they are released here
    // to keep them out of the next test.
    void TearDown() override {
        EngineTest::TearDown();
        GameUtils::UnLoadABBytes();
        FrameManager::GetInstance()->Dispose();
    }
    // Returns what follows the prefix in the first log line that starts with it. The fallback
    // makes the callers fail readably: "(none)" lacks ", 0 failed", and as a covered word it
    // matches no exported name.
    std::string LineStarting(const std::string& prefix) const {
        for (auto& l : Logged(kestrel::LogType::Log))
            if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
        return "(none)";
    }
    testing_support::TempDir dir_;
};

TEST_F(ExportPackageTest, EveryExportedTypeWorksFromTheGamesPackage) {
    std::string src = (testing_support::SourceDir() / "tests/scripthost/data/exportpkg").string();
    auto r = testing_support::RunPackTool("scripts --src " + src + " --out " + dir_.str() +
                                          "/package --settings " + Settings());
    ASSERT_EQ(r.code, 0) << r.output;

    TotalManager* host = TotalManager::GetInstance();
    // Initialization is asked before each frame, so no frame is spent once the host is ready.
    // After ten frames the assertion below fails and shows the last logged message.
    for (int i = 0; i < 10 && !host->Initialization(); ++i)
        Frames(1);
    ASSERT_TRUE(host->Initialization()) << (log_.empty() ? "" : log_.back().message);
    for (const auto& e : Logged(kestrel::LogType::Error)) {
        if (e == "Can't find shader: Export/None") continue;  // the package asks for it on purpose
        ADD_FAILURE() << e;
    }
    for (const auto& e : Logged(kestrel::LogType::Exception))
        ADD_FAILURE() << e;
    // The comma and space belong to the search: a bare "0 failed" would also be found in "10
    // failed".
    std::string done = LineStarting("EXPORT DONE ");
    EXPECT_NE(done.find(", 0 failed"), std::string::npos) << done;

    std::set<std::string> covered;
    std::istringstream words(LineStarting("EXPORT COVERED "));
    for (std::string w; words >> w;)
        covered.insert(w);
    // A name in the export list must be reported as covered unless kNoFacility lists it, so a
    // newly exported type fails here until the package uses it.
    for (const std::string& name : ScriptExportConfig::LuaCallCSharp()) {
        if (kNoFacility.count(name)) continue;
        EXPECT_TRUE(covered.count(name)) << name << " is not used by the package";
    }
}

}  // namespace
