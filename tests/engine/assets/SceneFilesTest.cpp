// Scenes loaded by name through SceneManager from scene files below the resources directory.

#include <gtest/gtest.h>

#include "TestComponents.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/SceneAsset.h"
#include "engine/assets/SceneFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;
using namespace assets_test;

namespace {

// The Watcher on the first root points forward to the second root and to the Marker with id 4 on
// its child. Loading in file order alone could not fill these in, so references must be resolved
// after all roots exist.
const char* kLaunchScene = R"({
  "format": 1,
  "scene": "Launch",
  "roots": [
    {"name": "Main", "components": [{"type": "Watcher", "fields": {
      "target": {"object": "Other"}, "peer": {"object": "Other/Child", "component": "Marker"}}}]},
    {"name": "Other", "children": [{"name": "Child", "components": [{"type": "Marker", "fields": {"id": 4}}]}]}
  ]
})";

// The scene name includes its folder, matching the file's path below the resources directory
// without the .scene.json ending.
const char* kSecondScene = R"({"format": 1, "scene": "Maps/Second", "roots": [{"name": "Town"}]})";

class SceneFilesTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterTestComponents();
        // The counter is static and keeps its value between tests, so it starts again from zero
        // here.
        Watcher::awakeCount = 0;
        Application::resourcesPath = (dir_.path() / "res").string();
        dir_.Write("res/Launch.scene.json", kLaunchScene);
        dir_.Write("res/Maps/Second.scene.json", kSecondScene);
        SceneFiles::Install();
    }
    // Lists root names in scene order. Objects kept by DontDestroyOnLoad do not show up in this
    // list, as the survivor test relies on.
    static std::vector<std::string> RootNames() {
        std::vector<std::string> out;
        for (auto& r : SceneManager::GetActiveScene()->GetRootGameObjects())
            out.push_back(r->name());
        return out;
    }
    testing_support::TempDir dir_;
};

TEST_F(SceneFilesTest, LoadingByNameReplacesObjectsButKeepsSurvivors) {
    auto keeper = GameObject::Create("Keeper");
    GameObject::DontDestroyOnLoad(keeper);
    // The shared pointer keeps the C++ object alive after the scene change, so its destroyed state
    // can still be asked for.
    auto temp = GameObject::Create("Temp");

    SceneManager::LoadSceneImmediate("Launch");
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Launch");
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Main", "Other"}));
    EXPECT_TRUE(temp->IsDestroyed());
    EXPECT_FALSE(keeper->IsDestroyed());

    auto main = SceneManager::GetActiveScene()->GetRootGameObjects()[0];
    auto watcher = main->GetComponent<Watcher>();
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->sawTarget);  // references across roots, resolved before Awake
    // The 4 is the id of the Marker on Other/Child, so that field had already been read when Main
    // woke.
    EXPECT_EQ(watcher->peerIdInAwake, 4);
    EXPECT_EQ(watcher->target->name(), "Other");

    SceneManager::LoadScene("Maps/Second");  // outside a frame: at once
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Town"}));
    EXPECT_TRUE(main->IsDestroyed());
    EXPECT_FALSE(keeper->IsDestroyed());
    // The survivor is absent from the active scene's roots but can still be found by name.
    EXPECT_EQ(GameObject::Find("Keeper"), keeper);
}

TEST_F(SceneFilesTest, SceneLoadAskedForDuringAFrameHappensAtItsEnd) {
    SceneManager::LoadSceneImmediate("Launch");
    auto main = SceneManager::GetActiveScene()->GetRootGameObjects()[0];
    // The hook runs in the Late phase and asks for the new scene only while "Launch" is active.
    // Without that check, a further frame would ask for the load again.
    engine().AddHook(FramePhase::Late, [] {
        if (SceneManager::GetActiveScene()->name() == "Launch") SceneManager::LoadScene("Maps/Second");
    });
    // One frame is enough: the load requested inside it has been carried out by the time the call
    // returns.
    Frames(1);
    EXPECT_TRUE(main->IsDestroyed());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Town"}));
}

TEST_F(SceneFilesTest, BadScenesAreClearErrorsAndLeaveTheSceneEmpty) {
    // The file name says "Renamed" but the content says "Launch". The two must agree, so this
    // otherwise valid scene is an error.
    dir_.Write("res/Renamed.scene.json", R"({"format": 1, "scene": "Launch", "roots": []})");
    dir_.Write(
        "res/Broken.scene.json",
        R"({"format": 1, "scene": "Broken", "roots": [{"name": "A"}, {"name": "B", "components": [{"type": "Nope"}]}]})");
    // A valid scene outside the resources directory: "../secret" would load if the name were not
    // refused first.
    dir_.Write("secret.scene.json", kLaunchScene);
    struct Case {
        const char* scene;
        const char* message;
    } cases[] = {
        {"Missing", "Missing.scene.json: no scene file for scene \"Missing\""},
        {"Renamed",
         "Renamed.scene.json: $.scene: the file names scene \"Launch\" but was loaded as \"Renamed\""},
        {"Broken", "Broken.scene.json: $.roots[1].components[0].type: unknown component type \"Nope\""},
        {"../secret", "scene \"../secret\": rejected scene name: \"..\" is not allowed"},
        {"/etc/passwd", "rejected scene name: absolute paths are not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        try {
            SceneManager::LoadSceneImmediate(c.scene);
            ADD_FAILURE() << "no error";
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The broken scene has a good root "A" before the bad "B", so an empty list also shows
        // that no half-built scene is left.
        EXPECT_TRUE(RootNames().empty());
    }
}

TEST_F(SceneFilesTest, LiveSceneWritesBackToTheSameFormat) {
    // Takes the live scene through an asset and JSON text back to objects, to show that saving
    // loses neither the references nor the field values.
    SceneManager::LoadSceneImmediate("Launch");
    auto asset = SceneAsset::FromScene(*SceneManager::GetActiveScene());
    EXPECT_EQ(asset->sceneName(), "Launch");
    std::string text = asset->ToJson();
    EXPECT_NE(text.find(R"("object": "Other/Child")"), std::string::npos) << text;
    auto again = SceneAsset::Parse(text, "again.json");
    // Loading another scene removes the original objects, so the references checked below cannot
    // be satisfied by the old "Launch" roots.
    SceneManager::LoadSceneImmediate("Maps/Second");
    // Roots come back in file order: index 0 is Main with the Watcher, index 1 is Other, its
    // target.
    auto roots = again->Instantiate();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->GetComponent<Watcher>()->peer->id, 4);
    EXPECT_EQ(roots[0]->GetComponent<Watcher>()->target, roots[1]);
}

}  // namespace
