// The post-effect proxy on NullDevice: the quality tier's permissions, requests within them, the
// tidy-up that disables the whole stack, and the bulk switches.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/post/PostFixture.h"

using namespace kestrel;
using ardenvale::GraphicsSetup;
using ardenvale::PostEffect;
using ardenvale::PostEffectsQuality;
using ardenvale::ZqPostEffectProxy;
using Tier = ardenvale::PostEffectsQuality::Quality;

namespace {

class ProxyTest : public post_test::PostTest<render_test::NullTest> {
protected:
    /// A camera authored with every effect but saturation on.
    std::shared_ptr<PostEffect> AuthoredCamera(bool enabled = true) {
        return PostCamera([enabled](PostEffect& p) {
            p.SetSunShaftsEnabled(true);
            p.SetBloomEnabled(true);
            p.SetRadialBlurEnabled(true);
            p.SetLutEnabled(true);
            p.SetVignettingEnabled(true);
            p.SetEnabled(enabled);
        });
    }
    static ZqPostEffectProxy& ProxyOf(PostEffect& pe) { return *pe.GetComponent<ZqPostEffectProxy>(); }
    /// Draws of the post-processing shaders recorded since the last ClearCalls.
    int PostDraws() {
        int n = 0;
        for (auto& d : device().Draws())
            n += device().ProgramName(d.program).find("Image Effects") != std::string::npos;
        return n;
    }
    /// Sun shafts, bloom, radial blur, LUT, vignetting as a string of 0/1.
    static std::string Flags(const PostEffect& p) {
        std::string s;
        for (bool b : {p.SunShaftsEnabled(), p.BloomEnabled(), p.RadialBlurEnabled(), p.LutEnabled(),
                       p.VignettingEnabled()})
            s += b ? '1' : '0';
        return s;
    }
};

TEST_F(ProxyTest, TierPermitsOnlyItsEffectsAndBringsBackOnlyAuthoredOnes) {
    struct Case {
        Tier tier;
        bool view3D;
        const char* permitted;  // sun shafts, bloom, radial blur, LUT, vignetting
    };
    auto pe = AuthoredCamera();
    auto& proxy = ProxyOf(*pe);
    for (const Case& c : {Case{Tier::Low, true, "00000"}, Case{Tier::Medium, true, "00011"},
                          Case{Tier::High, true, "10111"}, Case{Tier::High, false, "00111"},
                          Case{Tier::Highest, false, "01111"}, Case{Tier::Highest, true, "11111"}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.tier)) + (c.view3D ? " 3D" : " flat"));
        PostEffectsQuality::SetQualityLevel(c.tier);
        GraphicsSetup::SetView3D(c.view3D);  // notifies the proxy, changed or not
        std::string permitted;
        for (bool b : {proxy.OptnSunShaftsEnabled(), proxy.OptnBloomEnabled(), proxy.OptnRadialBlurEnabled(),
                       proxy.OptnLutEnabled(), proxy.OptnVignettingEnabled()})
            permitted += b ? '1' : '0';
        EXPECT_EQ(permitted, c.permitted);
        EXPECT_EQ(Flags(*pe), c.permitted) << "the authored effects within the tier";
        EXPECT_EQ(pe->enabled(), std::string(c.permitted) != "00000");
        EXPECT_FALSE(proxy.OptnSaturationEnable()) << "never written by the tier";

        // A request never goes beyond the tier.
        proxy.SetBloomEnabled(true);
        proxy.SetSunShaftsEnabled(true);
        EXPECT_EQ(pe->BloomEnabled(), c.permitted[1] == '1');
        EXPECT_EQ(pe->SunShaftsEnabled(), c.permitted[0] == '1');
    }
}

TEST_F(ProxyTest, TheLastEffectOffDisablesTheStackAndNothingIsDrawn) {
    auto pe = PostCamera([](PostEffect& p) {
        p.SetVignettingEnabled(true);
        p.SetSaturationEnable(true);
    });
    auto& proxy = ProxyOf(*pe);
    device().ClearCalls();
    Frames(1);
    EXPECT_GT(PostDraws(), 0);

    proxy.SetVignettingEnabled(false);  // saturation alone does not keep the stack on
    EXPECT_FALSE(pe->enabled());
    EXPECT_FALSE(proxy.Enabled());
    EXPECT_TRUE(pe->SaturationEnable());
    device().ClearCalls();
    Frames(2);
    EXPECT_EQ(PostDraws(), 0) << "the camera renders without post-processing";

    proxy.SetLutEnabled(true);  // permitted at the starting tier: back on
    EXPECT_TRUE(pe->enabled());
    EXPECT_TRUE(pe->LutEnabled());
    device().ClearCalls();
    Frames(1);
    EXPECT_GT(PostDraws(), 0);
}

TEST_F(ProxyTest, DisableAndRevertAllEffects) {
    auto pe = AuthoredCamera();
    auto& proxy = ProxyOf(*pe);
    pe->SetSaturationEnable(true);
    proxy.DisableAllEffects();
    EXPECT_EQ(Flags(*pe), "00000");
    EXPECT_FALSE(pe->SaturationEnable());
    EXPECT_FALSE(pe->enabled());
    proxy.DisableAllEffects();  // disabled already: nothing

    PostEffectsQuality::SetQualityLevel(Tier::Medium);
    proxy.RevertAllEffects();
    EXPECT_TRUE(pe->enabled());
    EXPECT_EQ(Flags(*pe), "00011") << "authored and permitted";

    // A camera whose stack was disabled when the proxy came: revert disables and touches no flag.
    auto off = AuthoredCamera(false);
    auto& offProxy = ProxyOf(*off);
    EXPECT_FALSE(offProxy.rawEnabled());
    offProxy.SetEnabled(true);
    offProxy.RevertAllEffects();
    EXPECT_FALSE(off->enabled());
    EXPECT_EQ(Flags(*off), "00011");
    PostEffectsQuality::SetQualityLevel(Tier::Highest);
    EXPECT_FALSE(off->enabled()) << "raising the tier brings nothing back to a camera authored disabled";
}

TEST_F(ProxyTest, ParametersPassThroughAndAProxyAloneGoes) {
    auto pe = PostCamera();
    auto& proxy = ProxyOf(*pe);
    proxy.SetRadialBlurWidth(-1);
    proxy.SetRadialBlurRange(40);
    proxy.SetVignettingIntensity(2);
    EXPECT_EQ(pe->_radialBlurWidth, -1);
    EXPECT_EQ(pe->_radialBlurRange, 40);
    EXPECT_EQ(pe->_vignettingIntensity, 2);
    EXPECT_EQ(proxy.RadialBlurRange(), 40);

    auto lone = GameObject::Create("Lone")->AddComponent<ZqPostEffectProxy>();
    Frames(1);
    EXPECT_TRUE(lone->IsDestroyed()) << "no PostEffect beside it";
    PostEffectsQuality::SetQualityLevel(Tier::Low);  // its listener is gone with it
}

TEST_F(ProxyTest, DestroyedStackLeavesTheProxyHarmless) {
    auto pe = AuthoredCamera();
    auto proxy = pe->GetComponent<ZqPostEffectProxy>();
    Object::DestroyImmediate(pe);
    EXPECT_FALSE(proxy->postEffect());
    proxy->SetBloomEnabled(true);
    proxy->OnChangeQualityLevel();
    proxy->RevertAllEffects();
    EXPECT_FALSE(proxy->Enabled());
    EXPECT_FALSE(proxy->BloomEnabled());
}

}  // namespace
