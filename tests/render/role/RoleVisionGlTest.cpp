// The character effects in real pixels (GlDevice): a half-faded character shows the background
// through, a flash moves it towards white, a dissolve removes part of it, and the packaged effect
// table's replace and extra-pass effects draw over it through a managed camera.

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/ShaderCache.h"
#include "render/role/RenderRoleComponents.h"
#include "render/role/RoleEffectConfig.h"
#include "render/role/RoleVision.h"
#include "support/TempDir.h"

using namespace kestrel;
using ardenvale::RoleEffectConfig;
using ardenvale::RoleVision;
using render_test::ScreenPixel;

namespace {
// Colour channels within `tolerance` (the blend leaves the target's alpha as it likes).
::testing::AssertionResult Near(Color32 a, Color32 b, int tolerance) {
    a.a = b.a = 255;
    return render_test::Near(a, b, tolerance);
}
}  // namespace

class RoleVisionGlTest : public render_test::GlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {120, 90}; }
    void SetUp() override {
        render_test::GlTest::SetUp();
        ardenvale::RegisterRenderRoleComponents();
        RenderAssets::Register();
        Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
        RenderSettings::ambientLight = {1, 1, 1, 1};  // the role shader then shows _Color as it is
        cam = MakeCamera({0, 0, -3}, {0, 0, 1, 1});
        cam->gameObject()->AddComponent<ardenvale::RenderManager>();
        auto body = MakeObject("Hero", Mesh::CreateQuad(), "Prismwork/Role/Standard");
        body->transform()->SetLocalScale({4, 4, 1});
        body->sharedMaterial()->SetColor({1, 0, 0, 1});
        vision = body->gameObject()->AddComponent<RoleVision>();
    }
    void TearDown() override {
        RoleEffectConfig::SetConfig(nullptr);
        ardenvale::ShaderCache::Clear();
        RenderSettings::ambientLight = {0.2f, 0.2f, 0.2f, 1};
        render_test::GlTest::TearDown();
    }
    Color32 Centre() { return ScreenPixel(60, 45); }

    std::shared_ptr<Camera> cam;
    std::shared_ptr<RoleVision> vision;
};

TEST_F(RoleVisionGlTest, FadeFlashAndDissolveShowOnTheCharacter) {
    Frames(1);
    ASSERT_TRUE(Near(Centre(), {255, 0, 0, 255}, 4));

    // Half way through a fade-out: half red, half the blue background.
    vision->FadeOutTransparent(1);
    vision->Step(0.5f);
    Frames(1, 0);
    EXPECT_TRUE(Near(Centre(), {128, 0, 128, 255}, 8));
    vision->DisableTransparent();

    // A flash a quarter through: three quarters of the way to white.
    vision->ApplyFlash(1);
    vision->Step(0.25f);
    Frames(1, 0);
    EXPECT_TRUE(Near(Centre(), {255, 191, 191, 255}, 8));
    vision->DisableFlash();
    Frames(1, 0);
    EXPECT_TRUE(Near(Centre(), {255, 0, 0, 255}, 4));

    // Half way through a dissolve-out about half of the character is gone.
    vision->FadeOutDisslove(1);
    vision->Step(0.5f);
    Frames(1, 0);
    auto pixels = Graphics::device().ReadPixels(0, {30, 22, 60, 45});
    int gone = 0;
    for (auto& p : pixels)
        gone += p.b > 128 ? 1 : 0;
    double share = static_cast<double>(gone) / static_cast<double>(pixels.size());
    EXPECT_GT(share, 0.3);
    EXPECT_LT(share, 0.7);
}

TEST_F(RoleVisionGlTest, ThePackagedTableReplacesOrDrawsOverTheCharacter) {
    // 1 "Stone": grey replacing the character's material.
    vision->ApplyEffect(1);
    Frames(1, 0);
    EXPECT_TRUE(Near(Centre(), {128, 128, 128, 255}, 4));
    // 2 "Glow": an additive pass over the red character.
    vision->ApplyEffect(2);
    Frames(1, 0);
    EXPECT_TRUE(Near(Centre(), {255, 26, 13, 255}, 4));
    vision->DisableEffect();
    Frames(1, 0);
    EXPECT_TRUE(Near(Centre(), {255, 0, 0, 255}, 4));
}

TEST_F(RoleVisionGlTest, WithoutTheTableAnEffectNumberChangesNothing) {
    testing_support::TempDir empty;
    Application::resourcesPath = empty.path().string();
    vision->ApplyEffect(1);
    Frames(1, 0);
    EXPECT_EQ(vision->currentEffect, RoleEffectConfig::EffectType::None);
    EXPECT_TRUE(Near(Centre(), {255, 0, 0, 255}, 4));
    // Once the table is there it is loaded and kept.
    Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
    auto* data = RoleEffectConfig::GetData(3);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->name, "Frozen");
    EXPECT_EQ(data->effectType, RoleEffectConfig::EffectType::Replace);
    ASSERT_TRUE(data->material);
    EXPECT_EQ(data->material->shader()->name(), "Prismwork/Role/Standard");
    Application::resourcesPath = empty.path().string();
    EXPECT_EQ(RoleEffectConfig::GetData(3), data);
    EXPECT_EQ(RoleEffectConfig::GetData(4), nullptr);
}

TEST_F(RoleVisionGlTest, TheTransparentTwinsBlendByAlpha) {
    for (const char* twin :
         {"Hidden/Prismwork/Transparent/Diffuse", "Hidden/Prismwork/Transparent/Transparent Cutout",
          "Hidden/Prismwork/Transparent/Illumin-Diffuse", "Hidden/Prismwork/Transparent/Illumin-AlphaTest"}) {
        auto pane = MakeObject("Pane", Mesh::CreateQuad(), twin, {0, 0, -1});
        pane->transform()->SetLocalScale({4, 4, 1});
        pane->sharedMaterial()->SetColor({1, 1, 1, 0.5f});
        Frames(1, 0);
        // Half white over the red character.
        EXPECT_TRUE(Near(Centre(), {255, 128, 128, 255}, 6)) << twin;
        pane->gameObject()->SetActive(false);
    }
}
