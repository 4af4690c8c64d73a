/*
 * Checks how samples opened and closed by name are summed up over a frame. Calls to BeginSample
 * and EndSample nest, and engine().Step ends the frame, which publishes the sums through LastFrame
 * and Find and starts new ones. Samples recorded before a Step are therefore visible only after
 * it, and only until the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Profiler.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

class ProfilerTest : public testing_support::EngineTest {};

TEST_F(ProfilerTest, NestedSamplesAreSummedPerNameForTheLastFrame) {
    for (int i = 0; i < 3; ++i) {
        Profiler::BeginSample("AI");
        Profiler::BeginSample("Path");
        Profiler::EndSample();
        Profiler::EndSample();
    }
    Profiler::BeginSample("Path");  // also seen at the outer level: its least depth is kept
    Profiler::EndSample();
    EXPECT_TRUE(Profiler::LastFrame().empty());  // nothing is published before the frame ends
    engine().Step(0.02);

    const auto& last = Profiler::LastFrame();
    // Seven samples were taken under two names, so there are two entries, the first one opened
    // coming first.
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].name, "AI");
    EXPECT_EQ(last[0].calls, 3);
    EXPECT_EQ(last[0].depth, 0);
    const auto* path = Profiler::Find("Path");
    ASSERT_NE(path, nullptr);
    // Three nested calls and the one at the outer level are summed under the same name.
    EXPECT_EQ(path->calls, 4);
    EXPECT_EQ(path->depth, 0);
    // Inclusive time holds the nested sample's; self time leaves it out.
    EXPECT_GE(last[0].totalMs, last[0].selfMs);
    EXPECT_GE(last[0].selfMs, 0.0);
    EXPECT_GE(last[0].totalMs + 1e-9, path->totalMs - path->selfMs);

    // The next frame replaces the sums.
    Profiler::BeginSample("Render");
    Profiler::EndSample();
    engine().Step(0.02);
    EXPECT_EQ(Profiler::Find("AI"), nullptr);
    ASSERT_NE(Profiler::Find("Render"), nullptr);
    EXPECT_EQ(Profiler::Find("Render")->calls, 1);
}

TEST_F(ProfilerTest, UnbalancedSamplesAreReportedAndDoNotLeakIntoTheNextFrame) {
    Profiler::EndSample();  // nothing open
    Profiler::BeginSample("Outer");
    Profiler::BeginSample("Inner");
    EXPECT_EQ(Profiler::openSamples(), 2);
    // The end of the frame closes both open samples and still counts one call for each.
    engine().Step(0.02);
    EXPECT_EQ(Profiler::openSamples(), 0);
    ASSERT_NE(Profiler::Find("Outer"), nullptr);
    EXPECT_EQ(Profiler::Find("Outer")->calls, 1);
    EXPECT_EQ(Profiler::Find("Inner")->calls, 1);
    // One warning comes from the stray EndSample. The two samples left open share the other, which
    // names them from the outside in.
    EXPECT_THAT(Logged(LogType::Warning),
                testing::ElementsAre(testing::HasSubstr("without a matching BeginSample"),
                                     testing::HasSubstr("closed: Outer, Inner")));
}

TEST_F(ProfilerTest, DisabledRecordsNothing) {
    // Switched off before the pair, so neither its begin nor its end is recorded.
    Profiler::enabled = false;
    Profiler::BeginSample("Hidden");
    Profiler::EndSample();  // no warning either: both are off
    engine().Step(0.02);
    EXPECT_TRUE(Profiler::LastFrame().empty());
    EXPECT_TRUE(Logged(LogType::Warning).empty());
}

}  // namespace
