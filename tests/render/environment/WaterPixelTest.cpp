// The water surface in pixels on the headless GL device: a camera looking straight down at the
// water sees the reflection layers mirrored in it, on the same side, and nothing of what lies
// below the surface; refractive water shows the screen copy (what lies behind it).

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "render/environment/EnvironmentFixture.h"

using namespace kestrel;
using ardenvale::LayerUtil;
using ardenvale::Water;
using render_test::Near;
using render_test::ScreenPixel;

class WaterPixelTest : public environment_test::EnvironmentTest<render_test::GlTest> {
protected:
    // 160 x 120; a camera 6 above the water with a 60 degree view: a point of the water at x
    // shows tan(30°)·6 = 3.46 units from the centre at 60 pixels.

    std::shared_ptr<Water> Lake(const std::function<void(Water&)>& edit, Color tint, float reflection) {
        auto water = Surface<Water>("Lake", 0, edit);
        auto m = water->gameObject()->GetComponent<Renderer>()->sharedMaterial();
        m->SetColor("_Color", tint);
        m->SetFloat("_ReflectionStrength", reflection);
        m->SetFloat("_WaveScale", 0);
        return water;
    }
    std::shared_ptr<Camera> TopCamera() {
        auto cam = Viewer({0, 6, 0}, 90);
        cam->cullingMask &= ~LayerUtil::GetMask(LayerUtil::Reflect);  // the cubes only in the mirror
        return cam;
    }
    // What lies behind the water, for the screen copy the camera takes before its transparent
    // geometry (the water asks its render manager for it).
    void Floor(Color color) {
        auto r = MakeObject("Floor", Mesh::CreateCube(), "Prismwork/Unlit", {0, -2, 0});
        r->sharedMaterial()->SetColor("_Color", color);
        r->transform()->SetLocalScale({20, 1, 20});
    }
    void Cube(Vector3 at, Color color) {
        auto r = MakeObject("Cube", Mesh::CreateCube(), "Prismwork/Unlit", at);
        r->sharedMaterial()->SetColor("_Color", color);
        r->gameObject()->SetLayer(LayerUtil::Reflect);
    }
};

TEST_F(WaterPixelTest, TheReflectionShowsWhatIsAboveTheWaterAndNothingBelowIt) {
    Lake({}, {0, 0, 0, 1}, 1);
    TopCamera();
    // Above the water at x = 2, y = 3: its image 9 below the camera shows through the water at
    // x = 2·6/9 = 1.33, 23 pixels right of the centre (a cube about 12 pixels wide).
    Cube({2, 3, 0}, {1, 0, 0, 1});
    // Below the water at x = -2: without the clip plane it would show 52 pixels left of the centre.
    Cube({-2, -2, 0}, {0, 1, 0, 1});
    Frames(2);
    EXPECT_TRUE(Near(ScreenPixel(80 + 23, 60), {255, 0, 0, 255}, 8)) << "the red cube, mirrored on its side";
    EXPECT_TRUE(Near(ScreenPixel(80 - 23, 60), {0, 0, 0, 255}, 8)) << "not on the other side";
    EXPECT_TRUE(Near(ScreenPixel(80 - 52, 60), {0, 0, 0, 255}, 8)) << "the green cube lies below the water";
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {0, 0, 0, 255}, 8));
}

TEST_F(WaterPixelTest, WithoutReflectionLayersInViewTheTintShowsOverTheBackground) {
    // Reflection strength one half: half the tint, half the (black) reflection.
    Lake({}, {0, 0.8f, 0.4f, 1}, 0.5f);
    TopCamera();
    Frames(2);
    EXPECT_TRUE(Near(ScreenPixel(40, 30), {0, 102, 51, 255}, 6));
}

TEST_F(WaterPixelTest, RefractiveWaterShowsTheScreenCopyBehindIt) {
    Floor({0.2f, 0.4f, 1, 1});
    // Looking straight down, the Fresnel term is at its least (0.2): a reflection strength of 0
    // leaves the refracted picture alone, tinted by white.
    auto water = Lake([](Water& w) { w.IsRefractive = true; }, {1, 1, 1, 1}, 0);
    TopCamera();
    Frames(2);
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {51, 102, 255, 255}, 6));
    // With depth: no depth caster behind the water, so it counts as deep and takes the full (white)
    // tint.
    water->useDepth = true;
    water->UpdateKeywords();
    Frames(2);
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {51, 102, 255, 255}, 6));
}

TEST_F(WaterPixelTest, TheInterfaceMirrorReflectsAboutItsOwnUpAxisOverItsBackground) {
    // A wall at z = 0 whose up axis faces the camera 6 in front of it.
    auto mirror = Surface<ardenvale::UIWater>(
        "Mirror", 0,
        [](ardenvale::UIWater& w) {
            w.backgroundColor = {0, 0, 1, 1};
        },
        Water::kShaderName);
    mirror->transform()->SetEulerAngles({-90, 0, 0});
    ASSERT_LT(mirror->transform()->up().z, -0.99f);
    auto m = mirror->gameObject()->GetComponent<Renderer>()->sharedMaterial();
    m->SetColor("_Color", {0, 0, 0, 1});
    m->SetFloat("_ReflectionStrength", 1);
    m->SetFloat("_WaveScale", 0);
    auto cam = Viewer({0, 0, -6}, 0);
    cam->cullingMask &= ~LayerUtil::GetMask(LayerUtil::Reflect);
    // Between the camera and the wall at x = 1.5: its image 9 away shows 1.5 / 9 / tan 30° × 60 = 17
    // pixels right of the centre.
    Cube({1.5f, 0, -3}, {1, 0, 0, 1});
    Frames(2);
    EXPECT_TRUE(Near(ScreenPixel(80 + 17, 60), {255, 0, 0, 255}, 8)) << "the cube's image";
    EXPECT_TRUE(Near(ScreenPixel(80 - 17, 60), {0, 0, 255, 255}, 8)) << "the mirror's background";
}

TEST_F(WaterPixelTest, ARefractingSurfaceShowsTheScreenCopyThroughItsHiddenVariant) {
    Floor({1, 0.5f, 0, 1});
    auto glass = Surface<ardenvale::RefractWater>("Glass", 0, {}, "Prismwork/FX/Refract");
    auto m = glass->gameObject()->GetComponent<Renderer>()->sharedMaterial();
    m->SetColor("_Color", {1, 1, 1, 0.3f});
    m->SetFloat("_Distortion", 0);
    TopCamera();
    Frames(2);
    // The authored shader would blend 30 % white over black; the variant shows the copy, opaque.
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {255, 128, 0, 255}, 6));
}
