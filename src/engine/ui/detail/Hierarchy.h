#pragma once
// Walks over the objects below a UI object, for the components that tell everything beneath them
// about a change. Internal to engine/ui.

#include <functional>

namespace kestrel {
class GameObject;
class UIBehaviour;
}  // namespace kestrel

namespace kestrel::detail {

/// Calls `visit` on `root` and on every object below it, each parent before its children; `visit`
/// answers false to pass over what lies below the object it was given. A null root visits nothing.
void VisitHierarchy(GameObject* root, const std::function<bool(GameObject&)>& visit);

/// Calls `notice` on every active and enabled UI behaviour on `root` and below it, except `sender`.
/// Behaviours added by a notice on the same object wait for the next change.
void NotifyUiBehaviours(GameObject* root, const UIBehaviour* sender, void (UIBehaviour::*notice)());

}  // namespace kestrel::detail
