#pragma once
// Stepping frames until a condition holds, bounded in real time so that a failing test still ends.
//
//   ASSERT_TRUE(FramesUntil([&] { return request.isDone(); }));  // in an EngineTest
//   ASSERT_TRUE(FramesUntil([&] { return Launched(); }, 60s));   // a longer wait
//
// The result is a testing::AssertionResult: on a time-out its message says how many frames ran, of
// what length, over how much real time; the assertion around it shows the condition.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace testing_support {

/// How a wait steps frames.
struct FrameWait {
    /// Real time a wait may take unless the test says otherwise: ample for local servers and
    /// transfers on a loaded machine, short enough that a broken test does not hang the suite.
    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};

    double dt = 1.0 / 30.0;  // manual-clock seconds each frame advances
    std::chrono::milliseconds timeout = kDefaultTimeout;
    /// Real time given to other threads between frames; zero only yields. A pause keeps manual
    /// time from racing far ahead of transfers that run in real time.
    std::chrono::milliseconds pause{0};
};

/// Calls `frame(wait.dt)` until `done()` holds, or until `wait.timeout` of real time has passed and
/// done() still does not hold. done() is asked before the first frame, so a condition that already
/// holds runs no frame. Main thread.
[[nodiscard]] ::testing::AssertionResult StepUntil(const std::function<void(double dt)>& frame,
                                                   const std::function<bool()>& done,
                                                   const FrameWait& wait = {});

}  // namespace testing_support
