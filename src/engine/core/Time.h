#pragma once
// Frame time, driven by the engine from an injectable clock.

#include <cstdint>
#include <memory>

namespace kestrel {

/// A source of real time in seconds since an arbitrary origin.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
};

class SteadyClock final : public Clock {
public:
    SteadyClock();
    double Now() const override;

private:
    int64_t origin_;
};

/// Time that moves only when told to. Tests step frames with it, so no test sleeps.
class ManualClock final : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double seconds) { now_ = seconds; }

private:
    double now_ = 0.0;
};

/// Values of the current frame. Read anywhere on the main thread; written by the engine.
struct Time {
    static inline double time = 0.0;  // scaled time since start-up at frame start
    static inline double unscaledTime = 0.0;
    static inline double realtimeSinceStartup = 0.0;  // live reading of the clock
    static inline float deltaTime = 0.0f;             // scaled
    static inline float unscaledDeltaTime = 0.0f;
    static inline float timeScale = 1.0f;
    static inline float fixedDeltaTime = 0.02f;
    static inline float maximumDeltaTime = 1.0f / 3.0f;
    static inline int64_t frameCount = 0;
    static inline double timeSinceLevelLoad = 0.0;
    static inline bool inFixedTimeStep = false;
};

}  // namespace kestrel
