/*
 * Resets the engine and the log around each test and copies every log line received into log_,
 * which Logged filters by type. Frames steps a fixed number of frames, while FramesUntil hands
 * WaitFrame to StepUntil.
 */
#include "support/EngineFixture.h"

namespace testing_support {

void EngineTest::SetUp() {
    kestrel::Engine::Reset();
    kestrel::Debug::Reset();
    kestrel::Debug::MarkMainThread();
    kestrel::Debug::SetConsole(false);
    // The callback captures this, so it must not outlive the fixture.
    kestrel::Debug::AddReceiver([this](const std::string& m, const std::string& s, kestrel::LogType t) {
        log_.push_back({m, s, t});
    });
}

void EngineTest::TearDown() {
    kestrel::Engine::Reset();
    kestrel::Debug::Reset();
}

void EngineTest::Frames(int n, double dt) {
    for (int i = 0; i < n; ++i)
        engine().Step(dt);
}

::testing::AssertionResult EngineTest::FramesUntil(const std::function<bool()>& done) {
    return StepUntil([this](double dt) { WaitFrame(dt); }, done, frameWait_);
}

::testing::AssertionResult EngineTest::FramesUntil(const std::function<bool()>& done,
                                                   std::chrono::milliseconds timeout) {
    // Changes a copy, so the other timeout applies to this wait alone and dt and pause stay.
    FrameWait wait = frameWait_;
    wait.timeout = timeout;
    return StepUntil([this](double dt) { WaitFrame(dt); }, done, wait);
}

std::vector<std::string> EngineTest::Logged(kestrel::LogType type) const {
    std::vector<std::string> out;
    for (auto& l : log_)
        if (l.type == type) out.push_back(l.message);
    return out;
}

}  // namespace testing_support
