// The occluder fader and the distortion copy of the render manager on NullDevice: scenery between
// camera and player fades to its target alpha and back, the line of sight is tested only after a
// move, and the half-size scene copy is made only in renderings with distorting renderers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/DistortRenderer.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "render/pipeline/SceneBlock.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::DistortRenderer;
using ardenvale::GraphicsManager;
using ardenvale::HeatDistortion;
using ardenvale::RenderManager;
using ardenvale::SceneBlock;

namespace {

// Notes, when its camera is about to render, the distortion count and the copy's commands.
class Counter : public Behaviour, public ICameraListener {
public:
    RenderManager* manager = nullptr;
    int counted = -1;
    std::vector<CommandType> commands;
    void OnPreRender() override {
        counted = manager->distortRendererCount();
        commands.clear();
        for (auto& c : manager->distortManager().commandBuffer()->commands())
            commands.push_back(c.type);
    }
};

}  // namespace

class OccluderTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        GraphicsManager::SetRolePosition({0, 0, 0});
        cam = ManagedCamera("NormCamera", {0, 1, -5});
        manager = RenderManager::Of(cam.get());
        manager->sceneBlockEnabled = true;
        wall = MakeObject("Wall", Mesh::CreateCube(), "Prismwork/Diffuse", {0, 1, -2});
        wall->gameObject()->AddComponent<BoxCollider>();
        shared = wall->sharedMaterial();
    }
    void TearDown() override {
        GraphicsManager::SetRolePosition({0, 0, 0});
        PipelineTest::TearDown();
    }
    const SceneBlock::TransparentData* Tracked() {
        auto& map = manager->sceneBlock().transparentRenderers();
        auto it = map.find(wall);
        return it == map.end() ? nullptr : &it->second;
    }
    float ShownAlpha() { return wall->sharedMaterials().at(0)->GetColor("_Color").a; }

    std::shared_ptr<Camera> cam;
    RenderManager* manager = nullptr;
    std::shared_ptr<MeshRenderer> wall;
    std::shared_ptr<Material> shared;
};

TEST_F(OccluderTest, ABlockingWallFadesToTheTargetAndBackThenGetsItsMaterialsBack) {
    Frames(1, 0.1);
    auto* data = Tracked();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->fadeOut);
    EXPECT_NE(wall->sharedMaterials().at(0), shared);  // its own copy, made transparent
    EXPECT_EQ(wall->sharedMaterials().at(0)->shader()->name(), "Hidden/Prismwork/Transparent/Diffuse");
    EXPECT_NEAR(ShownAlpha(), 0.92f, 1e-4);
    Frames(9, 0.1);
    EXPECT_NEAR(ShownAlpha(), 0.2f, 1e-4);
    Frames(5, 0.1);
    EXPECT_NEAR(ShownAlpha(), 0.2f, 1e-4);  // never below the target
    EXPECT_FLOAT_EQ(shared->GetColor("_Color").a, 1);

    // The camera moves so the wall no longer blocks: back to 1 in a second, then the shared
    // material again and the wall forgotten.
    cam->transform()->SetPosition({6, 1, -5});
    Frames(5, 0.1);
    ASSERT_TRUE(Tracked());
    EXPECT_FALSE(Tracked()->fadeOut);
    EXPECT_NEAR(ShownAlpha(), 0.6f, 1e-4);
    Frames(5, 0.1);
    EXPECT_FALSE(Tracked());
    EXPECT_EQ(wall->sharedMaterials().at(0), shared);

    // Blocking again: fresh copies. Switched off mid-fade: the shared material comes back at once.
    cam->transform()->SetPosition({0, 1, -5});
    Frames(2, 0.1);
    ASSERT_TRUE(Tracked());
    EXPECT_NE(wall->sharedMaterials().at(0), shared);
    manager->sceneBlockEnabled = false;
    Frames(1, 0.1);
    EXPECT_FALSE(Tracked());
    EXPECT_EQ(wall->sharedMaterials().at(0), shared);
    Frames(2, 0.1);
    EXPECT_FALSE(Tracked());
}

TEST_F(OccluderTest, WithoutAMoveThereIsNoNewTestButAlphasKeepAdvancing) {
    Frames(1, 0.1);
    ASSERT_TRUE(Tracked());
    // The wall goes away without camera or player moving: no test, so it keeps fading out.
    wall->transform()->SetPosition({10, 1, -2});
    Frames(3, 0.1);
    ASSERT_TRUE(Tracked());
    EXPECT_TRUE(Tracked()->fadeOut);
    EXPECT_NEAR(ShownAlpha(), 0.68f, 1e-4);
    // The player moves a little: tested again, it fades back.
    GraphicsManager::SetRolePosition({0.01f, 0, 0});
    Frames(1, 0.1);
    EXPECT_FALSE(Tracked()->fadeOut);
    EXPECT_NEAR(ShownAlpha(), 0.76f, 1e-4);

    // The manager's own test: a second call at the same place needs no cast.
    SceneBlock block;
    EXPECT_TRUE(block.NeedRayCast({0, 1, -5}));
    EXPECT_FALSE(block.NeedRayCast({0, 1, -5.000001f}));
    EXPECT_TRUE(block.NeedRayCast({0, 1, -5.1f}));
}

TEST_F(OccluderTest, ThinSceneryBesideTheLineBlocksWithinTheSpheresRadius) {
    // A post 0.05 beside the line of sight (its edge, not its middle, near the line) blocks; one
    // 0.3 beside it does not.
    wall->gameObject()->SetActive(false);
    auto near = MakeObject("Near", Mesh::CreateCube(), "Prismwork/Diffuse", {0.06f + 0.05f, 1, -2});
    near->transform()->SetLocalScale({0.1f, 0.1f, 0.1f});
    near->gameObject()->AddComponent<BoxCollider>();
    auto far = MakeObject("Far", Mesh::CreateCube(), "Prismwork/Diffuse", {0.35f + 0.05f, 1, -3});
    far->transform()->SetLocalScale({0.1f, 0.1f, 0.1f});
    far->gameObject()->AddComponent<BoxCollider>();
    Frames(1, 0.1);
    auto& map = manager->sceneBlock().transparentRenderers();
    EXPECT_TRUE(map.count(near));
    EXPECT_FALSE(map.count(far));

    // More than eight blockers: the eight nearest fade.
    std::vector<std::shared_ptr<MeshRenderer>> row;
    for (int i = 0; i < 10; ++i) {
        auto r = MakeObject("Row", Mesh::CreateCube(), "Prismwork/Diffuse", {0, 1, -0.4f - 0.45f * i});
        r->transform()->SetLocalScale({1, 1, 0.1f});
        r->gameObject()->AddComponent<BoxCollider>();
        row.push_back(r);
    }
    near->gameObject()->SetActive(false);
    GraphicsManager::SetRolePosition({0, 0, 0.001f});
    Frames(1, 0.1);
    int faded = 0;
    for (int i = 0; i < 10; ++i)
        faded += map.count(row[static_cast<size_t>(i)]) ? 1 : 0;
    EXPECT_EQ(faded, 8);
    EXPECT_TRUE(map.count(row[0]));
    EXPECT_FALSE(map.count(row[9]));
}

TEST_F(OccluderTest, OnlyTheLayersOfTheMaskBlock) {
    SceneBlock block;
    EXPECT_EQ(block.layerMask, (1 << 0) | (1 << 16) | (1 << 27));
    wall->gameObject()->SetLayer(ardenvale::LayerUtil::Distort);
    Frames(2, 0.1);
    EXPECT_FALSE(Tracked());
}

class DistortTest : public pipeline_test::PipelineTest<render_test::NullTest> {
protected:
    /// Half-size viewports set since the last ClearCalls (the scene copies).
    int Copies() {
        int n = 0;
        for (auto& c : device().calls())
            if (c.op == DeviceOp::SetViewport && c.rect.width == 80 && c.rect.height == 60) ++n;
        return n;
    }
};

TEST_F(DistortTest, TheSceneIsCopiedOnlyInRenderingsWithDistortingRenderers) {
    auto cam = ManagedCamera("NormCamera");
    auto* manager = RenderManager::Of(cam.get());
    auto buffers = cam->GetCommandBuffers(CameraEvent::BeforeForwardAlpha);
    ASSERT_FALSE(buffers.empty());
    EXPECT_EQ(buffers[0]->name, "Bilt screen for distortion");

    MakeObject("Piece", Mesh::CreateCube(), "Test/Opaque");
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(Copies(), 0);
    EXPECT_FALSE(cam->forceIntoRenderTexture);

    // One distorting renderer, then two and a heat haze: one copy each time, the camera through an
    // intermediate target.
    auto a = MakeObject("WaterA", Mesh::CreateCube(), "Test/Transparent", {-1, 0, 0});
    a->gameObject()->AddComponent<DistortRenderer>();
    auto counter = cam->gameObject()->AddComponent<Counter>();
    counter->manager = manager;
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(counter->counted, 1);
    const int oneCopy = Copies();
    EXPECT_GT(oneCopy, 0);
    auto b = MakeObject("WaterB", Mesh::CreateCube(), "Test/Transparent", {1, 0, 0});
    b->gameObject()->AddComponent<DistortRenderer>();
    auto heat = MakeObject("Heat", Mesh::CreateCube(), "Test/Transparent", {0, 1, 0});
    heat->gameObject()->AddComponent<HeatDistortion>();
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(counter->counted, 3);
    EXPECT_THAT(counter->commands, testing::ElementsAre(CommandType::GetTemporaryRT, CommandType::Blit,
                                                        CommandType::SetGlobalTexture));
    EXPECT_EQ(Copies(), oneCopy);
    EXPECT_TRUE(cam->forceIntoRenderTexture);
    EXPECT_EQ(heat->gameObject()->layer(), ardenvale::LayerUtil::Distort);
    EXPECT_EQ(manager->distortRendererCount(), 0);  // one frame only
    EXPECT_TRUE(manager->distortManager().commandBuffer()->commands().empty());

    // They go: the camera renders straight to its target again.
    for (auto& r : {a, b, heat})
        r->gameObject()->SetActive(false);
    device().ClearCalls();
    Frames(1);
    EXPECT_EQ(Copies(), 0);
    EXPECT_FALSE(cam->forceIntoRenderTexture);
}

TEST_F(OccluderTest, TheFadersSettingsComeFromTemplatesAndBadValuesAreRefused) {
    ardenvale::RegisterRenderPipelineComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Eye", "components": [
        {"type": "Camera"},
        {"type": "RenderManager", "fields": {"sceneBlockEnabled": true, "sceneBlockLayerMask": 65536,
         "sceneBlockFadeTime": 0.5, "sceneBlockTargetAlpha": 0.3}}]}})",
                                   "eye");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto* m = root->GetComponent<RenderManager>().get();
    EXPECT_TRUE(m->sceneBlockEnabled);
    EXPECT_EQ(m->sceneBlock().layerMask, 65536);
    EXPECT_EQ(m->sceneBlock().fadeTime, 0.5f);
    EXPECT_EQ(m->sceneBlock().targetAlpha, 0.3f);
    manager->CopyFrom(*m);
    EXPECT_EQ(manager->sceneBlock().targetAlpha, 0.3f);

    testing_support::ExpectFieldsRefused("RenderManager", R"({"sceneBlockTargetAlpha": 1.5})",
                                         "sceneBlockTargetAlpha");
    testing_support::ExpectFieldsRefused("RenderManager", R"({"sceneBlockFadeTime": -1})",
                                         "sceneBlockFadeTime");
}
