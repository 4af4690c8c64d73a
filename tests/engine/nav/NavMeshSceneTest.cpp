// Scenes name their navigation mesh: a scene bundle carries it beside its scenes, loading a scene
// makes it the mesh agents walk, and loading one that names none clears it.

#include <gtest/gtest.h>

#include "Corridor.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/SceneAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshAgent.h"
#include "support/EngineFixture.h"

namespace kestrel {
namespace {

// The navMesh text goes in verbatim before the roots member, so it must be empty or a whole JSON
// member followed by a comma.
std::string SceneJson(const std::string& name, const std::string& navMesh) {
    return R"({"format": 1, "scene": ")" + name + "\", " + navMesh + R"("roots": [
        {"name": "Walker", "transform": {"position": [2, 0, 2]},
         "components": [{"type": "NavMeshAgent", "fields": {"speed": 6, "angularSpeed": 3600}}]}]})";
}

class NavMeshSceneTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterNavComponents();
        AssetBundle::InstallSceneLoader();
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with its bundles still loaded, so whatever remains
        // is unloaded here, assets included.
        for (auto& b : AssetBundle::GetAllLoadedAssetBundles())
            b->Unload(true);
        NavMesh::SetActive(nullptr);
        EngineTest::TearDown();
    }
    static std::shared_ptr<AssetBundle> Open(AssetBundleBuilder& builder) {
        auto bundle = AssetBundle::LoadFromMemory(builder.Build());
        EXPECT_TRUE(bundle);
        return bundle;
    }
};

TEST_F(NavMeshSceneTest, LoadingASceneActivatesItsMeshAndASceneWithoutOneClearsIt) {
    AssetBundleBuilder builder("maps/yard.kestrel");
    // The scene below refers to the mesh by exactly this asset name.
    builder.Add(AssetKind::NavMesh, "scenes/Yard.navmesh", testing_nav::BakeCorridor()->Encode());
    builder.Add(AssetKind::Scene, "scenes/Yard.scene.json",
                SceneJson("Yard", R"("navMesh": {"asset": "scenes/Yard.navmesh"}, )"));
    // A scene bundle refuses ordinary assets. The builder must stay usable after the throw, since
    // another scene is added next.
    EXPECT_THROW(builder.Add(AssetKind::Text, "notes.txt", std::string_view("x")), std::invalid_argument);
    builder.Add(AssetKind::Scene, "scenes/Bare.scene.json", SceneJson("Bare", ""));
    auto bundle = Open(builder);
    ASSERT_TRUE(bundle->isStreamedSceneAssetBundle());
    // Only scenes are listed, in the order they were added; the mesh beside them is not.
    EXPECT_EQ(bundle->GetAllScenePaths(),
              (std::vector<std::string>{"scenes/Yard.scene.json", "scenes/Bare.scene.json"}));
    EXPECT_FALSE(bundle->LoadAsset("scenes/Yard.navmesh"));  // scene bundles load only by scene

    SceneManager::LoadSceneImmediate("Yard");
    auto active = NavMesh::active();
    ASSERT_TRUE(active);
    // The mesh takes its name from the asset's file name, without folder or extension.
    EXPECT_EQ(active->name(), "Yard");
    auto walker = GameObject::Find("Walker");
    ASSERT_TRUE(walker);
    auto agent = walker->GetComponent<NavMeshAgent>();
    EXPECT_EQ(agent->navMesh(), active);
    ASSERT_TRUE(agent->SetDestination({18, 0, 18}));
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::Complete);
    // 200 frames at 0.3 each allow 60 units, about twice the length of the path round the corner.
    Frames(200, 0.05);
    EXPECT_FALSE(agent->hasPath());
    EXPECT_NEAR(walker->transform()->position().x, 18, 0.01f);
    EXPECT_NEAR(walker->transform()->position().z, 18, 0.01f);

    SceneManager::LoadSceneImmediate("Bare");
    EXPECT_FALSE(NavMesh::active());
    // The Bare scene has its own Walker, so the agent is looked up again instead of reusing the
    // one from Yard.
    auto stranded = GameObject::Find("Walker")->GetComponent<NavMeshAgent>();
    EXPECT_FALSE(stranded->SetDestination({18, 0, 18}));

    // Unloading the bundle with its assets takes the scene's mesh away from the agents too.
    SceneManager::LoadSceneImmediate("Yard");
    ASSERT_TRUE(NavMesh::active());
    bundle->Unload(true);
    EXPECT_FALSE(NavMesh::active());
    EXPECT_FALSE(GameObject::Find("Walker")->GetComponent<NavMeshAgent>()->SetDestination({18, 0, 18}));
}

TEST_F(NavMeshSceneTest, ASceneNamingAMissingOrWrongAssetDoesNotLoad) {
    AssetBundleBuilder texts("maps/texts");
    texts.Add(AssetKind::Text, "notes/Readme.txt", std::string_view("not a mesh"));
    auto textBundle = Open(texts);
    const auto kept = testing_nav::BakeCorridor();
    NavMesh::SetActive(kept);
    // Each pair holds a navMesh value and a part of the error it must cause: an asset that does
    // not exist, one of the wrong kind, and a value that is not a reference at all.
    for (const auto& [navMesh, problem] : std::vector<std::pair<std::string, std::string>>{
             {R"({"asset": "scenes/Nowhere.navmesh"})", "$.navMesh: no asset \"scenes/Nowhere.navmesh\""},
             {R"({"asset": "notes/Readme.txt"})", "is a TextAsset, not a NavMesh"},
             {R"("Yard")", "expected null or an asset reference"}}) {
        // Errors from the previous round must go, or the count of exactly one below would fail.
        log_.clear();
        AssetBundleBuilder builder("maps/broken.kestrel");
        builder.Add(AssetKind::Scene, "scenes/Broken.scene.json",
                    SceneJson("Broken", "\"navMesh\": " + navMesh + ", "));
        auto bundle = Open(builder);
        // The text asset lives in the other bundle. The dependency lets the reference reach it, so
        // the second case fails on its kind and not as missing.
        bundle->SetDependencies({"maps/texts"});
        // The bundle itself opens without trouble; it is the lookup of the scene that comes back
        // empty.
        EXPECT_FALSE(AssetBundle::FindScene("Broken")) << navMesh;
        const auto errors = Logged(LogType::Error);
        ASSERT_EQ(errors.size(), 1u) << navMesh;
        EXPECT_NE(errors[0].find(problem), std::string::npos) << errors[0];
        // A scene that fails to load must not replace or clear the mesh already in use.
        EXPECT_EQ(NavMesh::active(), kept) << navMesh;
        // The next round builds a bundle of the same name, so this one is unloaded first.
        bundle->Unload(true);
    }
}

TEST_F(NavMeshSceneTest, ScenesNameNoNavigationMeshWithoutTheNavigationModule) {
    // An empty handler stands for a program without the navigation module.
    SceneAsset::SetNavMeshHandling({});
    try {
        // Even null is refused here, although it is an accepted value when the handling is
        // installed. The member's mere presence is the error.
        SceneAsset::Parse(SceneJson("Yard", R"("navMesh": null, )"), "yard.scene.json");
        ADD_FAILURE() << "parsed";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("$.navMesh"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no navigation meshes"), std::string::npos) << e.what();
    }
    // A scene that names none loads as ever, and leaves the active mesh alone.
    const auto kept = testing_nav::BakeCorridor();
    // With the handling installed, a scene without a mesh clears the active one, as the first test
    // shows. Without it, nothing touches this mesh.
    NavMesh::SetActive(kept);
    SceneAsset::Parse(SceneJson("Bare", ""), "bare.scene.json")->Instantiate();
    EXPECT_EQ(NavMesh::active(), kept);
}

}  // namespace
}  // namespace kestrel
