// Packaged resources by lower-cased name, as bundle loaders ask for them with bundles switched off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/PackagedAssets.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

class PackagedAssetsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Points the static resource path at this test's own directory, so only the files written
        // below can be found.
        Application::resourcesPath = dir.str();
        dir.Write("CSWindow/Prefabs/HotFixView.json", R"({"format": 1, "root": {"name": "HotFixView"}})");
        // Shares its lower-cased name without extension with the template above, so one request
        // matches two files and the loader has to choose.
        dir.Write("CSWindow/Prefabs/HotFixView.txt", "a text beside the template");
        dir.Write("CSWindow/Texts/Notice.txt", "notice");
        dir.Write("CSWindow/Texts/Deep/Rules.bytes", "rules");
        dir.Write("CSWindow/Maps/Town.scene.json", R"({"format": 1, "scene": "Town", "roots": []})");
    }
    testing_support::TempDir dir;
};

TEST_F(PackagedAssetsTest, NamesMatchWhateverTheCaseAndTemplatesComeBeforeOtherFiles) {
    // The cast gives null if the text file was picked, so the check below covers both the finding
    // and the choice.
    auto view =
        std::dynamic_pointer_cast<ObjectTemplate>(PackagedAssets::Load("cswindow/prefabs/hotfixview"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->name(), "HotFixView");
    auto notice = std::dynamic_pointer_cast<TextAsset>(PackagedAssets::Load("cswindow/texts/notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "notice");
    // The name keeps the file's spelling, not that of the lower-cased request.
    EXPECT_EQ(notice->name(), "Notice");
    EXPECT_TRUE(Logged(LogType::Error).empty());

    std::vector<std::string> names;
    for (const auto& a : PackagedAssets::LoadAll("cswindow/texts"))
        names.push_back(a->name());
    EXPECT_THAT(names, testing::ElementsAre("Rules", "Notice"));     // by path: Deep/Rules.bytes, Notice.txt
    EXPECT_EQ(PackagedAssets::LoadAll("cswindow/maps").size(), 0u);  // scene files are not assets
    // A path that names one asset instead of a folder gives just that asset.
    EXPECT_EQ(PackagedAssets::LoadAll("cswindow/texts/notice").size(), 1u);
}

TEST_F(PackagedAssetsTest, MissingAndUnsafeNamesAreLoggedErrors) {
    // The first two names are well formed but match nothing; the last two are refused for their
    // form.
    for (const std::string name : {"cswindow/prefabs/none", "nowhere/hotfixview", "../etc/passwd", "/abs"}) {
        SCOPED_TRACE(name);
        log_.clear();
        EXPECT_EQ(PackagedAssets::Load(name), nullptr);
        EXPECT_EQ(Logged(LogType::Error).size(), 1u);
    }
    // Sees only the errors of the last name, "/abs", because each pass clears the log first.
    EXPECT_THAT(Logged(LogType::Error)[0], HasSubstr("rejected resource name"));
}

}  // namespace
