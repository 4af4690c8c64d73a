#pragma once
// A plain push button: a pointer click (left button) or a submit presses it, and a press raises
// onClick once when the button is active and interactable. A submit shows the pressed state on the
// target graphic and the button returns to its state on the next frame.
//
// One activation presses once: a click that no pointer press led to (sent by code rather than by
// the event system, which marks its clicks eligible) right after a submit in the same frame is taken
// as part of that submit. So a helper that sends a submit and then a click to "click" an object
// presses the button once, while two real activations in one frame still press twice.
// Thread: main.

#include <cstdint>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    /// Raised on every press.
    UIEvent<> onClick;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

protected:
    void Update() override;
    void OnObjectDestroy() override;

private:
    /// Raises onClick when active and interactable; returns whether it did.
    bool Press();

    int64_t submitFrame_ = -1;        // the frame of the last submit press
    bool returnFromPressed_ = false;  // the submit's pressed look ends on a later frame
};

}  // namespace kestrel
