// The post-effect stack and its proxy as the game scripts use them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/post/PostFixture.h"
#include "render/post/RenderPostComponents.h"
#include "scripthost/bindings/Bindings.h"
#include "support/LuaTest.h"

using namespace kestrel;
using ardenvale::PostEffect;
using testing::HasSubstr;

namespace {

// Each test starts with one camera object, "Eye", whose PostEffect is reachable both as pe_ in C++
// and as the Lua global pe. A test can therefore write on one side and check on the other.
class PostScriptTest : public post_test::PostTest<render_test::NullTest>,
                       protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        PostTest::SetUp();
        // The component types and their bindings are registered before the script below looks them
        // up by name.
        ardenvale::RegisterRenderPostComponents();
        ardenvale::bindings::ExportAll(env.L());
        pe_ = PostCamera();
        pe_->gameObject()->SetName("Eye");
        // PostCamera adds only a PostEffect, yet the script finds a proxy beside it. Find goes by
        // name, so the object has to be called "Eye" before this runs.
        Run("eye = GameObject.Find('Eye') pe = eye:GetComponent('PostEffect') "
            "proxy = eye:GetComponent('ZqPostEffectProxy')");
    }
    std::shared_ptr<PostEffect> pe_;
};

TEST_F(PostScriptTest, FlagsParametersAndStaticsFromLua) {
    Frames(1);  // the composite material exists
    EXPECT_EQ(Text("return pe.TonemapEnabled"), "true");
    EXPECT_EQ(Text("pe.BloomEnabled = true pe.VignettingEnabled = true return pe.BloomEnabled"), "true");
    EXPECT_TRUE(pe_->material()->IsKeywordEnabled("BLOOM_ON"));
    EXPECT_TRUE(pe_->material()->IsKeywordEnabled("VIGN_ON"));
    EXPECT_TRUE(pe_->camera()->allowHDR);
    // These are plain fields, so the C++ checks below read the very values the script assigned,
    // including the enum and the object reference.
    Run("pe._bloomIntensity = 20 pe._radialBlurRange = 3 pe._sunColor = Color(1, 0, 0, 1) "
        "pe._sunShaftsScreenBlendMode = PostEffect.ScreenBlendMode.Add pe._sunTransform = eye");
    EXPECT_EQ(pe_->_bloomIntensity, 20);
    EXPECT_EQ(pe_->_radialBlurRange, 3);
    EXPECT_EQ(pe_->_sunColor, Color(1, 0, 0, 1));
    EXPECT_EQ(pe_->_sunShaftsScreenBlendMode, PostEffect::ScreenBlendMode::Add);
    EXPECT_EQ(pe_->_sunTransform, pe_->gameObjectRef());
    EXPECT_EQ(Text("return PostEffect.Exp2(3)"), "8.0");
    // The blend mode was assigned as a bare field above; EnableShaderKeywords brings the
    // material's keywords in line with it, here SS_ADD.
    EXPECT_EQ(Text("pe.SunShaftsEnabled = true pe:EnableShaderKeywords() return pe.SunShaftsEnabled"),
              "true");
    EXPECT_TRUE(pe_->material()->IsKeywordEnabled("SS_ADD"));
    EXPECT_EQ(Text("pe:Init() return pe.enabled"), "true");
    EXPECT_EQ(Text("return pe._lutTexture"), "nil") << "the private texture is not exported";
}

TEST_F(PostScriptTest, TheProxyFromLua) {
    EXPECT_EQ(Text("return proxy.Enabled and proxy.OptnBloomEnabled"), "true");
    // Level 1 withdraws the permission for bloom but leaves the one for the lookup, which the
    // requests below rely on.
    EXPECT_EQ(Text("PostEffectsQuality.QualityLevel = 1 return proxy.OptnBloomEnabled"), "false");
    EXPECT_EQ(Text("proxy.BloomEnabled = true return pe.BloomEnabled"), "false") << "not at this tier";
    // The tier never writes the saturation permission, so the script has to grant it before its
    // request can take effect.
    EXPECT_EQ(Text("proxy.LutEnabled = true proxy.OptnSaturationEnable = true proxy.SaturationEnable = true "
                   "return pe.LutEnabled and pe.SaturationEnable"),
              "true");
    EXPECT_EQ(Text("proxy.LutEnabled = false return proxy.Enabled"), "false")
        << "saturation alone is not enough";
    // Parameters go straight to the PostEffect, even while the stack is disabled as it is here.
    Run("proxy.RadialBlurWidth = 0.25 proxy.RadialBlurRange = 2 proxy.VignettingIntensity = 7");
    EXPECT_EQ(pe_->_radialBlurWidth, 0.25f);
    EXPECT_EQ(pe_->_radialBlurRange, 2);
    EXPECT_EQ(Text("return proxy.VignettingIntensity"), "7.0");
    // The camera was authored with none of the five effects: reverting leaves it off again.
    EXPECT_EQ(Text("proxy:RevertAllEffects() return proxy.Enabled"), "false");
    EXPECT_EQ(Text("proxy.Enabled = true proxy.VignettingEnabled = true proxy:DisableAllEffects() "
                   "return tostring(proxy.Enabled) .. tostring(pe.VignettingEnabled)"),
              "falsefalse");
    // The permission set by hand lasts only until the tier is applied again: level 1 is still in
    // force, so bloom goes back to false.
    EXPECT_EQ(
        Text("proxy.OptnBloomEnabled = true proxy:OnChangeQualityLevel() return proxy.OptnBloomEnabled"),
        "false")
        << "the tier writes the permission back";
    EXPECT_THAT(ErrorOf("proxy.BloomEnabled = 'yes'"), HasSubstr("boolean expected"));
}

}  // namespace
