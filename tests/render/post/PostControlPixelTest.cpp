// The manager's radial-blur fade in real pixels (GlDevice): the blur grows over the fade-in and
// vanishes with the fade-out.

#include <gtest/gtest.h>

#include <vector>

#include "CheckerShader.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderFixture.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectsManager.h"
#include "render/post/PostFixture.h"
#include "render/post/RenderPostComponents.h"

using namespace kestrel;
using ardenvale::PostEffect;
using ardenvale::PostEffectsManager;
using render_test::Near;

namespace {

using post_test::kCheckerShader;

}  // namespace

// Renders a checkered wall through a camera with post-processing and counts the pixels that the
// manager's radial blur moves away from a sharp reference frame. The reference is read before the
// fade starts, and each later frame is compared with it pixel by pixel, so camera and wall must
// stay put. The strength of the blur is judged by how many pixels differ.
class PostControlPixelTest : public post_test::PostTest<render_test::GlTest> {
protected:
    std::pair<int, int> ScreenSize() const override { return {160, 120}; }
    void SetUp() override {
        PostTest::SetUp();
        ardenvale::RegisterRenderPostComponents();
        GameObject::Create("TotalManager");
        Shader::Register(Shader::Parse(kCheckerShader, "Test/Checker"));
    }
    std::vector<Color32> Screen() { return device().ReadPixels(0, {0, 0, 160, 120}); }
    int Blurred(const std::vector<Color32>& sharp) {
        auto now = Screen();
        int n = 0;
        for (size_t i = 0; i < now.size(); ++i)
            if (!Near(now[i], sharp[i], 24)) ++n;
        return n;
    }
};

TEST_F(PostControlPixelTest, TheRadialBlurGrowsOverItsFadeInAndVanishesWithItsFadeOut) {
    auto pe = PostCamera([](PostEffect& p) { p.SetTonemapEnabled(false); });
    auto wall = MakeObject("Wall", Mesh::CreateCube(), "Test/Checker", {0, 0, 0});
    wall->transform()->SetLocalScale({20, 20, 1});
    auto cam = pe->gameObject()->GetComponent<Camera>();
    Frames(1);
    auto sharp = Screen();
    // Index is y * 160 + x. One of two pixels in row 60 must be pure red, which rules out a blank
    // reference frame.
    ASSERT_TRUE(Near(sharp[60 * 160 + 8], Color32{255, 0, 0, 255}) ||
                Near(sharp[60 * 160 + 0], Color32{255, 0, 0, 255}));

    auto* m = PostEffectsManager::Instance();
    m->StartRadialBlur(cam, 1);
    std::vector<int> rising;
    for (int i = 0; i < 5; ++i) {
        // A frame shows the time elapsed before it, so reaching full strength after 1 s takes five
        // frames of 0.25 s.
        Frames(1, 0.25);
        rising.push_back(Blurred(sharp));
    }
    // Widths 0, 0.125, 0.25, 0.375, 0.5.
    EXPECT_LT(rising[0], 160 * 120 / 100) << "no blur yet";
    EXPECT_LT(rising[1], rising[2]);
    EXPECT_LT(rising[2], rising[4]);
    // More than 3840 of the 19200 pixels must differ.
    EXPECT_GT(rising[4], 160 * 120 / 5) << "full strength smears most edges";

    m->EndRadialBlur(0.5f);
    Frames(2, 0.25);  // widths 0.5, 0.25
    int falling = Blurred(sharp);
    EXPECT_LT(falling, rising[4]);
    EXPECT_GT(falling, rising[0]);
    Frames(1, 0.25);  // the blur goes off, and with nothing else on the post-processing too
    EXPECT_FALSE(pe->enabled());
    // Rendered without the post effect, the frame must match the reference again.
    Frames(1);
    EXPECT_EQ(Blurred(sharp), 0);
}
