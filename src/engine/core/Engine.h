#pragma once
// The player loop. One frame (Step) runs, in order:
//   1. time advances from the clock; messages logged by other threads are delivered;
//   2. input hooks (the UI event system);
//   3. fixed steps: FixedUpdate and the physics hooks, as many as the elapsed time asks for;
//   4. Start for behaviours new since the last frame, then Update;
//   5. routine hooks (web requests are polled here), then routines waiting for a frame, a time or
//      a finished operation;
//   6. LateUpdate, then late hooks;
//   7. render hooks (cameras, canvases), then OnGUI;
//   8. routines waiting for the end of the frame;
//   9. objects destroyed during the frame are destroyed, then a pending scene load runs; the
//      profiler publishes the frame's samples.
// Thread: main only.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace kestrel {

class Behaviour;
class Object;

enum class FramePhase {
    FrameStart,      // after time advanced
    Input,           // step 2
    FixedStep,       // step 3, once per fixed step after FixedUpdate
    BeforeRoutines,  // step 5, before routines resume
    Late,            // step 6, after LateUpdate
    Render,          // step 7, before OnGUI
    EndOfFrame,      // step 8, after end-of-frame routines
    AfterFrame,      // after step 9
};

class Engine {
public:
    static Engine& Get();
    /// Destroys every object and routine, resets time, scenes and the clock (a new ManualClock).
    /// Hooks stay: they are registrations of engine facilities for the whole process.
    static void Reset();

    void SetClock(std::shared_ptr<Clock> clock);
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    /// The clock when it is a ManualClock (the default until SetClock), else null.
    ManualClock* manualClock() const;

    /// One frame with the delta read from the clock.
    void Step();
    /// Advances the manual clock by `dt` seconds, then runs one frame.
    void Step(double dt);
    bool inFrame() const { return inFrame_; }

    int AddHook(FramePhase phase, std::function<void()> hook);
    void RemoveHook(int id);

    void SetApplicationPaused(bool paused);
    void SetApplicationFocus(bool focused);
    /// OnApplicationQuit for every behaviour, then everything is destroyed.
    void Shutdown();

    // Used by the object model.
    void RegisterBehaviour(const std::shared_ptr<Behaviour>& b);
    void UnregisterBehaviour(Behaviour* b);
    void QueueDestroy(const std::shared_ptr<Object>& obj, double atTime);
    void DestroyNow(const std::shared_ptr<Object>& obj);
    Coroutine StartRoutine(Routine routine, Behaviour* owner);
    void StopRoutine(const Coroutine& routine);
    void StopRoutinesOf(Behaviour* owner);
    size_t routineCount() const { return routines_.size(); }

private:
    Engine();
    void RunPhase(FramePhase phase);
    void ResumeRoutines(RoutineWait::Phase phase);
    void Resume(const Coroutine& r);
    void Finish(const Coroutine& r);
    void ProcessDestroyQueue();
    template <class F>
    void ForEachBehaviour(F&& f);
    void PruneBehaviours();  // drops expired entries and renumbers the slots

    std::shared_ptr<Clock> clock_;
    double lastNow_ = 0.0;
    double fixedAccumulator_ = 0.0;
    bool inFrame_ = false;
    bool firstFrame_ = true;
    int nextHookId_ = 1;
    struct Hook {
        int id;
        FramePhase phase;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks_;
    std::vector<std::weak_ptr<Behaviour>> behaviours_;  // in registration order; each knows its slot
    std::vector<Coroutine> routines_;
    struct PendingDestroy {
        std::weak_ptr<Object> obj;
        double atTime;
    };
    std::vector<PendingDestroy> destroyQueue_;
};

}  // namespace kestrel
