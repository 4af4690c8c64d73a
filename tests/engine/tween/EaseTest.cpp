/*
 * Checks EvaluateEase, which maps a time from 0 to 1 to a progress value, against a table of
 * reference points, at its exact ends and outside its range. Further tests cover the optional
 * shape parameters of the Back and Elastic curves, and the numbers and names of the Ease values.
 * Progress may leave the range 0 to 1 between the ends, as the Back and Elastic rows show.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/Ease.h"

using kestrel::Ease;
using kestrel::EvaluateEase;

namespace {

// One row of expected progress at times 0.25, 0.5 and 0.8. The points lie in both halves, so an
// InOut curve has each of its branches checked.
struct EaseCase {
    Ease ease;
    float at025, at05, at08;
};

// Reference values from the textbook formulas, evaluated in double precision.
const EaseCase kCases[] = {
    {Ease::InSine, 0.07612047f, 0.2928932f, 0.690983f},
    {Ease::OutSine, 0.3826834f, 0.7071068f, 0.9510565f},
    {Ease::InOutSine, 0.1464466f, 0.5f, 0.9045085f},
    {Ease::InQuad, 0.0625f, 0.25f, 0.64f},
    {Ease::OutQuad, 0.4375f, 0.75f, 0.96f},
    {Ease::InOutQuad, 0.125f, 0.5f, 0.92f},
    {Ease::InCubic, 0.015625f, 0.125f, 0.512f},
    {Ease::OutCubic, 0.578125f, 0.875f, 0.992f},
    {Ease::InOutCubic, 0.0625f, 0.5f, 0.968f},
    {Ease::InQuart, 0.00390625f, 0.0625f, 0.4096f},
    {Ease::OutQuart, 0.6835938f, 0.9375f, 0.9984f},
    {Ease::InOutQuart, 0.03125f, 0.5f, 0.9872f},
    {Ease::InQuint, 0.0009765625f, 0.03125f, 0.32768f},
    {Ease::OutQuint, 0.7626953f, 0.96875f, 0.99968f},
    {Ease::InOutQuint, 0.015625f, 0.5f, 0.99488f},
    {Ease::InExpo, 0.005524272f, 0.03125f, 0.25f},
    {Ease::OutExpo, 0.8232233f, 0.96875f, 0.9960938f},
    {Ease::InOutExpo, 0.015625f, 0.5f, 0.9921875f},
    {Ease::InCirc, 0.03175416f, 0.1339746f, 0.4f},
    {Ease::OutCirc, 0.6614378f, 0.8660254f, 0.9797959f},
    {Ease::InOutCirc, 0.0669873f, 0.5f, 0.9582576f},
    {Ease::InElastic, -0.005524272f, -0.015625f, -0.125f},
    {Ease::OutElastic, 0.9116117f, 1.015625f, 1.001953f},
    {Ease::InOutElastic, 0.01196944f, 0.5f, 1.003906f},
    {Ease::InBack, -0.06413656f, -0.0876975f, 0.2941978f},
    {Ease::OutBack, 0.8174097f, 1.087697f, 1.046451f},
    {Ease::InOutBack, -0.09968184f, 0.5f, 1.092556f},
    {Ease::InBounce, 0.02734375f, 0.234375f, 0.6975f},
    {Ease::OutBounce, 0.4726562f, 0.765625f, 0.94f},
    {Ease::InOutBounce, 0.1171875f, 0.5f, 0.88625f},
};

TEST(EaseTest, MatchesReferenceCurvesAtKnownPoints) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(kestrel::EaseName(c.ease));
        // The table is rounded to about seven digits, hence the tolerance. OutQuad at 0.25 is 1 -
        // 0.75 * 0.75 = 0.4375; InOutCubic at 0.8 is 1 - 4 * 0.2^3 = 0.968.
        EXPECT_NEAR(EvaluateEase(c.ease, 0.25f), c.at025, 2e-5f);
        EXPECT_NEAR(EvaluateEase(c.ease, 0.5f), c.at05, 2e-5f);
        EXPECT_NEAR(EvaluateEase(c.ease, 0.8f), c.at08, 2e-5f);
    }
}

// Exact equality matters at the ends because some formulas miss them: the plain InExpo formula
// 2^(10(t - 1)) gives about 0.001 at t = 0.
TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOneExactlyAndClampsTime) {
    // Walks the ids by number up to InOutBounce; a value added after it needs a new bound here.
    for (int id = 0; id <= static_cast<int>(Ease::InOutBounce); ++id) {
        Ease e = static_cast<Ease>(id);
        SCOPED_TRACE(kestrel::EaseName(e));
        EXPECT_EQ(EvaluateEase(e, 0.0f), 0.0f);
        EXPECT_EQ(EvaluateEase(e, 1.0f), 1.0f);
        EXPECT_EQ(EvaluateEase(e, -0.5f), 0.0f);
        EXPECT_EQ(EvaluateEase(e, 2.0f), 1.0f);
        // NaN fails every ordered comparison, so a plain range clamp could let it through; it must
        // count as time 0.
        EXPECT_EQ(EvaluateEase(e, std::nanf("")), 0.0f);
    }
    EXPECT_EQ(EvaluateEase(Ease::Linear, 0.3f), 0.3f);
    EXPECT_EQ(EvaluateEase(Ease::Unset, 0.3f), 0.3f);
}

// The third argument is the overshoot for Back and the amplitude for Elastic, the fourth the
// Elastic period. InBack is t^2 * ((s + 1) * t - s): at t = 0.5, s = 0 gives 0.125 and s = 3 gives
// -0.25.
TEST(EaseTest, OvershootAmplitudeAndPeriodChangeTheCurves) {
    // No overshoot: InBack becomes a plain cubic.
    EXPECT_NEAR(EvaluateEase(Ease::InBack, 0.5f, 0.0f), 0.125f, 1e-6f);
    // A larger overshoot dips further below zero.
    EXPECT_LT(EvaluateEase(Ease::InBack, 0.5f, 3.0f), EvaluateEase(Ease::InBack, 0.5f));
    // Amplitudes below 1 count as 1; a larger one swings further.
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::OutElastic, 0.3f, 0.5f), EvaluateEase(Ease::OutElastic, 0.3f, 1.0f));
    // Without this check, the equality above would also pass if the amplitude were ignored.
    EXPECT_NE(EvaluateEase(Ease::OutElastic, 0.3f, 2.0f), EvaluateEase(Ease::OutElastic, 0.3f, 1.0f));
    // The period: 0 means the default 0.3.
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::InElastic, 0.7f, -1.0f, 0.0f),
                    EvaluateEase(Ease::InElastic, 0.7f, 1.0f, 0.3f));
    // Likewise shows that the period has an effect at all.
    EXPECT_NE(EvaluateEase(Ease::InElastic, 0.7f, 1.0f, 0.6f),
              EvaluateEase(Ease::InElastic, 0.7f, 1.0f, 0.3f));
}

// Fixes the numeric ids, since inserting a value in the middle would shift those after it. Id 0
// counts as valid too, and an unknown id gets an empty name rather than a null pointer.
TEST(EaseTest, IdsAreStableAndNamed) {
    EXPECT_EQ(static_cast<int>(Ease::Linear), 1);
    EXPECT_EQ(static_cast<int>(Ease::OutQuad), 6);
    EXPECT_EQ(static_cast<int>(Ease::InOutBounce), 31);
    EXPECT_TRUE(kestrel::IsValidEase(0));
    EXPECT_TRUE(kestrel::IsValidEase(31));
    EXPECT_FALSE(kestrel::IsValidEase(32));
    EXPECT_FALSE(kestrel::IsValidEase(-1));
    EXPECT_STREQ(kestrel::EaseName(Ease::InOutElastic), "InOutElastic");
    EXPECT_STREQ(kestrel::EaseName(static_cast<Ease>(99)), "");
}

}  // namespace
