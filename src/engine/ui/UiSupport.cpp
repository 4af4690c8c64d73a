// Small pieces shared by the UI: logging from event dispatch and listener lists, rectangle lookup,
// walks over the objects below a UI object.

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/detail/Hierarchy.h"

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

void VisitHierarchy(GameObject* root, const std::function<bool(GameObject&)>& visit) {
    if (!root || !visit(*root)) return;
    Transform* t = root->transform();
    for (int i = 0; i < t->childCount(); ++i)
        VisitHierarchy(t->GetChild(i)->gameObject(), visit);
}

void NotifyUiBehaviours(GameObject* root, const UIBehaviour* sender, void (UIBehaviour::*notice)()) {
    VisitHierarchy(root, [&](GameObject& go) {
        for (auto& c : std::vector<std::shared_ptr<Component>>(go.components()))
            if (auto* ui = dynamic_cast<UIBehaviour*>(c.get());
                ui && ui != sender && ui->isActiveAndEnabled())
                (ui->*notice)();
        return true;
    });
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
