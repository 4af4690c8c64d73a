#pragma once
// Where the bundle loaders do their work over frames. The script host owns both in the running client
// (its component runs the loading routines; its frame timers carry the one-frame deferrals) and sets
// the two hooks at start-up; until then a component on a surviving object "BundleHost" serves, with
// routines waiting one frame.
//
// Thread: main.

#include <functional>

#include "engine/core/Behaviour.h"

namespace ardenvale {

class BundleHost {
public:
    /// The behaviour that runs the multi-frame loading routines. Unset: the default component.
    static inline std::function<kestrel::Behaviour*()> RoutineOwner;
    /// Calls the function once on a later frame and returns a function that cancels that call.
    /// Unset: a one-frame routine on Owner().
    static inline std::function<std::function<void()>(std::function<void()>)> NextFrame;

    /// RoutineOwner(), or the default component (created on first use).
    static kestrel::Behaviour* Owner();
    /// NextFrame(fn), or the default one-frame routine.
    static std::function<void()> CallNextFrame(std::function<void()> fn);
};

}  // namespace ardenvale
