#pragma once
// The input module of an event system: the part that reads the mouse, touches and keyboard
// (injected into the event system, EventSystem.h) and delivers them as UI events. It sits on the
// event system's object; the event system drives it once a frame in the input phase.
//
// An event system without a module delivers its input itself, exactly as a module would, so
// existing set-ups keep working. Adding a module makes the input depend on it: while the module is
// disabled the event system delivers no input (what is injected meanwhile is dropped) and the
// selected object still gets its update-selected call; disabling the module ends the presses,
// drags and hovers in progress (up, end-drag and exit are sent). Thread: main.

#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class EventSystem;

class StandaloneInputModule : public UIBehaviour {
public:
    /// The event system on the same object (null when there is none).
    EventSystem* eventSystem() const;
    /// Whether this module reads the input now: enabled, on an enabled event system that is current.
    bool IsActiveModule() const;
    /// Delivers the event system's queued input (the event system calls this).
    void Process();

protected:
    void OnDisable() override;
};

}  // namespace kestrel
