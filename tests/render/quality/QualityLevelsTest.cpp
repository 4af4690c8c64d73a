// The graphics levels: the script-facing numbering, the fan-out table, the shader keywords and the
// notifications of post-effect proxies, the vegetation set-up and water surfaces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/render/Shader.h"
#include "render/quality/GraphicsDetails.h"
#include "render/quality/GraphicsSetup.h"
#include "render/quality/PostEffectsQuality.h"
#include "render/quality/ShaderQuality.h"
#include "render/quality/VegetationQuality.h"
#include "render/quality/WaterQuality.h"

namespace ardenvale {
namespace {

using kestrel::Shader;

// Records every notification with the levels it could read at that moment.
struct RecordingProxy : IPostEffectsQualityListener {
    std::vector<std::pair<PostEffectsQuality::Quality, bool>> seen;
    void OnChangeQualityLevel() override {
        seen.emplace_back(PostEffectsQuality::QualityLevel(), GraphicsSetup::View3D());
    }
};

struct RecordingVegetation : IVegetationSetup {
    std::vector<VegetationQuality::Quality> seen;
    void SetQualityLevel(VegetationQuality::Quality level) override { seen.push_back(level); }
};

struct RecordingWater : IWaterObject {
    WaterQuality::Quality mode = WaterQuality::Quality::High;
    std::vector<std::string> calls;
    void SetWaterMode(WaterQuality::Quality m) override {
        mode = m;
        calls.push_back(m == WaterQuality::Quality::Low ? "mode Low" : "mode High");
    }
    void UpdateKeywords() override { calls.push_back("keywords"); }
};

std::string QualityKeywords() {
    std::string on;
    for (const char* k :
         {ShaderQuality::kLowKeyword, ShaderQuality::kMediumKeyword, ShaderQuality::kHighKeyword})
        if (Shader::IsKeywordEnabled(k)) on += std::string(on.empty() ? "" : " ") + k;
    return on;
}

class QualityLevelsTest : public ::testing::Test {
protected:
    void SetUp() override { GraphicsDetails::ResetForTests(); }
    void TearDown() override { GraphicsDetails::ResetForTests(); }
};

TEST_F(QualityLevelsTest, StartsAboveLowWithNothingApplied) {
    EXPECT_EQ(GraphicsSetup::QualityLevel(), 2);
    EXPECT_TRUE(GraphicsSetup::View3D());
    EXPECT_EQ(GraphicsDetails::QualityLevel(), GraphicsDetails::Quality::None);
    EXPECT_EQ(ShaderQuality::QualityLevel(), ShaderQuality::Quality::None);
    EXPECT_EQ(PostEffectsQuality::QualityLevel(), PostEffectsQuality::Quality::Highest);
    EXPECT_EQ(VegetationQuality::QualityLevel(), VegetationQuality::Quality::High);
    EXPECT_EQ(WaterQuality::QualityLevel(), WaterQuality::Quality::High);
    EXPECT_EQ(WaterQuality::WaterObjects(), nullptr);
    EXPECT_EQ(QualityKeywords(), "");
    EXPECT_EQ(GraphicsSetup::kMaxQualityLevelCount, 3);
}

TEST_F(QualityLevelsTest, WrittenNumbersAreOneAboveTheReadOnesAndClamped) {
    struct Case {
        int written;
        int read;
        GraphicsDetails::Quality details;
    };
    const Case cases[] = {
        {3, 2, GraphicsDetails::Quality::High},        {2, 1, GraphicsDetails::Quality::Medium},
        {1, 0, GraphicsDetails::Quality::Low},         {0, 0, GraphicsDetails::Quality::Low},
        {-5, 0, GraphicsDetails::Quality::Low},        {7, 2, GraphicsDetails::Quality::High},
        {INT32_MIN, 0, GraphicsDetails::Quality::Low}, {INT32_MAX, 2, GraphicsDetails::Quality::High},
    };
    for (const Case& c : cases) {
        GraphicsSetup::SetQualityLevel(c.written);
        EXPECT_EQ(GraphicsSetup::QualityLevel(), c.read) << "written " << c.written;
        EXPECT_EQ(GraphicsDetails::QualityLevel(), c.details) << "written " << c.written;
    }
    // Writing back what was read lowers the level by one.
    GraphicsSetup::SetQualityLevel(3);
    GraphicsSetup::SetQualityLevel(GraphicsSetup::QualityLevel());
    EXPECT_EQ(GraphicsSetup::QualityLevel(), 1);
}

TEST_F(QualityLevelsTest, EachLevelFansOutAsItsRowSays) {
    struct Row {
        GraphicsDetails::Quality level;
        ShaderQuality::Quality shader;
        PostEffectsQuality::Quality post;
        VegetationQuality::Quality vegetation;
        WaterQuality::Quality water;
        const char* keywords;
    };
    const Row rows[] = {
        {GraphicsDetails::Quality::Low, ShaderQuality::Quality::Low, PostEffectsQuality::Quality::Low,
         VegetationQuality::Quality::Low, WaterQuality::Quality::Low, "SHADER_QUALITY_LOW"},
        {GraphicsDetails::Quality::Medium, ShaderQuality::Quality::High, PostEffectsQuality::Quality::Medium,
         VegetationQuality::Quality::High, WaterQuality::Quality::High, "SHADER_QUALITY_HIGH"},
        {GraphicsDetails::Quality::High, ShaderQuality::Quality::High, PostEffectsQuality::Quality::Highest,
         VegetationQuality::Quality::High, WaterQuality::Quality::High, "SHADER_QUALITY_HIGH"},
        {GraphicsDetails::Quality::Low, ShaderQuality::Quality::Low, PostEffectsQuality::Quality::Low,
         VegetationQuality::Quality::Low, WaterQuality::Quality::Low, "SHADER_QUALITY_LOW"},
    };
    for (const Row& r : rows) {
        kestrel::QualitySettings::anisotropicFiltering = kestrel::AnisotropicFiltering::ForceEnable;
        GraphicsDetails::SetQualityLevel(r.level);
        const int level = static_cast<int>(r.level);
        EXPECT_EQ(ShaderQuality::QualityLevel(), r.shader) << level;
        EXPECT_EQ(PostEffectsQuality::QualityLevel(), r.post) << level;
        EXPECT_EQ(VegetationQuality::QualityLevel(), r.vegetation) << level;
        EXPECT_EQ(WaterQuality::QualityLevel(), r.water) << level;
        EXPECT_EQ(QualityKeywords(), r.keywords) << level;
        EXPECT_EQ(kestrel::QualitySettings::anisotropicFiltering, kestrel::AnisotropicFiltering::Disable)
            << level;
    }
    // None leaves everything below as it is, anisotropic filtering included.
    kestrel::QualitySettings::anisotropicFiltering = kestrel::AnisotropicFiltering::Enable;
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::None);
    EXPECT_EQ(ShaderQuality::QualityLevel(), ShaderQuality::Quality::Low);
    EXPECT_EQ(PostEffectsQuality::QualityLevel(), PostEffectsQuality::Quality::Low);
    EXPECT_EQ(QualityKeywords(), "SHADER_QUALITY_LOW");
    EXPECT_EQ(kestrel::QualitySettings::anisotropicFiltering, kestrel::AnisotropicFiltering::Enable);
}

TEST_F(QualityLevelsTest, ShaderKeywordsFollowEveryShaderLevelAndNoneKeepsThem) {
    Shader::EnableKeyword("UNRELATED");
    ShaderQuality::SetQualityLevel(ShaderQuality::Quality::Medium);
    EXPECT_EQ(QualityKeywords(), "SHADER_QUALITY_MEDIUM");
    ShaderQuality::SetQualityLevel(ShaderQuality::Quality::High);
    EXPECT_EQ(QualityKeywords(), "SHADER_QUALITY_HIGH");
    ShaderQuality::SetQualityLevel(ShaderQuality::Quality::None);
    EXPECT_EQ(QualityKeywords(), "SHADER_QUALITY_HIGH");
    EXPECT_TRUE(Shader::IsKeywordEnabled("UNRELATED"));

    // An unchanged level does not touch the keywords, even when someone else changed them.
    ShaderQuality::SetQualityLevel(ShaderQuality::Quality::Low);
    Shader::DisableKeyword(ShaderQuality::kLowKeyword);
    ShaderQuality::SetQualityLevel(ShaderQuality::Quality::Low);
    EXPECT_EQ(QualityKeywords(), "");
}

TEST_F(QualityLevelsTest, ListenersHearOnlyChangesAndTheirOwnLevel) {
    RecordingProxy proxy;
    RecordingVegetation vegetation;
    RecordingWater water;
    PostEffectsQuality::AddListener(&proxy);
    PostEffectsQuality::AddListener(&proxy);  // one subscription
    VegetationQuality::RegisterSetup(&vegetation);
    WaterQuality::RegisterWaterObject(&water);
    water.calls.clear();

    // The same level twice fans out once.
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::Low);
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::Low);
    ASSERT_EQ(proxy.seen.size(), 1u);
    EXPECT_EQ(proxy.seen[0].first, PostEffectsQuality::Quality::Low);
    EXPECT_EQ(vegetation.seen, std::vector{VegetationQuality::Quality::Low});
    EXPECT_EQ(water.calls, (std::vector<std::string>{"mode Low", "keywords"}));

    // Low to Medium raises everything; Medium to High only the post-effects.
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::Medium);
    proxy.seen.clear();
    vegetation.seen.clear();
    water.calls.clear();
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::High);
    ASSERT_EQ(proxy.seen.size(), 1u);
    EXPECT_EQ(proxy.seen[0].first, PostEffectsQuality::Quality::Highest);
    EXPECT_TRUE(vegetation.seen.empty());
    EXPECT_TRUE(water.calls.empty());

    // Unsubscribed and unregistered ones hear nothing more.
    PostEffectsQuality::RemoveListener(&proxy);
    VegetationQuality::UnregisterSetup(&vegetation);
    WaterQuality::UnregisterWaterObject(&water);
    GraphicsDetails::SetQualityLevel(GraphicsDetails::Quality::Low);
    EXPECT_EQ(proxy.seen.size(), 1u);
    EXPECT_TRUE(vegetation.seen.empty());
    EXPECT_TRUE(water.calls.empty());
    EXPECT_EQ(VegetationQuality::QualityLevel(), VegetationQuality::Quality::Low);  // stored regardless
}

TEST_F(QualityLevelsTest, EveryView3DWriteNotifiesTheProxies) {
    RecordingProxy proxy;
    PostEffectsQuality::AddListener(&proxy);
    GraphicsSetup::SetView3D(true);  // unchanged, still told
    GraphicsSetup::SetView3D(false);
    GraphicsSetup::SetView3D(false);
    ASSERT_EQ(proxy.seen.size(), 3u);
    EXPECT_TRUE(proxy.seen[0].second);
    EXPECT_FALSE(proxy.seen[1].second);
    EXPECT_FALSE(proxy.seen[2].second);
    EXPECT_FALSE(GraphicsSetup::View3D());
    PostEffectsQuality::RemoveListener(&proxy);
}

TEST_F(QualityLevelsTest, ListenersMayLeaveWhileTheyAreTold) {
    // The first proxy unsubscribes the second during the walk: the second is not called on a
    // subscription it no longer has.
    struct Leaver : IPostEffectsQualityListener {
        IPostEffectsQualityListener* other = nullptr;
        int calls = 0;
        void OnChangeQualityLevel() override {
            ++calls;
            PostEffectsQuality::RemoveListener(this);
            PostEffectsQuality::RemoveListener(other);
        }
    };
    Leaver first;
    RecordingProxy second;
    first.other = &second;
    PostEffectsQuality::AddListener(&first);
    PostEffectsQuality::AddListener(&second);
    PostEffectsQuality::SetQualityLevel(PostEffectsQuality::Quality::Medium);
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(second.seen.empty());

    // A water surface that unregisters another one during the change.
    struct Unregistering : RecordingWater {
        IWaterObject* other = nullptr;
        void UpdateKeywords() override {
            RecordingWater::UpdateKeywords();
            WaterQuality::UnregisterWaterObject(other);
        }
    };
    Unregistering a;
    RecordingWater b;
    a.other = &b;
    WaterQuality::RegisterWaterObject(&a);
    WaterQuality::RegisterWaterObject(&b);
    b.calls.clear();
    WaterQuality::SetQualityLevel(WaterQuality::Quality::Low);
    EXPECT_EQ(a.mode, WaterQuality::Quality::Low);
    EXPECT_TRUE(b.calls.empty());
    ASSERT_NE(WaterQuality::WaterObjects(), nullptr);
    EXPECT_EQ(WaterQuality::WaterObjects()->size(), 1u);
    WaterQuality::UnregisterWaterObject(&a);
}

TEST_F(QualityLevelsTest, WaterRegistrationAppliesTheCurrentLevel) {
    WaterQuality::UnregisterWaterObject(nullptr);  // before any registration: nothing
    EXPECT_EQ(WaterQuality::WaterObjects(), nullptr);

    GraphicsSetup::SetQualityLevel(1);  // Low
    RecordingWater water;
    WaterQuality::RegisterWaterObject(&water);
    EXPECT_EQ(water.mode, WaterQuality::Quality::Low);
    EXPECT_EQ(water.calls, (std::vector<std::string>{"mode Low", "keywords"}));
    WaterQuality::RegisterWaterObject(&water);  // already there: not added or applied again
    EXPECT_EQ(WaterQuality::WaterObjects()->size(), 1u);
    EXPECT_EQ(water.calls.size(), 2u);

    GraphicsSetup::SetQualityLevel(3);
    EXPECT_EQ(water.mode, WaterQuality::Quality::High);
    WaterQuality::UnregisterWaterObject(&water);
    EXPECT_TRUE(WaterQuality::WaterObjects()->empty());
}

TEST_F(QualityLevelsTest, ALaterVegetationSetupReplacesTheEarlierOne) {
    RecordingVegetation first, second;
    VegetationQuality::RegisterSetup(&first);
    VegetationQuality::RegisterSetup(&second);
    VegetationQuality::UnregisterSetup(&first);  // not the registered one: nothing
    EXPECT_EQ(VegetationQuality::Setup(), &second);
    VegetationQuality::SetQualityLevel(VegetationQuality::Quality::Low);
    EXPECT_TRUE(first.seen.empty());
    EXPECT_EQ(second.seen, std::vector{VegetationQuality::Quality::Low});
    VegetationQuality::UnregisterSetup(&second);
    EXPECT_EQ(VegetationQuality::Setup(), nullptr);
}

}  // namespace
}  // namespace ardenvale
