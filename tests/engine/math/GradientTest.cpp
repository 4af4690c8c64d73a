/*
 * Checks how a gradient combines separate colour and alpha key lists into one colour at a given
 * time, in blend and in fixed mode. Tests set keys, evaluate at chosen times and compare channel
 * by channel within 1e-5. Rejected key lists must throw and leave the earlier keys in force.
 */
#include "engine/math/Gradient.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace kestrel;

namespace {
void ExpectColor(Color got, Color want) {
    EXPECT_NEAR(got.r, want.r, 1e-5f);
    EXPECT_NEAR(got.g, want.g, 1e-5f);
    EXPECT_NEAR(got.b, want.b, 1e-5f);
    EXPECT_NEAR(got.a, want.a, 1e-5f);
}
}  // namespace

TEST(Gradient, DefaultIsOpaqueWhite) {
    Gradient g;
    ExpectColor(g.Evaluate(0.3f), Color::white());
    EXPECT_EQ(g.colorKeys().size(), 2u);
}

TEST(Gradient, BlendAndFixedReadColourAndAlphaKeysSeparately) {
    Gradient g;
    // Given out of order: the keys are sorted.
    g.SetKeys({{Color(0, 0, 1), 1.0f}, {Color(1, 0, 0, 0.2f), 0.0f}}, {{1.0f, 0.2f}, {0.0f, 0.6f}});
    // Alpha runs from 1 at 0.2 to 0 at 0.6, so blending at 0.25 gives 1 - 0.05 / 0.4 = 0.875. The
    // 0.2 alpha inside the red colour key is ignored. Fixed mode takes the next key at or after t.
    struct Case {
        float t;
        Color blend, fixed;
    } cases[] = {
        {-1.0f, Color(1, 0, 0, 1), Color(1, 0, 0, 1)},  // clamped to 0, before the first alpha key
        {0.25f, Color(0.75f, 0, 0.25f, 0.875f), Color(0, 0, 1, 0)},
        {0.5f, Color(0.5f, 0, 0.5f, 0.25f), Color(0, 0, 1, 0)},
        {0.8f, Color(0.2f, 0, 0.8f, 0), Color(0, 0, 1, 0)},  // after the last alpha key
        {2.0f, Color(0, 0, 1, 0), Color(0, 0, 1, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        g.mode = GradientMode::Blend;
        ExpectColor(g.Evaluate(k.t), k.blend);
        g.mode = GradientMode::Fixed;
        ExpectColor(g.Evaluate(k.t), k.fixed);
    }
    g.mode = GradientMode::Fixed;
    ExpectColor(g.Evaluate(0.1f), Color(0, 0, 1, 1));  // the next alpha key is 1 at 0.2
    // With no alpha keys the result is opaque. A key exactly at t counts as reached, so 0.0 gives
    // red.
    g.SetKeys({{Color(1, 0, 0), 0.0f}, {Color(0, 1, 0), 0.5f}}, {});
    ExpectColor(g.Evaluate(0.0f), Color(1, 0, 0, 1));
    ExpectColor(g.Evaluate(0.3f), Color(0, 1, 0, 1));
}

TEST(Gradient, KeyLimitsAreEnforcedAndKeepTheOldKeys) {
    Gradient g;
    std::vector<GradientColorKey> eight(8, GradientColorKey{Color::red(), 0.5f});
    EXPECT_NO_THROW(g.SetKeys(eight, std::vector<GradientAlphaKey>(8)));
    ExpectColor(g.Evaluate(0.1f), Color::red());

    // Blue, so that a rejected list that still got stored would show against the red keys.
    std::vector<GradientColorKey> nine(9, GradientColorKey{Color::blue(), 0.5f});
    EXPECT_THROW(g.SetKeys(nine, {}), std::invalid_argument);
    EXPECT_THROW(g.SetKeys({}, std::vector<GradientAlphaKey>(9)), std::invalid_argument);
    EXPECT_THROW(g.SetKeys({{Color::blue(), std::numeric_limits<float>::quiet_NaN()}}, {}),
                 std::invalid_argument);
    EXPECT_EQ(g.colorKeys().size(), 8u);
    ExpectColor(g.Evaluate(0.1f), Color::red());
}
