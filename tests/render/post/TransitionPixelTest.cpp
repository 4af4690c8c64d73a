// Screen transitions in real pixels (GlDevice): the photograph of one view drawn over another,
// rippled while it fades in and blended away while it fades out.

#include <gtest/gtest.h>

#include <cstdlib>

#include "CheckerShader.h"
#include "engine/core/Application.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/RenderPostComponents.h"
#include "render/post/SceneDistort.h"
#include "render/post/SceneFade.h"

using namespace kestrel;
using ardenvale::SceneDistort;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

using post_test::kCheckerShader;

const Color32 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

int Differing(const std::vector<Color32>& a, const std::vector<Color32>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!Near(a[i], b[i], 24)) ++n;
    return n;
}

}  // namespace

class TransitionPixelTest : public render_test::GlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {160, 120}; }
    void SetUp() override {
        render_test::GlTest::SetUp();
        ardenvale::RegisterRenderPostComponents();
        Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
        Shader::Register(Shader::Parse(kCheckerShader, "Test/Checker"));
    }
    void TearDown() override {
        ardenvale::ShaderCache::Clear();
        render_test::GlTest::TearDown();
    }

    // Scene A: the main camera facing a checkered wall. Scene B: the interface camera, drawn last
    // over the whole screen, showing plain blue.
    void MakeViews() {
        auto world = MakeCamera({0, 0, -5});
        world->gameObject()->SetTag("MainCamera");
        wall_ = MakeObject("Wall", Mesh::CreateCube(), "Test/Checker", {0, 0, 0});
        wall_->transform()->SetLocalScale({20, 20, 1});
        ui_ = MakeCamera({0, 0, -5}, {0, 0, 1, 1});
        ui_->gameObject()->SetName("UICamera");
        ui_->cullingMask = 0;
        ui_->depth = 1;
    }
    std::vector<Color32> Screen() { return device().ReadPixels(0, {0, 0, 160, 120}); }

    std::shared_ptr<MeshRenderer> wall_;
    std::shared_ptr<Camera> ui_;
};

TEST_F(TransitionPixelTest, ThePhotographShowsOverTheNextViewRippledThenFadesAway) {
    MakeViews();
    Frames(1);
    ASSERT_TRUE(Near(ScreenPixel(80, 60), kBlue)) << "before: the interface camera's view";

    SceneDistort::FadeIn(nullptr, nullptr);
    auto d = SceneDistort::instance();
    ASSERT_TRUE(d);
    auto photo = d->photograph()->ReadPixels();
    ASSERT_TRUE(Near(photo[60 * 160 + 4], kRed) || Near(photo[60 * 160 + 12], kRed))
        << "scene A photographed";
    wall_->gameObject()->SetActive(false);  // scene A is gone

    Frames(1);  // progress 1/30: the ring is still a dot at the centre
    auto early = Screen();
    EXPECT_LT(Differing(early, photo), 160 * 120 / 100) << "the photograph covers scene B";

    Frames(14);  // progress 0.5: a ring half-way out pushes the squares outwards
    auto mid = Screen();
    int rippled = Differing(mid, photo);
    EXPECT_GT(rippled, 160 * 120 * 3 / 100);
    EXPECT_LT(rippled, 160 * 120 / 2) << "only the ring moves";
    EXPECT_EQ(Differing({mid[60 * 160 + 80]}, {photo[60 * 160 + 80]}), 0) << "the centre stays";

    Frames(20);  // complete: at full opacity
    d->fadeOutTime = 1;
    SceneDistort::FadeOut();
    Frames(15);  // about half-way out: the photograph over blue at half opacity
    auto half = Screen();
    int i = 60 * 160 + 80;
    uint8_t red = photo[i].r > 128 ? 128 : 0;
    EXPECT_TRUE(Near(half[i], Color32{red, 0, 128, half[i].a}, 14)) << "alpha is blended too: not compared";

    Frames(20);
    ASSERT_EQ(d->state(), SceneDistort::FadeState::None);
    for (auto [x, y] : {std::pair{80, 60}, {4, 4}, {150, 110}, {40, 90}})
        EXPECT_TRUE(Near(ScreenPixel(x, y), kBlue)) << x << ", " << y << ": the photograph is gone";
}

TEST_F(TransitionPixelTest, SceneFadeDrawsItsOwnEarlierImageOverTheNewOne) {
    auto cam = MakeCamera({0, 0, -5});
    auto wall = MakeObject("Wall", Mesh::CreateCube(), "Test/Checker", {0, 0, 0});
    wall->transform()->SetLocalScale({20, 20, 1});
    auto fade = cam->gameObject()->AddComponent<ardenvale::SceneFade>();
    fade->fadeTime = 1;
    Frames(1);
    auto before = Screen();
    fade->Fade();
    wall->gameObject()->SetActive(false);  // the camera itself now sees black
    cam->backgroundColor = {0, 0, 1, 1};

    Frames(1);
    EXPECT_LT(Differing(Screen(), before), 160 * 120 / 20) << "almost the old image";
    Frames(31);
    ASSERT_FALSE(fade->isFading());
    EXPECT_TRUE(Near(ScreenPixel(80, 60), kBlue));
    EXPECT_TRUE(Near(ScreenPixel(4, 4), kBlue));
}
