/*
 * Alternates between asking a condition and running a frame, measuring the limit in real time
 * while frames advance by a fixed dt.
 */
#include "support/FrameWait.h"

#include <cstdio>
#include <thread>

namespace testing_support {

::testing::AssertionResult StepUntil(const std::function<void(double dt)>& frame,
                                     const std::function<bool()>& done, const FrameWait& wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + wait.timeout;
    long frames = 0;
    for (;;) {
        // Asked before the deadline is checked, so a condition met by the last frame still
        // succeeds, and a zero timeout still asks once.
        if (done()) return ::testing::AssertionSuccess() << "held after " << frames << " frames";
        // The limit is checked only between frames; a slow frame can overrun it.
        if (Clock::now() >= deadline) break;
        frame(wait.dt);
        ++frames;
        if (wait.pause.count() > 0)
            std::this_thread::sleep_for(wait.pause);
        else
            std::this_thread::yield();
    }
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    char text[160];
    std::snprintf(text, sizeof text,
                  "still false after %ld frames of %g s, %.1f s of real time (the limit is %g s)", frames,
                  wait.dt, waited, std::chrono::duration<double>(wait.timeout).count());
    return ::testing::AssertionFailure() << text;
}

}  // namespace testing_support
