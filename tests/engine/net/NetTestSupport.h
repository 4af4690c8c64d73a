#pragma once
// Helpers for the web-request tests: waiting for a request over frames, a gate that holds a
// server handler until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/net/WebRequest.h"
#include "support/EngineFixture.h"

namespace net_test {

class NetTest : public testing_support::EngineTest {
protected:
    /// Runs frames until `request` is done; see EngineTest::FramesUntil.
    [[nodiscard]] ::testing::AssertionResult FramesUntilDone(
        const kestrel::WebRequest& request,
        std::chrono::milliseconds timeout = testing_support::FrameWait::kDefaultTimeout) {
        return FramesUntil([&] { return request.isDone(); }, timeout);
    }
};

/// Holds server handlers in Wait() until Open() (or a safety limit, so a failing test still ends).
class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    /// Whether a handler has reached Wait().
    bool entered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    bool entered_ = false;
};

}  // namespace net_test
