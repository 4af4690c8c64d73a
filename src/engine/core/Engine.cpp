/*
 * Drives the frame loop: it advances time, runs hooks and behaviour callbacks in a fixed order,
 * resumes routines, and then carries out queued destruction and scene loads. Behaviours are held
 * weakly in a slot list, while routines are held strongly until they finish and are dropped at the
 * end of a frame. User code may change these lists while they are being walked, so the loops that
 * call it work on copies. Step is the entry point for a frame, and StartRoutine may run code at
 * any time between or within frames.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <utility>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/core/Scene.h"

namespace kestrel {

namespace detail {
void ResetScenes();
void ProcessPendingSceneLoad();
}  // namespace detail

namespace {
constexpr int kMaxFixedStepsPerFrame = 10;

template <class F>
void Guarded(F&& f) {
    Debug::Guarded(std::forward<F>(f), "an engine callback");
}
}  // namespace

Engine& Engine::Get() {
    static Engine* engine = new Engine();  // never destroyed: objects may outlive static teardown
    return *engine;
}

Engine::Engine() : clock_(std::make_shared<ManualClock>()) {}

void Engine::Reset() {
    Engine& e = Get();
    // Stopping a routine resumes those waiting for it, and they may start more, so the loop walks
    // a copy. Hooks are not cleared by a reset.
    for (auto& r : std::vector<Coroutine>(e.routines_))
        e.StopRoutine(r);
    e.routines_.clear();
    detail::ResetScenes();
    e.destroyQueue_.clear();
    e.behaviours_.clear();
    e.clock_ = std::make_shared<ManualClock>();
    e.lastNow_ = 0.0;
    e.fixedAccumulator_ = 0.0;
    e.inFrame_ = false;
    Profiler::Reset();
    Time::time = Time::unscaledTime = Time::realtimeSinceStartup = Time::timeSinceLevelLoad = 0.0;
    Time::deltaTime = Time::unscaledDeltaTime = 0.0f;
    Time::timeScale = 1.0f;
    Time::fixedDeltaTime = 0.02f;
    Time::frameCount = 0;
    Time::inFixedTimeStep = false;
}

void Engine::SetClock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
    // Without this the next frame would count the gap between the two clocks as elapsed time; a
    // new clock already reading 500 would give a delta of about 500 seconds.
    lastNow_ = clock_->Now();
}

ManualClock* Engine::manualClock() const {
    return dynamic_cast<ManualClock*>(clock_.get());
}

int Engine::AddHook(FramePhase phase, std::function<void()> hook) {
    hooks_.push_back({nextHookId_, phase, std::move(hook)});
    return nextHookId_++;
}

void Engine::RemoveHook(int id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.id == id; }),
                 hooks_.end());
}

void Engine::RunPhase(FramePhase phase) {
    // The functions are copied so a hook can add or remove hooks. One added during the phase first
    // runs the next time that phase comes, and one removed during it still runs this once.
    std::vector<std::function<void()>> fns;
    for (auto& h : hooks_)
        if (h.phase == phase) fns.push_back(h.fn);
    for (auto& f : fns)
        Guarded(f);
}

void Engine::RegisterBehaviour(const std::shared_ptr<Behaviour>& b) {
    b->engineSlot_ = behaviours_.size();
    behaviours_.push_back(b);
}

void Engine::UnregisterBehaviour(Behaviour* b) {
    // Each behaviour knows its slot, so a scene of thousands tears down in linear time. A slot left
    // over from before a Reset is checked against the entry before it is cleared.
    const size_t slot = b->engineSlot_;
    b->engineSlot_ = Behaviour::kNoSlot;
    // kNoSlot is the largest size_t, so this test also covers a behaviour that was never
    // registered or is already unregistered.
    if (slot >= behaviours_.size()) return;
    if (auto s = behaviours_[slot].lock(); s.get() == b) behaviours_[slot].reset();
    // A destructor call: the weak reference has already expired and is pruned at the end of a frame.
}

void Engine::PruneBehaviours() {
    // Slots before the first gone entry stay as they are; most frames nothing went.
    size_t kept = 0;
    while (kept < behaviours_.size() && !behaviours_[kept].expired())
        ++kept;
    for (size_t i = kept; i < behaviours_.size(); ++i) {
        auto b = behaviours_[i].lock();
        if (!b) continue;
        // Survivors move down in order and learn their new place. For A, gone, C, kept starts at
        // 1, C moves from slot 2 to slot 1, and the list shrinks to 2.
        b->engineSlot_ = kept;
        if (kept != i) behaviours_[kept] = std::move(behaviours_[i]);  // a weak_ptr moved onto itself empties
        ++kept;
    }
    behaviours_.resize(kept);
}

template <class F>
void Engine::ForEachBehaviour(F&& f) {
    // Strong references keep each behaviour alive through the pass, even if a callback drops its
    // object. Behaviours registered meanwhile wait for the next pass.
    std::vector<std::shared_ptr<Behaviour>> snapshot;
    snapshot.reserve(behaviours_.size());
    for (auto& w : behaviours_)
        if (auto b = w.lock()) snapshot.push_back(std::move(b));
    for (auto& b : snapshot) {
        // An earlier callback in this same pass may have destroyed it.
        if (b->IsDestroyed()) continue;
        Guarded([&] { f(*b); });
    }
}

void Engine::Step(double dt) {
    // With any other clock dt has no effect and the frame uses the time that clock reports.
    if (auto* m = manualClock()) m->Advance(dt);
    Step();
}

void Engine::Step() {
    inFrame_ = true;
    // 1. time
    double now = clock_->Now();
    // A clock that went backwards counts as no time passed.
    double delta = std::max(0.0, now - lastNow_);
    lastNow_ = now;
    ++Time::frameCount;
    Time::unscaledDeltaTime = static_cast<float>(delta);
    Time::unscaledTime += delta;
    // The cap applies before scaling, so a long stall cannot produce one huge step. With a maximum
    // of 0.1 and a scale of 0.5, a 2 second stall advances game time by 0.05, while unscaledTime
    // gets the full 2.
    double scaled = std::min(delta, static_cast<double>(Time::maximumDeltaTime)) * Time::timeScale;
    Time::deltaTime = static_cast<float>(scaled);
    Time::time += scaled;
    Time::timeSinceLevelLoad += scaled;
    Time::realtimeSinceStartup = now;
    Debug::DeliverQueued();
    RunPhase(FramePhase::FrameStart);
    // 2. input
    RunPhase(FramePhase::Input);
    // 3. fixed steps
    fixedAccumulator_ += scaled;
    int steps = 0;
    if (Time::fixedDeltaTime > 0) {
        float frameDelta = Time::deltaTime;
        // The remainder carries over to later frames: 0.05 accumulated at a step of 0.02 runs two
        // steps and leaves about 0.01. The small tolerance keeps rounding from delaying a step
        // that is just due.
        while (fixedAccumulator_ + 1e-7 >= Time::fixedDeltaTime) {
            fixedAccumulator_ -= Time::fixedDeltaTime;
            // Time is still subtracted for steps beyond the tenth, so the loop ends with the
            // backlog gone.
            if (++steps > kMaxFixedStepsPerFrame) continue;  // drop the backlog rather than spiral
            Time::inFixedTimeStep = true;
            Time::deltaTime = Time::fixedDeltaTime;
            ForEachBehaviour([](Behaviour& b) {
                if (b.isActiveAndEnabled()) b.FixedUpdate();
            });
            RunPhase(FramePhase::FixedStep);
            Time::inFixedTimeStep = false;
            Time::deltaTime = frameDelta;
        }
    }
    // 4. start, update
    ForEachBehaviour([](Behaviour& b) {
        if (!b.started_ && b.isActiveAndEnabled()) {
            // Set before the call, so Start is not repeated next frame if it throws.
            b.started_ = true;
            b.Start();
        }
    });
    ForEachBehaviour([](Behaviour& b) {
        // Starting runs as its own pass, so a behaviour's Start comes before the first Update of
        // the others started this frame. One added during that pass is not started yet and is
        // skipped until the next frame.
        if (b.started_ && b.isActiveAndEnabled()) b.Update();
    });
    // 5. routines
    RunPhase(FramePhase::BeforeRoutines);
    ResumeRoutines(RoutineWait::Phase::Update);
    // 6. late update
    ForEachBehaviour([](Behaviour& b) {
        if (b.started_ && b.isActiveAndEnabled()) b.LateUpdate();
    });
    RunPhase(FramePhase::Late);
    // 7. rendering, immediate-mode GUI
    RunPhase(FramePhase::Render);
    ForEachBehaviour([](Behaviour& b) {
        if (b.started_ && b.isActiveAndEnabled()) b.OnGUI();
    });
    // 8. end of frame
    ResumeRoutines(RoutineWait::Phase::EndOfFrame);
    RunPhase(FramePhase::EndOfFrame);
    // 9. destruction, scene loads
    ProcessDestroyQueue();
    detail::ProcessPendingSceneLoad();
    PruneBehaviours();
    // Finished routines stay listed until here.
    std::erase_if(routines_, [](const Coroutine& r) { return r->done; });
    Profiler::EndFrame();
    inFrame_ = false;
    RunPhase(FramePhase::AfterFrame);
}

void Engine::SetApplicationPaused(bool paused) {
    ForEachBehaviour([&](Behaviour& b) {
        if (b.isActiveAndEnabled()) b.OnApplicationPause(paused);
    });
}

void Engine::SetApplicationFocus(bool focused) {
    ForEachBehaviour([&](Behaviour& b) {
        if (b.isActiveAndEnabled()) b.OnApplicationFocus(focused);
    });
}

void Engine::Shutdown() {
    ForEachBehaviour([](Behaviour& b) {
        // The enabled switch is not consulted, so disabled behaviours on active objects hear about
        // quitting too.
        if (b.gameObject() && b.gameObject()->activeInHierarchy()) b.OnApplicationQuit();
    });
    for (auto& r : std::vector<Coroutine>(routines_))
        StopRoutine(r);
    routines_.clear();
    detail::ResetScenes();
}

void Engine::QueueDestroy(const std::shared_ptr<Object>& obj, double atTime) {
    destroyQueue_.push_back({obj, atTime});
}

void Engine::DestroyNow(const std::shared_ptr<Object>& obj) {
    if (IsNull(obj)) return;
    if (auto go = std::dynamic_pointer_cast<GameObject>(obj)) {
        go->OnObjectDestroy();
        return;
    }
    if (std::dynamic_pointer_cast<Transform>(obj)) {
        Debug::LogError("Destroying the transform of " + obj->name() + " is not allowed; destroy the object");
        return;
    }
    if (auto b = std::dynamic_pointer_cast<Behaviour>(obj)) {
        if (b->live_) {
            // Cleared before OnDisable so that a Deactivate reached from the callback does not
            // call it a second time.
            b->live_ = false;
            Guarded([&] { b->OnDisable(); });
        }
        // A behaviour that never woke, because its object was never active, gets no OnDestroy.
        if (b->awoken_) Guarded([&] { b->OnDestroy(); });
    }
    // Comes last because it detaches the component from its object, which the callbacks above may
    // still use.
    obj->OnObjectDestroy();
}

void Engine::ProcessDestroyQueue() {
    if (destroyQueue_.empty()) return;
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (auto& p : destroyQueue_)
        (p.atTime <= Time::time ? due : later).push_back(p);
    // The queue is replaced before anything is destroyed, so objects queued by OnDestroy land in
    // the new list and wait for the next processing.
    destroyQueue_ = std::move(later);
    for (auto& p : due)
        if (auto o = p.obj.lock()) DestroyNow(o);
}

Coroutine Engine::StartRoutine(Routine routine, Behaviour* owner) {
    auto h = routine.Release();
    if (!h) return nullptr;
    Coroutine state = h.promise().state;
    state->handle = h;
    state->owner = owner;
    if (owner) state->ownerLife = owner->weak_from_this();
    // Listed before it first runs, so that StopRoutinesOf can find it if its own first stretch of
    // code destroys the owner.
    routines_.push_back(state);
    Resume(state);
    return state;
}

void Engine::Resume(const Coroutine& r) {
    if (r->done || r->running) return;
    // The weak reference is tested first; the raw owner pointer may be dangling once it has
    // expired.
    if (r->owner && (r->ownerLife.expired() || r->owner->IsDestroyed())) {
        Finish(r);
        return;
    }
    // Cleared before resuming, because the routine records its next wait while it runs.
    r->wait = {};
    r->running = true;
    r->handle.resume();
    r->running = false;
    if (r->handle.done() || r->stopRequested) Finish(r);
}

void Engine::Finish(const Coroutine& r) {
    if (r->done) return;
    // Marked before logging and before waking others, so that a nested call for the same routine
    // returns at the check above.
    r->done = true;
    if (r->error) {
        try {
            std::rethrow_exception(r->error);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogException("unknown exception in a routine", {});
        }
        r->error = nullptr;
    }
    // A coroutine frame must not be destroyed while it is executing, hence the running test.
    if (!r->running && r->handle) {
        r->handle.destroy();
        r->handle = {};
    }
    r->owner = nullptr;
    // Routines waiting for this one continue at once.
    for (auto& other : std::vector<Coroutine>(routines_))
        if (!other->done && other->wait.phase == RoutineWait::Phase::Routine && other->wait.other == r)
            Resume(other);
}

void Engine::ResumeRoutines(RoutineWait::Phase phase) {
    uint64_t passStart = RoutineWaitSequence();
    for (auto& r : std::vector<Coroutine>(routines_)) {
        // Waits numbered at or after the start of the pass are left alone: with passStart at 40, a
        // wait numbered 39 is considered and one numbered 40 is not.
        if (r->done || r->running || r->wait.phase != phase || r->wait.seq >= passStart) continue;
        // An Update wait set in frame 7 is first considered in frame 8.
        if (phase == RoutineWait::Phase::Update && r->wait.setFrame >= Time::frameCount) continue;
        bool ready = false;
        // A wait without a predicate is ready at once; if the predicate throws, ready stays false.
        Guarded([&] { ready = !r->wait.ready || r->wait.ready(); });
        if (ready) Resume(r);
    }
}

void Engine::StopRoutine(const Coroutine& r) {
    if (!r || r->done) return;
    if (r->running) {
        r->stopRequested = true;  // the frame is on the stack; Resume finishes it on the way out
        return;
    }
    Finish(r);
}

void Engine::StopRoutinesOf(Behaviour* owner) {
    for (auto& r : std::vector<Coroutine>(routines_))
        if (r->owner == owner) StopRoutine(r);
}

}  // namespace kestrel
