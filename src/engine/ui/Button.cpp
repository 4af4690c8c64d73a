/*
 * Routes clicks and submits into Press, which decides whether onClick fires. submitFrame_ links
 * the handlers: it lets a click recognise a submit from the same frame and tells Update when the
 * pressed look may end.
 */
#include "engine/ui/Button.h"

#include "engine/core/Time.h"
#include "engine/ui/EventData.h"

namespace kestrel {

bool Button::Press() {
    if (!IsActive() || !IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    if (!eventData.eligibleForClick && submitFrame_ == Time::frameCount) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    if (!Press()) return;
    submitFrame_ = Time::frameCount;
    if (IsDestroyed() || !IsActive()) return;  // a listener may have destroyed or hidden it
    DoStateTransition(SelectionState::Pressed, true);
    returnFromPressed_ = true;
}

void Button::Update() {
    // A submit in frame N keeps its look through N; the first Update after that ends it.
    if (!returnFromPressed_ || submitFrame_ == Time::frameCount) return;
    returnFromPressed_ = false;
    DoStateTransition(currentSelectionState(), false);
}

void Button::OnObjectDestroy() {
    onClick.RemoveAllListeners();
    Selectable::OnObjectDestroy();
}

}  // namespace kestrel
