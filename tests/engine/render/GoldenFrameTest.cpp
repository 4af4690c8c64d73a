// Whole frames on the OpenGL device against stored goldens (tests/goldens/render/). After a change
// that is meant to alter a picture, rewrite the goldens with ARDENVALE_UPDATE_GOLDENS=1 and look at
// them before committing.

#include <gtest/gtest.h>

#include "engine/render/RenderFixture.h"
#include "support/Golden.h"

using namespace kestrel;
using namespace render_test;

namespace {

class GoldenFrameTest : public GlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {160, 120}; }
    std::vector<Color32> Frame() {
        Frames(1);
        return device().ReadPixels(0, {0, 0, 160, 120});
    }
};

// Software rasterisers of other CPUs may round a shade differently; geometry must not move.
constexpr testing_support::GoldenTolerance kTolerance{.channel = 4, .differingShare = 0.002};

TEST_F(GoldenFrameTest, LitCubesOnAFloor) {
    auto light = GameObject::Create("Sun");
    light->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    light->AddComponent<Light>()->color = Color(1, 0.95f, 0.9f, 1);
    RenderSettings::ambientLight = Color(0.25f, 0.25f, 0.3f, 1);

    auto cam = MakeCamera({0, 3, -7}, Color(0.2f, 0.3f, 0.45f, 1));
    cam->transform()->SetRotation(Quaternion::Euler(20, 0, 0));

    auto floor = MakeObject("Floor", Mesh::CreateQuad(), "Prismwork/Diffuse", {0, 0, 0});
    floor->transform()->SetRotation(Quaternion::Euler(90, 0, 0));
    floor->transform()->SetLocalScale({10, 10, 1});
    floor->sharedMaterial()->SetColor(Color(0.6f, 0.6f, 0.55f, 1));

    const Color colours[] = {{0.9f, 0.2f, 0.2f, 1}, {0.2f, 0.8f, 0.3f, 1}, {0.2f, 0.4f, 0.9f, 1}};
    for (int i = 0; i < 3; ++i) {
        auto cube = MakeObject("Cube", Mesh::CreateCube(), "Prismwork/Diffuse",
                               {static_cast<float>(i - 1) * 2.0f, 0.5f, static_cast<float>(i)});
        cube->transform()->SetRotation(Quaternion::Euler(0, 25.0f * static_cast<float>(i), 0));
        cube->sharedMaterial()->SetColor(colours[i]);
    }
    EXPECT_TRUE(testing_support::MatchesGolden("render/lit-cubes", 160, 120, Frame(), kTolerance));
}

}  // namespace
