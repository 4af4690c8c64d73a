/*
 * Checks AnimationCurve against values worked out by hand: interpolation between keys, stepped
 * segments, wrapping outside the key range, and the upkeep of the key list. Evaluate relies on
 * keys that are sorted, with unique and usable times, so the last test checks that the
 * constructor, AddKey and MoveKey keep them that way.
 */
#include "engine/math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace kestrel;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
}

TEST(AnimationCurve, HermiteSegmentsUseTheKeysSlopes) {
    // Worked by hand: s = (t - t0) / dt, v = h00 v0 + h10 dt m0 + h01 v1 + h11 dt m1.
    AnimationCurve c({Keyframe{0, 0, 0, 2}, Keyframe{2, 4, -1, 0}});
    struct Case {
        float t, v;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 1.28125f}, {1.0f, 2.75f}, {2.0f, 4.0f}};
    for (const Case& k : cases)
        EXPECT_NEAR(c.Evaluate(k.t), k.v, 1e-5f) << "t=" << k.t;

    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);

    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_NEAR(line.Evaluate(0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(line.Evaluate(1.5f), 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(AnimationCurve::Constant(0, 5, 7).Evaluate(3), 7.0f);
}

TEST(AnimationCurve, InfiniteTangentHoldsTheValueUntilTheNextKey) {
    // An infinite slope on either side of a segment, with either sign, makes it a step. The step
    // ends exactly at the next key's time, where that key's value already applies.
    AnimationCurve out({Keyframe{0, 1, 0, kInf}, Keyframe{1, 3, 0, 0}, Keyframe{2, 5, 0, 0}});
    EXPECT_FLOAT_EQ(out.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(out.Evaluate(0.999f), 1.0f);
    EXPECT_FLOAT_EQ(out.Evaluate(1.0f), 3.0f);
    EXPECT_GT(out.Evaluate(1.5f), 3.0f);  // the next segment is smooth again
    AnimationCurve in({Keyframe{0, 1, 0, 0}, Keyframe{1, 3, -kInf, 0}});
    EXPECT_FLOAT_EQ(in.Evaluate(0.7f), 1.0f);
}

TEST(AnimationCurve, WrapModesBeforeAndAfterTheKeys) {
    // Value equals t - 1 over the key range [1, 3].
    struct Case {
        WrapMode mode;
        float t, v;
    } cases[] = {
        {WrapMode::ClampForever, -5.0f, 0.0f}, {WrapMode::ClampForever, 10.0f, 2.0f},
        {WrapMode::Once, -5.0f, 0.0f},         {WrapMode::Clamp, 10.0f, 2.0f},
        {WrapMode::Loop, 4.0f, 1.0f},          {WrapMode::Loop, -0.5f, 0.5f},
        {WrapMode::Loop, 5.5f, 0.5f},          {WrapMode::PingPong, 4.0f, 1.0f},
        {WrapMode::PingPong, 5.5f, 0.5f},      {WrapMode::PingPong, -0.5f, 1.5f},
        {WrapMode::PingPong, 0.5f, 0.5f},
    };
    // The range is 2 long. Loop at -0.5 is 1.5 before the start, which wraps to 0.5 into the
    // range; PingPong there runs backwards from the start and gives 1.5.
    for (const Case& k : cases) {
        AnimationCurve c = AnimationCurve::Linear(1, 0, 3, 2);
        c.preWrapMode = c.postWrapMode = k.mode;
        EXPECT_NEAR(c.Evaluate(k.t), k.v, 1e-5f) << "mode " << static_cast<int>(k.mode) << " t=" << k.t;
    }
    // Pre and post modes are independent.
    AnimationCurve c = AnimationCurve::Linear(1, 0, 3, 2);
    c.postWrapMode = WrapMode::Loop;
    EXPECT_FLOAT_EQ(c.Evaluate(-1.0f), 0.0f);
    EXPECT_NEAR(c.Evaluate(3.5f), 0.5f, 1e-5f);
    // Times that cannot be wrapped hold an end value instead of producing NaN.
    EXPECT_FLOAT_EQ(c.Evaluate(kInf), 2.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(AnimationCurve, EmptyAndSingleKeyCurves) {
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3), 0.0f);
    // A single key spans no time, so there is no length to wrap by; its value holds on both sides
    // even with Loop.
    AnimationCurve one({Keyframe{2, 9, 0, 0}});
    one.postWrapMode = WrapMode::Loop;
    EXPECT_FLOAT_EQ(one.Evaluate(-4), 9.0f);
    EXPECT_FLOAT_EQ(one.Evaluate(40), 9.0f);
}

TEST(AnimationCurve, KeysStaySortedAndUniqueInTime) {
    // Of two keys at the same time the first one given stays, so 10 wins over 99, and the key with
    // a NaN time is dropped.
    AnimationCurve c({Keyframe{2, 20}, Keyframe{0, 0}, Keyframe{1, 10}, Keyframe{1, 99},
                      Keyframe{std::numeric_limits<float>::quiet_NaN(), 5}});
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys()[1], (Keyframe{1, 10}));

    // AddKey returns the new key's index, or -1 if the time is taken or not finite.
    EXPECT_EQ(c.AddKey(1.0f, 3.0f), -1);
    EXPECT_EQ(c.AddKey(kInf, 3.0f), -1);
    EXPECT_EQ(c.AddKey(0.5f, 5.0f), 1);
    EXPECT_EQ(c.length(), 4);

    // Moving onto a taken time keeps the old time; moving elsewhere re-sorts.
    EXPECT_EQ(c.MoveKey(1, Keyframe{2, 7}), 1);
    EXPECT_EQ(c.keys()[1], (Keyframe{0.5f, 7}));
    // Leaving 0.5 for 3 puts the key behind those at 0, 1 and 2, so its index changes from 1 to 3.
    // Callers must go on with the returned index.
    EXPECT_EQ(c.MoveKey(1, Keyframe{3, 30}), 3);
    EXPECT_EQ(c.keys()[3], (Keyframe{3, 30}));

    c.RemoveKey(0);
    EXPECT_EQ(c.keys().front().time, 1.0f);
    EXPECT_THROW(c.RemoveKey(3), std::out_of_range);
    EXPECT_THROW(c.MoveKey(-1, Keyframe{}), std::out_of_range);
}
