// Shadows in pixels (GlDevice): a caster on the shadow layer standing on a white ground that
// receives, seen by a managed camera from behind and above, lit from the side.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/PipelineFixture.h"
#include "render/pipeline/ShadowPass.h"

using namespace kestrel;
using ardenvale::CustomRenderer;
using ardenvale::GraphicsDetails;
using ardenvale::LayerUtil;
using ardenvale::RenderManager;
using ardenvale::ShadowPass;
using ardenvale::ShadowType;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

// A shadowed texel of the white ground shows the grey shadow colour (about 128 of 255); lit ground
// stays white. A probe counts as shadowed when at least this much darker than a lit one.
constexpr int kShadowMargin = 80;

class ShadowPixelTest : public pipeline_test::PipelineTest<render_test::GlTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {320, 240}; }

    void SetUp() override {
        PipelineTest::SetUp();
        RenderSettings::ambientLight = Color(1, 1, 1, 1);
        // Behind and above the caster, 18 m from it: inside the default slice (10 .. 30 m).
        camera_ = ManagedCamera("NormCamera", {0, 8, -11});
        camera_->transform()->LookAt({0, 0, 5});
        manager_ = RenderManager::Of(camera_.get());
        // Light from the left, 45 degrees down: shadows fall to +x.
        sun_ = GameObject::Create("Sun");
        sun_->transform()->SetRotation(Quaternion::LookRotation(Vector3(1, -1, 0).normalized()));
        sun_->AddComponent<Light>();
        pass().shadowTransform = sun_;

        // A 2 m cube standing on the ground at (0, 1, 5), on the shadow layer.
        caster_ = MakeObject("Caster", Mesh::CreateCube(), "Prismwork/Unlit", {0, 1, 5});
        caster_->transform()->SetLocalScale({2, 2, 2});
        caster_->sharedMaterial()->SetColor(Color(0.2f, 0.2f, 0.8f, 1));
        caster_->gameObject()->SetLayer(LayerUtil::ShadowObject);

        // White ground, top at y = 0, that receives shadows.
        auto ground = MakeObject("Ground", Mesh::CreateCube(), "Prismwork/Unlit", {0, -0.05f, 10});
        ground->transform()->SetLocalScale({40, 0.1f, 40});
        ground->gameObject()->SetActive(false);
        receiver_ = ground->gameObject()->AddComponent<CustomRenderer>();
        receiver_->receiveShadow = true;
        ground->gameObject()->SetActive(true);
    }

    ShadowPass& pass() { return manager_->shadowPass(); }

    /// The screen pixel of a ground point.
    Color32 Probe(Vector3 ground) {
        Vector3 s = camera_->WorldToScreenPoint(ground);
        return ScreenPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    }
    /// Where the light puts the shadow of the caster's centre column: its top (y 2) lands 2 m to
    /// +x of the cube's top centre, the column between covers x 1 .. 3 beside the cube.
    Vector3 InShadow() const { return {1.6f, 0, 5}; }
    /// The other side of the cube, where the light falls unhindered.
    Vector3 Beside() const { return {-1.6f, 0, 5}; }
    /// Far from the caster and its shadow, inside the slice.
    Vector3 Elsewhere() const { return {5, 0, 16}; }

    std::shared_ptr<Camera> camera_;
    RenderManager* manager_ = nullptr;
    std::shared_ptr<GameObject> sun_;
    std::shared_ptr<MeshRenderer> caster_;
    std::shared_ptr<CustomRenderer> receiver_;
};

}  // namespace

TEST_F(ShadowPixelTest, CasterShadowLandsWhereTheLightPutsIt) {
    // A frame without the caster: the ground as it is everywhere.
    caster_->gameObject()->SetActive(false);
    Frames(1);
    Color32 plainElsewhere = Probe(Elsewhere());
    Color32 plainInShadow = Probe(InShadow());
    EXPECT_TRUE(Near(plainInShadow, {255, 255, 255, 255}));
    caster_->gameObject()->SetActive(true);

    for (ShadowType type : {ShadowType::LiSPSM, ShadowType::SSM}) {
        SCOPED_TRACE(static_cast<int>(type));
        pass().shadowType = type;
        Frames(1);
        Color32 shadowed = Probe(InShadow()), lit = Probe(Beside());
        EXPECT_GE(lit.r - shadowed.r, kShadowMargin)
            << "shadowed " << int(shadowed.r) << ", lit " << int(lit.r);
        EXPECT_TRUE(Near(shadowed, {128, 128, 128, 255}, 6));
        EXPECT_TRUE(Near(lit, {255, 255, 255, 255}));
        EXPECT_TRUE(Near(Probe(Elsewhere()), plainElsewhere));
        // The shadow is not on the wrong side along the light's other axis either.
        EXPECT_TRUE(Near(Probe({1.6f, 0, 8}), {255, 255, 255, 255}));
    }

    // The shadow colour comes from the settings once validated.
    pass().shadowCol = Color(0.25f, 0.25f, 0.25f, 1);
    manager_->OnValidate();
    Frames(1);
    EXPECT_TRUE(Near(Probe(InShadow()), {64, 64, 64, 255}, 6));
}

TEST_F(ShadowPixelTest, ReceiversOnlyAndNotAtLowDetail) {
    Frames(1);
    ASSERT_GE(Probe(Beside()).r - Probe(InShadow()).r, kShadowMargin) << "the scene casts a shadow";

    // A ground that does not receive stays unshadowed.
    receiver_->receiveShadow = false;
    Frames(1);
    EXPECT_TRUE(Near(Probe(InShadow()), {255, 255, 255, 255}));
    receiver_->receiveShadow = true;

    // At the low graphics level nothing registers, so nothing is shadowed.
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::Low);
    Frames(1);
    EXPECT_TRUE(Near(Probe(InShadow()), {255, 255, 255, 255}));
    EXPECT_EQ(pass().receiverCount(), 0u);
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::Medium);
    Frames(1);
    EXPECT_GE(Probe(Beside()).r - Probe(InShadow()).r, kShadowMargin);

    // Casters are the layers of the mask: the cube on another layer casts nothing.
    caster_->gameObject()->SetLayer(LayerUtil::Role);
    Frames(1);
    EXPECT_TRUE(Near(Probe(InShadow()), {255, 255, 255, 255}));
}
