// The underwater look in pixels: the scene shader's tint and caustics under "UNDERWATER".

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/render/Texture2D.h"
#include "render/environment/EnvironmentFixture.h"
#include "render/environment/UnderWater.h"

using namespace kestrel;
using ardenvale::UnderWater;
using render_test::Near;
using render_test::ScreenPixel;

// Renders a white floor seen from straight above and reads one screen pixel after each change of
// state. The single test goes through plain scene, tint alone, tint plus caustics and component
// disabled, in that order. Each check builds on the state before it, so the steps can't be
// reordered on their own.
class UnderWaterPixelTest : public environment_test::EnvironmentTest<render_test::GlTest> {};

TEST_F(UnderWaterPixelTest, TheSceneIsTintedUnderWaterAndTheCausticsFallWhereTheSunShines) {
    RenderSettings::ambientLight = {1, 1, 1, 1};  // a white floor shows white, without a light
    auto floor = MakeObject("Floor", Mesh::CreateCube(), "Prismwork/Diffuse", {0, 0, 0});
    floor->transform()->SetLocalScale({20, 0.02f, 20});
    auto cam = Viewer({0, 5, 0}, 90);
    Frames(1);
    // The untinted pixel must be plain white first: the readings that follow then equal the tint
    // colour itself.
    ASSERT_TRUE(Near(ScreenPixel(80, 60), {255, 255, 255, 255}, 4));

    auto caustic = std::make_shared<Texture2D>(1, 1);
    caustic->SetPixel(0, 0, {1, 1, 1, 1});
    caustic->Apply();
    auto sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({90, 0, 0});  // shining straight down on the floor
    auto go = GameObject::Create("Sea");
    go->transform()->SetPosition({0, 10, 0});
    // Held inactive until the fields are set, so the component is not enabled with its defaults.
    go->SetActive(false);
    auto area = go->AddComponent<UnderWater>();
    area->forceUnderWater = true;
    area->underWaterCol = {0, 0.5f, 1, 1};
    area->causticColor = {0.5f, 0, 0, 1};
    area->sun = sun;
    go->SetActive(true);
    Frames(1);
    // No caustic frames yet: the tint alone.
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {0, 128, 255, 255}, 4));

    // With a single frame in the list the frame index is 0 whatever the clock says, so the result
    // does not depend on time.
    area->causticTextures = {caustic};
    Frames(1);
    // Red is 0 from the tint plus 0.5 × 255 = 128 from the caustics; green and blue keep the
    // tint's 128 and 255, because the caustic colour has neither.
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {128, 128, 255, 255}, 4)) << "half-red caustics added";

    area->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {255, 255, 255, 255}, 4)) << "the look goes with the component";
}
