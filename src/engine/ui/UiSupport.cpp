// Small pieces shared by the UI: logging from event dispatch and listener lists, rectangle lookup.

#include "engine/core/Log.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

namespace detail {

void LogHandlerException(const std::exception& e) {
    Debug::LogException(e);
}
void LogHandlerException() {
    // A catch-all handler has no exception object to describe, so a fixed text and the current
    // stack stand in for it.
    Debug::LogException("unknown exception in a UI event handler", Debug::StackText(1));
}
void LogListenerException(const std::exception& e) {
    Debug::LogException(e);
}
void LogListenerException() {
    Debug::LogException("unknown exception in a UI event listener", Debug::StackText(1));
}

// Behaviours must also be enabled; other components only need an active object, and one without an
// object gets nothing.
bool ShouldSendToComponent(const Component& c) {
    if (auto* b = dynamic_cast<const Behaviour*>(&c)) return b->isActiveAndEnabled();
    return c.gameObject() && c.gameObject()->activeInHierarchy();
}

}  // namespace detail

RectTransform* UIBehaviour::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

bool UIBehaviour::ReadingValues(const Serializer& s) const {
    return s.reading() && !destroying_;
}

void UIBehaviour::OnObjectDestroy() {
    // Set before the base call, so that a Serialize() run during the base's destruction already
    // finds ReadingValues() false and leaves values alone.
    destroying_ = true;
    Behaviour::OnObjectDestroy();
}

}  // namespace kestrel
