/*
 * Checks that StepUntil steps frames until a condition holds or a time limit passes, and that the
 * engine fixture's FramesUntil does so with the engine's own clock. The first two tests use plain
 * counters instead of the engine, so the frames stepped and the seconds passed to them can be
 * compared directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/Time.h"
#include "support/EngineFixture.h"
#include "support/FrameWait.h"

using testing::HasSubstr;
using testing_support::FrameWait;
using testing_support::StepUntil;

namespace {

TEST(FrameWaitTest, StopsAtTheFrameWhereTheConditionHolds) {
    struct Case {
        const char* name;
        int holdsAfter;  // frames
    };
    // The zero case needs the condition tested before the first step: a step made first would
    // leave frames at 1, which never equals 0 again.
    for (const Case& c : {Case{"already holds: no frame", 0}, Case{"holds after five frames", 5}}) {
        SCOPED_TRACE(c.name);
        int frames = 0;
        double manual = 0;
        auto r = StepUntil(
            [&](double dt) {
                ++frames;
                manual += dt;
            },
            [&] { return frames == c.holdsAfter; }, {.dt = 0.25});
        EXPECT_TRUE(r) << r.message();
        EXPECT_EQ(frames, c.holdsAfter);
        EXPECT_DOUBLE_EQ(manual, 0.25 * c.holdsAfter);
    }
}

TEST(FrameWaitTest, ATimeOutFailsAndSaysHowLongItWaited) {
    int frames = 0;
    auto r = StepUntil(
        [&](double) { ++frames; }, [] { return false; },
        {.dt = 0.5, .timeout = std::chrono::milliseconds(50), .pause = std::chrono::milliseconds(1)});
    EXPECT_FALSE(r);
    EXPECT_GT(frames, 0);
    EXPECT_THAT(r.message(), HasSubstr("still false after " + std::to_string(frames) + " frames of 0.5 s"));
    EXPECT_THAT(r.message(), HasSubstr("the limit is 0.05 s"));
}

class EngineFramesUntilTest : public testing_support::EngineTest {};

TEST_F(EngineFramesUntilTest, StepsTheEngineWithTheFixturesFrameLength) {
    frameWait_.dt = 0.25;
    // Four frames of 0.25 s make the 1.0 s expected below, counted from a clock at zero.
    ASSERT_TRUE(FramesUntil([] { return kestrel::Time::frameCount == 4; }));
    EXPECT_DOUBLE_EQ(kestrel::Time::time, 1.0);
    EXPECT_FALSE(FramesUntil([] { return false; }, std::chrono::milliseconds(20)));
}

}  // namespace
