// A world effect fading a blended object in and out over a blue background, read back from the
// headless GL device.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "render/environment/WorldEffect.h"
#include "render/pipeline/PipelineFixture.h"

using namespace kestrel;
using ardenvale::WorldEffect;
using render_test::ScreenPixel;

namespace {

class WorldEffectPixelTest : public pipeline_test::PipelineTest<render_test::GlTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {64, 48}; }
    void SetUp() override {
        PipelineTest::SetUp();
        Shader::Register(Shader::Parse(
            pipeline_test::FlatShader("Test/Blended", "Transparent", "srcalpha oneminussrcalpha"),
            "Test/Blended"));
    }
};

// Within 3 of 255 steps of the expected channel values (blending rounds once per channel).
bool Near(Color32 c, int r, int g, int b) {
    return std::abs(c.r - r) <= 3 && std::abs(c.g - g) <= 3 && std::abs(c.b - b) <= 3;
}

TEST_F(WorldEffectPixelTest, TheObjectFadesOutOverTheBackgroundAndBackIn) {
    MakeCamera({0, 0, -5}, {0, 0, 1, 1});
    auto r = MakeObject("effect", Mesh::CreateCube(), "Test/Blended");
    r->transform()->SetLocalScale({3, 3, 3});
    r->material()->SetColor("_Color", {1, 0, 0, 1});
    auto fx = r->gameObject()->AddComponent<WorldEffect>();

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(32, 24), 255, 0, 0)) << "at rest: opaque red";
    fx->FadeOut(1);
    Frames(2, 0.25);  // half-way: red over blue at half opacity
    Color32 half = ScreenPixel(32, 24);
    EXPECT_TRUE(Near(half, 128, 0, 127)) << int(half.r) << " " << int(half.b);
    Frames(2, 0.25);
    EXPECT_TRUE(Near(ScreenPixel(32, 24), 0, 0, 255)) << "faded out: the background";
    fx->FadeIn(2);
    Frames(2, 0.25);  // a quarter in
    Color32 quarter = ScreenPixel(32, 24);
    EXPECT_TRUE(Near(quarter, 64, 0, 191)) << int(quarter.r) << " " << int(quarter.b);
    Frames(6, 0.25);
    EXPECT_TRUE(Near(ScreenPixel(32, 24), 255, 0, 0)) << "faded back in";
    EXPECT_EQ(fx->fadeState(), WorldEffect::FadeState::None);
}

}  // namespace
