// Particles through the camera: sorting among renderers (NullDevice) and real pixels (GlDevice).

#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"

using namespace kestrel;
using render_test::GlTest;
using render_test::Near;
using render_test::NullTest;
using render_test::ScreenPixel;

namespace {

/// `count` still particles of size 1 at `at`, drawn with the particle shader.

std::shared_ptr<ParticleSystem> Billboards(Vector3 at, Color colour, int count, float rotation = 0) {
    auto go = GameObject::Create("Effect");
    go->transform()->SetPosition(at);
    auto ps = go->AddComponent<ParticleSystem>();
    ps->main.startLifetime = 100;
    ps->main.startSpeed = 0;
    ps->main.startSize = 1;
    ps->main.startColor = colour;
    ps->main.startRotation = rotation;
    ps->shape.enabled = false;
    ps->emission.rateOverTime = 0;
    auto r = go->AddComponent<ParticleSystemRenderer>();
    auto shader = Shader::Find("Prismwork/Particles/AlphaBlended");
    EXPECT_TRUE(shader);
    r->SetSharedMaterial(std::make_shared<Material>(shader));
    ps->Emit(count);
    return ps;
}

}  // namespace

TEST_F(NullTest, ParticleDrawsSortWithOtherTransparentRenderersBySortingOrder) {
    MakeCamera({0, 0, -5});
    auto a = Billboards({}, Color::red(), 1);
    auto b = Billboards({}, Color::green(), 2);
    auto ra = a->GetComponent<ParticleSystemRenderer>(), rb = b->GetComponent<ParticleSystemRenderer>();
    ra->sortingOrder = 5;
    rb->sortingOrder = 1;
    device().ClearCalls();
    Frames(1);
    auto draws = device().Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].indexCount, 12);  // b: two quads, lower order
    EXPECT_EQ(draws[1].indexCount, 6);
    EXPECT_TRUE(draws[0].state.blend);
    EXPECT_FALSE(draws[0].state.zWrite);

    ra->sortingOrder = 0;
    device().ClearCalls();
    Frames(1);
    draws = device().Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].indexCount, 6);

    // A disabled renderer hides the particles; the system goes on.
    ra->SetEnabled(false);
    rb->SetEnabled(false);
    device().ClearCalls();
    Frames(1);
    EXPECT_TRUE(device().Draws().empty());
    EXPECT_EQ(a->particleCount(), 1);
}

// 160 x 120 screen, 60 degree field of view, camera 5 units away: 20.8 pixels a unit, so each quad is
// about 21 pixels wide. Flat colours through the particle shader come out exact; 3 steps of tolerance.
TEST_F(GlTest, BillboardsShowTheirColourRotationAndSheetFrame) {
    MakeCamera({0, 0, -5});
    Billboards({-1.5f, 0, 0}, Color::red(), 1);
    Billboards({1.5f, 0, 0}, Color::green(), 1, 45);  // a diamond
    auto sheet = Billboards({0, 0, 0}, Color::white(), 1);
    auto tex = std::make_shared<Texture2D>(2, 1);
    tex->SetPixels32({{255, 255, 0, 255}, {0, 0, 255, 255}});
    tex->filterMode = FilterMode::Point;
    sheet->GetComponent<ParticleSystemRenderer>()->sharedMaterial()->SetMainTexture(tex);
    sheet->textureSheetAnimation.enabled = true;
    sheet->textureSheetAnimation.numTilesX = 2;
    sheet->textureSheetAnimation.frameOverTime = AnimationCurve::Constant(0, 1, 0.9f);  // frame 1

    Frames(1);
    const int y = 60;
    EXPECT_TRUE(Near(ScreenPixel(49, y), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(80, y), {0, 0, 255, 255}));         // the sheet's right tile
    EXPECT_TRUE(Near(ScreenPixel(111 + 12, y), {0, 255, 0, 255}));   // a diamond's corner reaches out
    EXPECT_TRUE(Near(ScreenPixel(111 + 8, y + 8), {0, 0, 0, 255}));  // ... and its edge cuts in
    EXPECT_TRUE(Near(ScreenPixel(111 + 8, y - 8), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(65, y), {0, 0, 0, 255}));  // between quads
    EXPECT_TRUE(Near(ScreenPixel(49, y + 14), {0, 0, 0, 255}));
}
