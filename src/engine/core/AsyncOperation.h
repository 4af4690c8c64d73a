#pragma once
// Anything a routine can wait for that finishes on its own on a later frame: a web request, an
// asynchronous load. Thread: main.

#include <functional>
#include <memory>

namespace kestrel {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    /// 0..1; 1 when done.
    virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

/// An operation finished by calling Complete(); useful for engine facilities and tests.
class ManualOperation : public AsyncOperation {
public:
    bool isDone() const override { return done_; }
    float progress() const override { return done_ ? 1.0f : progress_; }
    void SetProgress(float p) { progress_ = p; }
    void Complete() { done_ = true; }

private:
    bool done_ = false;
    float progress_ = 0.0f;
};

}  // namespace kestrel
