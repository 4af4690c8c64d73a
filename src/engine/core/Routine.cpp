/*
 * Turns each kind of co_await in a routine into a RoutineWait stored in the routine's shared
 * state. Waits for frames, times, predicates and operations carry a `ready` test; a wait for
 * another routine carries its handle instead. All draw their number from one counter, so they can
 * be ordered whatever their kind.
 */
#include "engine/core/Routine.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace kestrel {

namespace {

uint64_t nextSeq = 1;

RoutineWait MakeWait(RoutineWait::Phase phase, std::function<bool()> ready) {
    RoutineWait w;
    w.phase = phase;
    w.setFrame = Time::frameCount;
    w.seq = nextSeq++;
    w.ready = std::move(ready);
    return w;
}

}  // namespace

// Reading it uses up no number: if it returns 8, the waits made so far hold 1 to 7 and the next
// one gets 8.
uint64_t RoutineWaitSequence() {
    return nextSeq;
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        // The frame held so far is destroyed, and `o` is emptied so that two Routines never
        // destroy the same one.
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    // Null after Release() or a move, so only a frame still owned here is destroyed.
    if (h_) h_.destroy();
}

void Routine::ChildAwaiter::await_suspend(std::coroutine_handle<>) noexcept {
    RoutineWait w;
    w.phase = RoutineWait::Phase::Routine;
    w.setFrame = Time::frameCount;
    w.seq = nextSeq++;
    w.other = child;
    state->wait = std::move(w);
}

using WA = Routine::WaitAwaiter;

WA Routine::promise_type::await_transform(WaitForNextFrame) {
    return {state.get(), MakeWait(RoutineWait::Phase::Update, [] { return true; })};
}

WA Routine::promise_type::await_transform(WaitForEndOfFrame) {
    return {state.get(), MakeWait(RoutineWait::Phase::EndOfFrame, [] { return true; })};
}

WA Routine::promise_type::await_transform(WaitForSeconds w) {
    // With Time::time at 10 and 2 seconds asked, the wait passes at the first check where the time
    // is 12 or more.
    double until = Time::time + w.seconds;
    return {state.get(), MakeWait(RoutineWait::Phase::Update, [until] { return Time::time >= until; })};
}

WA Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
    auto clock = Engine::Get().clock();
    double until = clock->Now() + w.seconds;
    return {state.get(),
            MakeWait(RoutineWait::Phase::Update, [clock, until] { return clock->Now() >= until; })};
}

WA Routine::promise_type::await_transform(const WaitUntil& w) {
    return {state.get(), MakeWait(RoutineWait::Phase::Update, w.predicate)};
}

WA Routine::promise_type::await_transform(const WaitWhile& w) {
    return {state.get(), MakeWait(RoutineWait::Phase::Update, [p = w.predicate] { return !p(); })};
}

WA Routine::promise_type::await_transform(const AsyncOperation& op) {
    const AsyncOperation* p = &op;  // lives in the routine's frame or longer
    return {state.get(), MakeWait(RoutineWait::Phase::Update, [p] { return p->isDone(); })};
}

WA Routine::promise_type::await_transform(const std::shared_ptr<AsyncOperation>& op) {
    // The captured copy keeps the operation alive; a null one still suspends and passes at its
    // first check.
    return {state.get(), MakeWait(RoutineWait::Phase::Update, [op] { return !op || op->isDone(); })};
}

Routine::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    return {state.get(), Engine::Get().StartRoutine(std::move(child), state->owner)};
}

}  // namespace kestrel
