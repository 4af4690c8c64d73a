#pragma once
// Base fixture for tests that run frames: a manual clock, captured log lines, a clean engine.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "support/FrameWait.h"

namespace testing_support {

struct LoggedLine {
    std::string message;
    std::string stack;
    kestrel::LogType type;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /// Runs `n` frames of `dt` seconds each.
    void Frames(int n, double dt = 1.0 / 30.0);
    /// Runs frames (WaitFrame) as `frameWait_` says until `done()` holds or the wait's real time
    /// passes (by default FrameWait::kDefaultTimeout; the second form waits up to `timeout` instead).
    /// Assert the result: on a time-out it says how long it waited.
    [[nodiscard]] ::testing::AssertionResult FramesUntil(const std::function<bool()>& done);
    [[nodiscard]] ::testing::AssertionResult FramesUntil(const std::function<bool()>& done,
                                                         std::chrono::milliseconds timeout);
    /// One frame of FramesUntil: the engine's step. A fixture that runs more each frame overrides it.
    virtual void WaitFrame(double dt) { engine().Step(dt); }
    /// Log lines of these types so far.
    std::vector<std::string> Logged(kestrel::LogType type) const;
    kestrel::Engine& engine() { return kestrel::Engine::Get(); }

    std::vector<LoggedLine> log_;
    FrameWait frameWait_;  // how FramesUntil waits unless told otherwise; a fixture may change it
};

}  // namespace testing_support
