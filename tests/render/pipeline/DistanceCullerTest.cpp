// Distance culling: which objects a managed camera moves to the Hide layer and back, when the test
// runs, the particle systems of hidden objects, and (on GlDevice) that a hidden object is not drawn.

#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "render/pipeline/DistanceCuller.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/RenderPipelineComponents.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::DistanceLOD;
using ardenvale::DistanceLODGroup;
using ardenvale::LayerUtil;
using ardenvale::RenderManager;

namespace {

template <class Base>
class DistanceFixture : public pipeline_test::PipelineTest<Base> {
protected:
    void SetUp() override {
        pipeline_test::PipelineTest<Base>::SetUp();
        cam = this->ManagedCamera("NormCamera", {0, 0, 0});
        cam->cullingMask &= ~LayerUtil::GetMask(LayerUtil::Hide);
        manager = cam->gameObject()->template GetComponent<RenderManager>().get();
    }
    /// Moves the camera and renders one frame.
    void CameraAt(Vector3 p) {
        cam->transform()->SetPosition(p);
        this->engine().Step(1.0 / 30);
    }

    std::shared_ptr<Camera> cam;
    RenderManager* manager = nullptr;
};

using DistanceCullerTest = DistanceFixture<render_test::NullTest>;

std::shared_ptr<GameObject> Prop(const std::string& name, Vector3 position, int layer) {
    auto go = GameObject::Create(name);
    go->transform()->SetPosition(position);
    go->SetLayer(layer);
    go->AddComponent<MeshFilter>()->sharedMesh = Mesh::CreateCube();
    go->AddComponent<MeshRenderer>();
    return go;
}

}  // namespace

TEST_F(DistanceCullerTest, HidesBeyondDistanceOnceTheCameraMovedAUnit) {
    auto go = Prop("Rock", {0, 0, 10}, LayerUtil::Scene);
    auto ps = go->AddComponent<ParticleSystem>();
    auto lod = go->AddComponent<DistanceLOD>();
    lod->distance = 5;
    auto child = GameObject::Create("Sparks");
    child->transform()->SetParent(go->transform());
    auto childPs = child->AddComponent<ParticleSystem>();
    engine().Step(1.0 / 30);  // first frame of the LOD
    ps->Play(false);
    childPs->Play(false);
    manager->AddLOD(*lod);
    EXPECT_FLOAT_EQ(lod->sqrDistance, 25);
    EXPECT_EQ(lod->layer, LayerUtil::Scene);

    // Each step: camera position, the expected layer afterwards, whether the system is paused.
    struct Step {
        Vector3 camera;
        int layer;
        bool paused;
    };
    const Step steps[] = {
        {{0, 0.9f, 0}, LayerUtil::Scene, false},    // 0.9 from the origin: no test yet
        {{0, 0, -0.95f}, LayerUtil::Scene, false},  // still under a unit from the origin
        {{0, 0, 4}, LayerUtil::Hide, true},         // tested: 6 away, beyond 5
        {{0, 0, 4.5f}, LayerUtil::Hide, true},      // moved 0.5: not tested although in range
        {{0, 0, 5}, LayerUtil::Scene, false},       // exactly at the distance: visible again
        {{0, 0, 3.9f}, LayerUtil::Hide, true},      // 6.1 away: just beyond
        {{0, 0, 15}, LayerUtil::Scene, false},      // 5 away on the other side
    };
    for (const auto& s : steps) {
        CameraAt(s.camera);
        SCOPED_TRACE(s.camera.z);
        EXPECT_EQ(go->layer(), s.layer);
        EXPECT_EQ(lod->currentLayer, s.layer);
        EXPECT_EQ(ps->isPaused(), s.paused);
        EXPECT_TRUE(childPs->isPlaying()) << "only the object's own system pauses";
    }
}

TEST_F(DistanceCullerTest, ReturnsToTheFirstFrameLayerAndPosition) {
    auto go = Prop("Lamp", {0, 0, 10}, LayerUtil::Reflect);
    auto lod = go->AddComponent<DistanceLOD>();
    lod->distance = 5;
    engine().Step(1.0 / 30);
    manager->AddLOD(std::vector{lod});
    go->transform()->SetPosition({0, 0, 100});  // tested at its first-frame position still
    CameraAt({0, 0, 6});
    EXPECT_EQ(go->layer(), LayerUtil::Reflect);
    CameraAt({0, 0, -2});
    EXPECT_EQ(go->layer(), LayerUtil::Hide);
    go->SetLayer(LayerUtil::Default);  // somebody else changes it while hidden
    CameraAt({0, 0, 8});
    EXPECT_EQ(go->layer(), LayerUtil::Reflect);
}

TEST_F(DistanceCullerTest, GroupMovesEachRendererBackToItsOwnLayer) {
    auto root = GameObject::Create("Camp");
    root->transform()->SetPosition({0, 0, 20});
    const int own[] = {LayerUtil::Default, LayerUtil::Scene, LayerUtil::Reflect};
    std::vector<std::shared_ptr<GameObject>> parts;
    for (int layer : own) {
        auto p = Prop("Part" + std::to_string(layer), {0, 0, 20}, layer);
        p->transform()->SetParent(root->transform());
        parts.push_back(p);
    }
    root->SetLayer(LayerUtil::Scene);  // no renderer: keeps its layer
    auto ps = parts[1]->AddComponent<ParticleSystem>();
    auto group = root->AddComponent<DistanceLODGroup>();
    group->distance = 10;
    engine().Step(1.0 / 30);
    ps->Play(false);
    manager->AddLODGroups(std::vector{group});
    ASSERT_EQ(group->renderers.size(), 3u);
    EXPECT_EQ(group->layers, (std::vector<int>{0, 16, 27}));

    CameraAt({0, 0, -5});
    EXPECT_FALSE(group->isVisible);
    for (auto& p : parts)
        EXPECT_EQ(p->layer(), LayerUtil::Hide);
    EXPECT_EQ(root->layer(), LayerUtil::Scene);
    EXPECT_TRUE(ps->isPaused());

    CameraAt({0, 0, 12});
    EXPECT_TRUE(group->isVisible);
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(parts[i]->layer(), own[i]);
    EXPECT_TRUE(ps->isPlaying());
}

TEST_F(DistanceCullerTest, SetsUpBeforeItsFirstFrameAndSkipsDestroyedOnes) {
    auto near = Prop("Near", {0, 0, 3}, LayerUtil::Scene);
    auto far = Prop("Far", {0, 0, 300}, LayerUtil::Scene);
    auto gone = Prop("Gone", {0, 0, 300}, LayerUtil::Scene);
    auto nearLod = near->AddComponent<DistanceLOD>();
    auto farLod = far->AddComponent<DistanceLOD>();
    auto goneLod = gone->AddComponent<DistanceLOD>();
    // Registered and tested before their first frame: they must not be hidden at an unset distance.
    manager->AddLOD(*nearLod);
    manager->AddLOD(*farLod);
    manager->AddLOD(*goneLod);
    Object::DestroyImmediate(gone);
    cam->transform()->SetPosition({0, 0, 2});
    manager->distanceCuller().DoCull();
    EXPECT_TRUE(nearLod->started());
    EXPECT_EQ(near->layer(), LayerUtil::Scene);
    EXPECT_EQ(far->layer(), LayerUtil::Hide);
    EXPECT_EQ(manager->distanceCuller().LODs.size(), 3u) << "entries are never removed";
}

TEST_F(DistanceCullerTest, DistancesComeFromTemplatesAndBadOnesAreRefused) {
    ardenvale::RegisterRenderPipelineComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Camp", "components": [
        {"type": "DistanceLODGroup", "fields": {"distance": 40}}],
        "children": [{"name": "Fire", "components": [{"type": "DistanceLOD", "fields": {"distance": 12.5}}]}]}})",
                                   "camp");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetComponent<DistanceLODGroup>()->distance, 40);
    EXPECT_EQ(root->transform()->Find("Fire")->gameObject()->GetComponent<DistanceLOD>()->distance, 12.5f);
    testing_support::ExpectFieldsRefused("DistanceLOD", R"({"distance": -1})", "DistanceLOD.distance");
    testing_support::ExpectFieldsRefused("DistanceLODGroup", R"({"distance": -0.5})",
                                         "DistanceLODGroup.distance");
}

using DistanceCullerGlTest = DistanceFixture<render_test::GlTest>;

TEST_F(DistanceCullerGlTest, HiddenObjectIsNotDrawn) {
    auto r = MakeObject("Crate", Mesh::CreateCube(), "Test/Opaque", {0, 0, 6});
    r->sharedMaterial()->SetColor(Color{1, 0, 0, 1});
    r->gameObject()->SetLayer(LayerUtil::Scene);
    auto lod = r->gameObject()->AddComponent<DistanceLOD>();
    lod->distance = 10;
    manager->AddLOD(*lod);
    auto [w, h] = ScreenSize();
    const Color32 red{255, 0, 0, 255}, black{0, 0, 0, 255};

    CameraAt({0, 0, 1});  // 5 away: drawn, filling the middle of the view
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(w / 2, h / 2), red, 3));
    CameraAt({0, 0, -5});  // 11 away: on Hide, which this camera does not draw
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(w / 2, h / 2), black, 3));
    CameraAt({0, 0, -3});  // 9 away: back
    EXPECT_TRUE(render_test::Near(render_test::ScreenPixel(w / 2, h / 2), red, 3));
}
