#pragma once
// Resumable routines as C++20 coroutines, started on a behaviour and resumed by the engine on the
// main thread. Inside a routine:
//
//   co_await WaitForNextFrame{};          // next frame, after the per-frame updates
//   co_await WaitForSeconds{2.0f};        // scaled time
//   co_await WaitForSecondsRealtime{2.0f};
//   co_await WaitForEndOfFrame{};         // after rendering of this frame
//   WaitUntil ready{[&] { return done; }};
//   co_await ready;                       // a named predicate (see WaitUntil)
//   co_await request;                     // any AsyncOperation (web request, asynchronous load)
//   co_await OtherRoutine();              // runs it on the same behaviour and waits for its end
//   co_await coroutine;                   // waits for a routine started elsewhere
//
// A wait set during frame N is first checked in frame N+1 (end-of-frame waits: frame N). A routine
// that finishes resumes the routines waiting for it at once. An exception leaving a routine ends it
// and is logged as an exception. A routine stops when its behaviour's object is destroyed.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/AsyncOperation.h"

namespace kestrel {

class Behaviour;
struct RoutineState;
/// Handle of a started routine: await it, stop it, ask whether it ended.
using Coroutine = std::shared_ptr<RoutineState>;

struct RoutineWait {
    enum class Phase { None, Update, EndOfFrame, Routine };
    Phase phase = Phase::None;
    int64_t setFrame = 0;         // frame count when the wait began
    uint64_t seq = 0;             // order of waits; a resume pass only takes waits older than itself
    std::function<bool()> ready;  // Update / EndOfFrame phases
    Coroutine other;              // Routine phase
};

struct RoutineState {
    std::coroutine_handle<> handle;
    RoutineWait wait;
    Behaviour* owner = nullptr;  // non-owning; cleared when the owner goes
    std::weak_ptr<void> ownerLife;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
    std::exception_ptr error;
    bool isDone() const { return done; }
};

/// The sequence number the next wait will get.
uint64_t RoutineWaitSequence();

struct WaitForNextFrame {};
struct WaitForEndOfFrame {};
struct WaitForSeconds {
    float seconds;
};
struct WaitForSecondsRealtime {
    float seconds;
};
// Await a named WaitUntil / WaitWhile, not a temporary: GCC 12 destroys a temporary of a class
// type with a non-trivial destructor in a co_await expression twice, which corrupts what the
// predicate captured (a shared_ptr, a string...). Awaiting a temporary does not compile.
//   WaitUntil loaded{[weak] { return weak.expired() || weak.lock()->ready; }};
//   co_await loaded;
struct WaitUntil {
    std::function<bool()> predicate;
};
struct WaitWhile {
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct WaitAwaiter {
        RoutineState* state;
        RoutineWait wait;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) noexcept { state->wait = std::move(wait); }
        void await_resume() const noexcept {}
    };
    struct ChildAwaiter {
        RoutineState* state;
        Coroutine child;
        bool await_ready() const noexcept { return !child || child->done; }
        void await_suspend(std::coroutine_handle<>) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { state->error = std::current_exception(); }

        WaitAwaiter await_transform(WaitForNextFrame);
        WaitAwaiter await_transform(WaitForEndOfFrame);
        WaitAwaiter await_transform(WaitForSeconds w);
        WaitAwaiter await_transform(WaitForSecondsRealtime w);
        WaitAwaiter await_transform(const WaitUntil& w);
        WaitAwaiter await_transform(const WaitWhile& w);
        WaitAwaiter await_transform(WaitUntil&&) = delete;  // see WaitUntil
        WaitAwaiter await_transform(WaitWhile&&) = delete;
        WaitAwaiter await_transform(const AsyncOperation& op);
        WaitAwaiter await_transform(const std::shared_ptr<AsyncOperation>& op);
        template <class T>
        requires std::is_base_of_v<AsyncOperation, T> WaitAwaiter
        await_transform(const std::shared_ptr<T>& op) {
            return await_transform(std::static_pointer_cast<AsyncOperation>(op));
        }
        ChildAwaiter await_transform(Coroutine other) { return {state.get(), std::move(other)}; }
        ChildAwaiter await_transform(Routine&& child);
    };

    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    /// Gives up ownership of the coroutine frame (the scheduler takes it).
    Handle Release() {
        auto h = h_;
        h_ = {};
        return h;
    }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

}  // namespace kestrel
