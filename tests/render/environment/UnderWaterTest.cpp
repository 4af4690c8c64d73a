// The underwater look: the decision by the main camera's near plane and the swimming flag, the
// keyword, the fog swap and its restoration, the caustic frames and the first frame's globals.

#include <gtest/gtest.h>

#include "engine/anim/Animation.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/environment/EnvironmentFixture.h"
#include "render/environment/UnderWater.h"
#include "render/environment/UnderWaterCameraAnimation.h"
#include "render/pipeline/GraphicsManager.h"

using namespace kestrel;
using ardenvale::GraphicsManager;
using ardenvale::UnderWater;

// Checks the underwater component through the global state it writes: the fog settings, the
// UNDERWATER keyword and the shader globals, read back after a frame on the null device. The
// fixture gives the scene a recognisable fog and clears the swimming flag, then the tests place a
// water line with Area and, where the decision depends on a view, a tagged main camera. All of
// this state is static and shared between tests, so set-up and tear-down have to bracket each one.
class UnderWaterTest : public environment_test::EnvironmentTest<render_test::NullTest> {
protected:
    void SetUp() override {
        EnvironmentTest::SetUp();
        RenderSettings::fogColor = {0.9f, 0.8f, 0.7f, 1};
        RenderSettings::fogStartDistance = 50;
        RenderSettings::fogEndDistance = 500;
        // Starts from not swimming, so a test that expects the underwater look has to set the flag
        // or force the look.
        GraphicsManager::SetIsSwimming(false);
    }
    void TearDown() override {
        // The flag is static and outlives the fixture, so it is put back to true here whatever the
        // test left in it.
        GraphicsManager::SetIsSwimming(true);
        EnvironmentTest::TearDown();
    }
    /// A main camera at `y` looking level (near plane 0.3 away, so its corners reach about 0.2 up
    /// and down).
    std::shared_ptr<Camera> MainCamera(float y) {
        auto cam = MakeCamera({0, y, 0});
        cam->gameObject()->SetTag("MainCamera");
        return cam;
    }
    std::shared_ptr<UnderWater> Area(float waterLine, const std::function<void(UnderWater&)>& edit = {}) {
        auto go = GameObject::Create("Sea");
        go->transform()->SetPosition({0, waterLine, 0});
        // Inactive while `edit` runs, so the component is first enabled with the edited fields; an
        // empty `edit` leaves the defaults.
        go->SetActive(false);
        auto u = go->AddComponent<UnderWater>();
        if (edit) edit(*u);
        go->SetActive(true);
        return u;
    }
    bool FogIsScenes() {
        // Exact comparison is right here: the values are stored and put back, not computed, so any
        // difference means that the fog was not restored.
        return RenderSettings::fogColor == Color{0.9f, 0.8f, 0.7f, 1} &&
               RenderSettings::fogStartDistance == 50 && RenderSettings::fogEndDistance == 500;
    }
};

TEST_F(UnderWaterTest, UnderWaterOnlyWhileSwimmingWithTheWholeNearPlaneBelowTheLine) {
    struct Case {
        bool swimming;
        float cameraY;
        bool under;
    };
    // The line is at 5; the near plane's corners reach about 0.2 above the camera.
    for (Case c : {Case{true, 4.0f, true}, Case{true, 5.0f, false} /* straddling */, Case{false, 4.0f, false},
                   Case{true, 7.0f, false}}) {
        // Names the failing case by its swimming flag and camera height, since the cases share the
        // same checks.
        SCOPED_TRACE(std::to_string(c.swimming) + " " + std::to_string(c.cameraY));
        GraphicsManager::SetIsSwimming(c.swimming);
        auto cam = MainCamera(c.cameraY);
        auto area = Area(5, [](UnderWater& u) {
            u.fogColor = {0, 0.2f, 0.4f, 1};
            u.fogStart = 1;
            u.fogEnd = 20;
        });
        // At camera height 4 the top corners are near 4.2, below the line at 5; at height 5 they
        // span about 4.8 to 5.2 and at 7 they are clear of the water, so neither counts as under.
        Frames(1);
        EXPECT_EQ(area->height, 5) << "the water line is the object's height";
        EXPECT_EQ(UnderWater::IsUnderWater(), c.under);
        EXPECT_EQ(Shader::IsKeywordEnabled("UNDERWATER"), c.under);
        if (c.under) {
            EXPECT_EQ(RenderSettings::fogColor, (Color{0, 0.2f, 0.4f, 1}));
            EXPECT_EQ(RenderSettings::fogStartDistance, 1);
            EXPECT_EQ(RenderSettings::fogEndDistance, 20);
        } else {
            EXPECT_TRUE(FogIsScenes());
        }
        // Surfacing puts the scene's fog back; disabling switches everything off.
        cam->transform()->SetPosition({0, 8, 0});
        Frames(1);
        EXPECT_FALSE(UnderWater::IsUnderWater());
        EXPECT_TRUE(FogIsScenes());
        // Goes back to the case's own height, so that in the first case the component is disabled
        // while under water and has to undo the look itself.
        cam->transform()->SetPosition({0, c.cameraY, 0});
        Frames(1);
        area->SetEnabled(false);
        EXPECT_FALSE(UnderWater::IsUnderWater() || Shader::IsKeywordEnabled("UNDERWATER"));
        EXPECT_TRUE(FogIsScenes());
        // Both objects go before the next case, which must find its own main camera and water area
        // alone.
        Object::DestroyImmediate(area->gameObject()->shared_from_this());
        Object::DestroyImmediate(cam->gameObject()->shared_from_this());
    }
}

TEST_F(UnderWaterTest, ForcedUnderWaterKeepsTheFogAndNeedsNoCamera) {
    auto area = Area(5, [](UnderWater& u) {
        u.forceUnderWater = true;
        u.fogColor = {0, 0, 1, 1};
    });
    // No camera exists in this test, so the decision can't come from a near plane; the area's own
    // fog colour is set but must not reach the scene.
    Frames(1);
    EXPECT_TRUE(UnderWater::IsUnderWater());
    EXPECT_TRUE(Shader::IsKeywordEnabled("UNDERWATER"));
    EXPECT_TRUE(FogIsScenes());
}

TEST_F(UnderWaterTest, CausticFramesCycleWithTheClock) {
    // 2.3 s × 8 frames a second = 18.4, cut to 18, and 18 mod 16 = 2.
    EXPECT_EQ(UnderWater::CausticFrame(2.3, 8, 16), 2);  // 18 mod 16
    // 0.99 × 8 = 7.92 is cut down to 7, not rounded to 8.
    EXPECT_EQ(UnderWater::CausticFrame(0.99, 8, 16), 7);
    // An empty list gives index 0 instead of a division by zero; a caller must still check that
    // there is a frame to take.
    EXPECT_EQ(UnderWater::CausticFrame(5, 8, 0), 0);
    EXPECT_EQ(UnderWater::CausticFrame(5, 0, 3), 0);

    // Sixteen separate textures, so comparing pointers tells which frame was published.
    std::vector<std::shared_ptr<Texture2D>> frames;
    for (int i = 0; i < 16; ++i)
        frames.push_back(std::make_shared<Texture2D>(1, 1));
    auto area = Area(5, [&](UnderWater& u) {
        u.forceUnderWater = true;
        u.causticTextures = frames;
    });
    Frames(1);
    // Worked out after the frame from the same clock value. The test does not set the rate, so the
    // 8 here has to agree with the component's default.
    const int shown = UnderWater::CausticFrame(Time::time, 8, 16);
    EXPECT_EQ(Shader::GetGlobalTexture(PropertyId::Get("_CausticTex")), frames[shown]);
}

TEST_F(UnderWaterTest, FirstFramePublishesTheSunAndColours) {
    auto area = Area(5, [](UnderWater& u) {
        u.causticColor = {2, 4, 6, 1};
        u.causticScale = 16;
        u.sunColor = {3, 2, 1, 1};
        u.underWaterCol = {0, 0.5f, 1, 1};
    });
    Frames(1);
    Vector4 sunDir = Shader::GetGlobalVector(PropertyId::Get("_SunDir"));
    EXPECT_EQ(sunDir, UnderWater::kDefaultSunDir) << "no sun";
    // The vector packs the colour into x, y and z and the reciprocal of the scale into w: 1 / 16
    // for a scale of 16.
    EXPECT_EQ(Shader::GetGlobalVector(PropertyId::Get("_CausticParam")), (Vector4{2, 4, 6, 1.0f / 16}));
    EXPECT_EQ(Shader::GetGlobalVector(PropertyId::Get("_SunColor")), (Vector4{3, 2, 1, 1}));
    EXPECT_EQ(Shader::GetGlobalVector(PropertyId::Get("_UnderWaterCol")), (Vector4{0, 0.5f, 1, 1}));

    auto sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({90, 0, 0});  // shining straight down
    // The first area stays without a sun; this second one publishes its own direction on its first
    // frame and replaces the default in the global.
    Area(5, [&](UnderWater& u) { u.sun = sun; });
    Frames(1);
    sunDir = Shader::GetGlobalVector(PropertyId::Get("_SunDir"));
    // A pitch of 90 degrees turns forward from +z to -y, so the published vector is the direction
    // the light travels, with w at 0.
    EXPECT_NEAR(sunDir.y, -1, 1e-5f);
    EXPECT_EQ(sunDir.w, 0);
}

TEST_F(UnderWaterTest, TheDiveAnimationMarksTheCharacterAsSwimming) {
    auto go = GameObject::Create("Dive");
    auto anim = go->AddComponent<Animation>();
    go->AddComponent<ardenvale::UnderWaterCameraAnimation>();
    Frames(1);
    // The set-up cleared the flag, so this shows that an idle animation component does not set it.
    EXPECT_FALSE(GraphicsManager::IsSwimming()) << "nothing plays";
    auto clip = std::make_shared<AnimationClip>();
    // Long enough for the clip to be still playing when the component looks at it in the next
    // frame.
    clip->length = 10;
    anim->AddClip(clip, "dive");
    ASSERT_TRUE(anim->Play("dive"));
    Frames(1);
    EXPECT_TRUE(GraphicsManager::IsSwimming());
    anim->Stop();
    Frames(1);
    // The flag stays set after the animation stops, so whatever needs it false again has to clear
    // it, as the set-up does here.
    EXPECT_TRUE(GraphicsManager::IsSwimming()) << "never cleared by the component";
}
