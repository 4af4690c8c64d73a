// What the scripts see of post-effect control and screen transitions, through the binding layer.

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/RenderFixture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectsManager.h"
#include "render/post/RenderPostComponents.h"
#include "render/post/SceneDistort.h"
#include "render/post/SceneDistortRenderer.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/LuaTest.h"

using namespace kestrel;
using ardenvale::PostEffect;
using ardenvale::PostEffectsManager;
using ardenvale::SceneDistort;

// Runs small Lua chunks against the bound post-effect manager and scene transition, then checks
// the C++ components they changed. SetUp registers the components and exports the bindings before
// any script runs, and makes two cameras, of which only world carries the MainCamera tag that
// scripts reach through Camera.main. Chunks run in one Lua environment, so globals set by one are
// still there for the next.
class PostControlLuaTest : public render_test::NullTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        render_test::NullTest::SetUp();
        ardenvale::RegisterRenderPostComponents();
        Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
        GameObject::Create("TotalManager");
        ardenvale::bindings::ExportAll(env.L());
        world = MakeCamera();
        world->gameObject()->SetName("World");
        world->gameObject()->SetTag("MainCamera");
        ui = MakeCamera();
        ui->gameObject()->SetName("UICamera");
    }
    void TearDown() override {
        // The shader cache is static and would carry over into the next test, so it is emptied
        // while the base fixture is still up.
        ardenvale::ShaderCache::Clear();
        render_test::NullTest::TearDown();
    }

    std::shared_ptr<Camera> world, ui;
};

TEST_F(PostControlLuaTest, ScriptsDriveThePostEffectsManager) {
    // The world camera was authored with vignetting.
    auto go = world->gameObject();
    // The object stays inactive until vignetting is set, so the effect first becomes active with
    // it on; that is the state RevertAllPostEffects is expected to bring back below.
    go->SetActive(false);
    auto pe = go->AddComponent<PostEffect>();
    pe->SetVignettingEnabled(true);
    go->SetActive(true);

    // The globals cam and m are used by the later chunks; cam keeps pointing at world even after
    // the tags are swapped.
    Run("cam = Camera.main\n"
        "m = PostEffectsManager.Instance\n"
        "m:StartRadialBlur(cam, 0)\n"
        "m:SetDOFEnabled(true, cam, 10, 0.5, 2)");
    EXPECT_TRUE(pe->RadialBlurEnabled());
    EXPECT_EQ(Text("return PostEffectsManager.Instance == m"), "true");
    EXPECT_EQ(Text("return m:GetPostEffectProxy(cam) ~= nil"), "true");
    EXPECT_EQ(Text("return m:CreatePostEffectProxy(cam) == m:GetPostEffectProxy(cam)"), "true");
    EXPECT_EQ(Text("return m:GetPostEffectProxy(nil)"), "nil");

    Frames(1);
    EXPECT_EQ(pe->_radialBlurWidth, 0.5f) << "the frame's Update ran the fade";
    // The fade time is 0 and Update is called by hand, so the blur ends without another frame.
    Run("m:EndRadialBlur(0) m:Update()");
    EXPECT_FALSE(pe->RadialBlurEnabled());

    Run("m:SetVignettingEnabled(false, cam)");
    EXPECT_FALSE(pe->VignettingEnabled());
    Run("m:RevertAllPostEffects(cam)");
    EXPECT_TRUE(pe->VignettingEnabled());
    EXPECT_TRUE(pe->enabled());
    // Unlike switching off vignetting alone, this also disables the component itself.
    Run("m:DisableAllPostEffects(cam)");
    EXPECT_FALSE(pe->VignettingEnabled());
    EXPECT_FALSE(pe->enabled());

    // Another camera gets post-processing when vignetting is asked for.
    ui->gameObject()->SetTag("MainCamera");
    // With the tag moved, Camera.main gives ui, which has no PostEffect until the call below adds
    // one.
    world->gameObject()->SetTag("Untagged");
    Run("m:SetVignettingEnabled(true, Camera.main)");
    auto uiEffect = ui->gameObject()->GetComponent<PostEffect>();
    ASSERT_TRUE(uiEffect);
    EXPECT_TRUE(uiEffect->VignettingEnabled());
}

TEST_F(PostControlLuaTest, ScriptsStartAndEndTheSceneTransition) {
    // With nil for both cameras, the distort renderer is expected on ui.
    Run("SceneDistort.FadeIn(nil, nil)");
    auto d = SceneDistort::instance();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->state(), SceneDistort::FadeState::FadeIn);
    EXPECT_TRUE(ui->gameObject()->GetComponent<ardenvale::SceneDistortRenderer>());
    // No frame has run since FadeIn, so the fade is still under way and the request is held as a
    // delayed fade-out.
    Run("SceneDistort.FadeOut()");
    EXPECT_TRUE(d->delayFadeOut());

    Run("SceneDistort.FadeIn(Camera.main, Camera.main)");
    EXPECT_TRUE(world->gameObject()->GetComponent<ardenvale::SceneDistortRenderer>());
}
