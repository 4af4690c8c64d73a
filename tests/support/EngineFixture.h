#pragma once
// Base fixture for tests that run frames: a manual clock, captured log lines, a clean engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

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
    /// Log lines of these types so far.
    std::vector<std::string> Logged(kestrel::LogType type) const;
    kestrel::Engine& engine() { return kestrel::Engine::Get(); }

    std::vector<LoggedLine> log_;
};

}  // namespace testing_support
