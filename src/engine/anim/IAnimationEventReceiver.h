#pragma once
// How animation events reach code. When playback passes an event's time, the object that plays the
// clip delivers it to each of its live components, in component order:
//   - a component implementing IAnimationEventReceiver gets OnAnimationEvent with the whole event
//     (function name and the string, float and int arguments);
//   - a behaviour that registered a message handler under the event's function name
//     (Behaviour::RegisterMessage) gets it called with the string argument, as SendMessage would.
// An event nobody takes is reported once per function name and player as a logged warning. An
// exception from a receiver is logged and the remaining receivers and events still run.
// Thread: main, during the frame's animation step (after the per-frame updates).

#include "engine/anim/AnimationClip.h"

namespace kestrel {

class IAnimationEventReceiver {
public:
    virtual ~IAnimationEventReceiver() = default;
    virtual void OnAnimationEvent(const AnimationEvent& event) = 0;
};

}  // namespace kestrel
