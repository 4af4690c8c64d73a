#pragma once
// Helpers for the web-request tests: frame spinning with a bounded deadline, a gate that holds a
// server handler until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/net/WebRequest.h"
#include "support/EngineFixture.h"

namespace net_test {

class NetTest : public testing_support::EngineTest {
protected:
    /// Runs frames until `done()` holds or `seconds` of real time pass; returns done().
    bool FramesUntil(const std::function<bool()>& done, double seconds = 20.0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine().Step(1.0 / 30.0);
            std::this_thread::yield();
        }
        return done();
    }
    bool FramesUntilDone(const kestrel::WebRequest& request, double seconds = 20.0) {
        return FramesUntil([&] { return request.isDone(); }, seconds);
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
