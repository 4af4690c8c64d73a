/*
 * Keeps flags for pointer, press and selection, reduces them to one state in
 * currentSelectionState(), and shows it on the target graphic through DoStateTransition. Pointer
 * and selection events fade to the new state, while setters, enabling and canvas group changes
 * apply it at once. OnEnable and OnDisable maintain a shared registry of weak pointers;
 * FindSelectable scores its entries to find a neighbour, and OnMove hands the selection to that
 * neighbour.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

namespace {

// Weak pointers keep the list from extending a control's life. As a function-local static it is
// built on first use, whatever the initialization order of other statics.
std::vector<std::weak_ptr<Selectable>>& Registry() {
    static std::vector<std::weak_ptr<Selectable>> list;
    return list;
}

// Dividing by the larger component stretches the direction until it touches the border of the
// rectangle. For a 100x40 rectangle centred on the origin, (0.6, 0.8) becomes (0.75, 1) and the
// point is (37.5, 20). A zero direction skips the division and gives the centre.
Vector3 PointOnRectEdge(const RectTransform* rt, Vector2 dir) {
    if (!rt) return Vector3::zero();
    if (dir.x != 0 || dir.y != 0) dir = dir / std::max(std::fabs(dir.x), std::fabs(dir.y));
    Rect r = rt->rect();
    Vector2 p = r.center() + Vector2::Scale(r.size(), dir * 0.5f);
    return {p.x, p.y, 0};
}

// The neighbour of `from` in one direction: the explicit one, or the best one along its own
// `localDirection` when its mode navigates on that axis.
std::shared_ptr<Selectable> Neighbour(const Selectable& from,
                                      std::shared_ptr<Selectable> Navigation::*explicitOne,
                                      Navigation::Mode axis, Vector3 localDirection) {
    const Navigation& nav = from.navigation();
    // The stored neighbour is final: a null one ends the lookup here and does not fall back to a
    // search.
    if (nav.mode == Navigation::Mode::Explicit) return nav.*explicitOne;
    if (nav.mode == axis || nav.mode == Navigation::Mode::Automatic)
        return from.FindSelectable(from.transform()->rotation() * localDirection);
    return nullptr;
}

}  // namespace

Selectable::Selectable() = default;
Selectable::~Selectable() = default;

void Selectable::SetInteractable(bool on) {
    if (!detail::Change(interactable_, on)) return;
    // Turning the switch off gives up the selection, so the event system does not keep a control
    // that cannot be operated.
    if (!on) {
        if (auto* es = EventSystem::current();
            es && gameObject() && es->currentSelectedGameObject().get() == gameObject())
            es->SetSelectedGameObject(nullptr);
    }
    if (IsActive()) EvaluateAndTransitionToSelectionState();
}

bool Selectable::IsInteractable() const {
    // Without a transform there are no canvas groups to ask, and the control's own switch decides.
    return interactable_ && (!transform() || CanvasGroup::AllowsInteraction(transform()));
}

void Selectable::SetTransition(Transition t) {
    detail::CheckEnum("Selectable.transition", t, Transition::None, Transition::SpriteSwap);
    transition_ = t;
    if (IsActive()) DoStateTransition(currentSelectionState(), true);
}

void Selectable::SetColors(const ColorBlock& c) {
    colors_ = c;
    if (IsActive()) DoStateTransition(currentSelectionState(), true);
}

void Selectable::SetSpriteState(const SpriteState& s) {
    spriteState_ = s;
    if (IsActive()) DoStateTransition(currentSelectionState(), true);
}

void Selectable::SetTargetGraphic(std::shared_ptr<Graphic> g) {
    targetGraphic_ = std::move(g);
    if (IsActive()) DoStateTransition(currentSelectionState(), true);
}

// The order of the tests is the priority. A selected control under the pointer shows Selected, not
// Highlighted, and a press wins over both. The press counts here even after the pointer has left,
// unlike in IsPressed().
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (isPointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// Hands out owning pointers in a separate list, so the caller's loop is unaffected when a control
// is enabled, disabled or released meanwhile.
std::vector<std::shared_ptr<Selectable>> Selectable::allSelectables() {
    std::vector<std::shared_ptr<Selectable>> out;
    auto& list = Registry();
    std::erase_if(list, [](const std::weak_ptr<Selectable>& w) { return w.expired(); });
    for (auto& w : list)
        if (auto s = w.lock(); s && s->isActiveAndEnabled()) out.push_back(s);
    return out;
}

std::shared_ptr<Selectable> Selectable::FindSelectable(Vector3 direction) const {
    Transform* t = transform();
    if (!t) return nullptr;
    Vector3 dir = direction.normalized();
    // PointOnRectEdge works in the rectangle's own axes, so the world direction is first turned
    // into local space.
    Vector3 localDir = Quaternion::Inverse(t->rotation()) * dir;
    Vector3 from =
        t->TransformPoint(PointOnRectEdge(dynamic_cast<RectTransform*>(t), {localDir.x, localDir.y}));
    float best = -std::numeric_limits<float>::infinity();
    std::shared_ptr<Selectable> found;
    for (auto& s : allSelectables()) {
        if (s.get() == this || !s->IsInteractable() || s->navigation_.mode == Navigation::Mode::None)
            continue;
        auto* rt = s->rectTransform();
        Vector3 center = rt ? Vector3(rt->rect().center().x, rt->rect().center().y, 0) : Vector3::zero();
        Vector3 to = s->transform()->TransformPoint(center) - from;
        float dot = Vector3::Dot(dir, to);
        // Drops candidates behind or exactly beside the starting point. It also drops one lying on
        // that point, which would make the division below 0/0.
        if (dot <= 0) continue;
        // Favour what lies straight ahead and close: the projection over the squared distance.
        float score = dot / to.sqrMagnitude();
        // The strict comparison lets the control enabled first win a tie.
        if (score > best) {
            best = score;
            found = s;
        }
    }
    return found;
}

std::shared_ptr<Selectable> Selectable::FindSelectableOnLeft() const {
    // In Vertical mode this yields null, and OnMove then leaves the selection where it is. The up
    // and down lookups do the same in Horizontal mode.
    return Neighbour(*this, &Navigation::selectOnLeft, Navigation::Mode::Horizontal, Vector3::left());
}

std::shared_ptr<Selectable> Selectable::FindSelectableOnRight() const {
    return Neighbour(*this, &Navigation::selectOnRight, Navigation::Mode::Horizontal, Vector3::right());
}

std::shared_ptr<Selectable> Selectable::FindSelectableOnUp() const {
    return Neighbour(*this, &Navigation::selectOnUp, Navigation::Mode::Vertical, Vector3::up());
}

std::shared_ptr<Selectable> Selectable::FindSelectableOnDown() const {
    return Neighbour(*this, &Navigation::selectOnDown, Navigation::Mode::Vertical, Vector3::down());
}

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // Does nothing while the event system is already changing its selection, so a call from within
    // a selection handler does not start a nested change.
    if (!es || es->alreadySelecting() || !gameObject()) return;
    es->SetSelectedGameObject(gameObject()->ref());
}

void Selectable::Navigate(AxisEventData& eventData, const std::shared_ptr<Selectable>& target) {
    // An explicit neighbour is held by a shared pointer and can be destroyed or inactive by now;
    // the selection then stays put.
    if (target && !target->IsDestroyed() && target->IsActive())
        eventData.SetSelectedObject(target->gameObject()->ref());
}

void Selectable::OnMove(AxisEventData& eventData) {
    switch (eventData.moveDir) {
        case MoveDirection::Left:
            Navigate(eventData, FindSelectableOnLeft());
            break;
        case MoveDirection::Right:
            Navigate(eventData, FindSelectableOnRight());
            break;
        case MoveDirection::Up:
            Navigate(eventData, FindSelectableOnUp());
            break;
        case MoveDirection::Down:
            Navigate(eventData, FindSelectableOnDown());
            break;
        case MoveDirection::None:
            break;
    }
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    // Navigation mode None also keeps a click from selecting the control, though the press is
    // still recorded and shown.
    if (IsInteractable() && navigation_.mode != Navigation::Mode::None && eventData.eventSystem())
        eventData.eventSystem()->SetSelectedGameObject(gameObject()->ref(), eventData);
    // Set even when the control is not interactable: currentSelectionState() tests that first, so
    // Disabled stays on show.
    isPointerDown_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    // The release falls back to the next state in priority, which is Selected if the press
    // selected the control.
    isPointerDown_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    // Leaving during a press keeps the Pressed look until the button is released.
    isPointerInside_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    // The shared pointer can outlive the graphic's destruction in the scene, so null alone is not
    // enough to test.
    if (!targetGraphic_ || targetGraphic_->IsDestroyed()) return;
    if (transition_ == Transition::ColorTint) {
        Color c;
        switch (state) {
            case SelectionState::Normal:
                c = colors_.normalColor;
                break;
            case SelectionState::Highlighted:
                c = colors_.highlightedColor;
                break;
            case SelectionState::Pressed:
                c = colors_.pressedColor;
                break;
            case SelectionState::Selected:
                c = colors_.selectedColor;
                break;
            case SelectionState::Disabled:
                c = colors_.disabledColor;
                break;
        }
        targetGraphic_->CrossFadeColor(c * colors_.colorMultiplier, instant ? 0.0f : colors_.fadeDuration,
                                       true, true);
    } else if (transition_ == Transition::SpriteSwap) {
        auto image = std::dynamic_pointer_cast<Image>(targetGraphic_);
        // A sprite swap needs an Image; with another kind of graphic the state has no visible
        // effect.
        if (!image) return;
        const std::string* name = nullptr;
        switch (state) {
            case SelectionState::Highlighted:
                name = &spriteState_.highlightedSprite;
                break;
            case SelectionState::Pressed:
                name = &spriteState_.pressedSprite;
                break;
            case SelectionState::Selected:
                name = &spriteState_.selectedSprite;
                break;
            case SelectionState::Disabled:
                name = &spriteState_.disabledSprite;
                break;
            case SelectionState::Normal:
                break;
        }
        // Normal leaves `name` null, and a state without a sprite has an empty name. Both clear
        // the override, so the image shows its own sprite again.
        image->SetOverrideSprite(name && !name->empty() ? Sprite::Resolve(*name) : nullptr);
    }
}

void Selectable::Awake() {
    // A graphic that was already assigned is kept; otherwise the one on the same object is used.
    if (!targetGraphic_) targetGraphic_ = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    auto self = std::static_pointer_cast<Selectable>(shared_from_this());
    auto& list = Registry();
    // Removing an earlier entry first prevents duplicates and moves a re-enabled control to the
    // end, which keeps the list in order of enabling.
    std::erase_if(list, [&](const std::weak_ptr<Selectable>& w) { return w.expired() || w.lock() == self; });
    list.push_back(self);
    // The object may already be the selected one when the control is enabled, and OnDisable has
    // cleared the flag, so it is restored from the event system.
    if (auto* es = EventSystem::current();
        es && gameObject() && es->currentSelectedGameObject().get() == gameObject())
        hasSelection_ = true;
    DoStateTransition(currentSelectionState(), true);
}

void Selectable::OnDisable() {
    std::erase_if(Registry(), [&](const std::weak_ptr<Selectable>& w) {
        auto s = w.lock();
        return !s || s.get() == this;
    });
    // Reset so that a control disabled in the middle of a press does not come back pressed or
    // highlighted.
    isPointerInside_ = isPointerDown_ = hasSelection_ = false;
    // Normal is passed directly, so a disabled component leaves its graphic in the neutral look
    // and not in the Disabled one.
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::OnCanvasGroupChanged() {
    if (IsActive()) DoStateTransition(currentSelectionState(), true);
}

void Selectable::OnTransformParentChanged() {
    // A new parent can bring other canvas groups above the control, which may change
    // IsInteractable().
    OnCanvasGroupChanged();
}

void Selectable::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("interactable", interactable_);
    s.Field("transition", transition_);
    s.Field("normalColor", colors_.normalColor);
    s.Field("highlightedColor", colors_.highlightedColor);
    s.Field("pressedColor", colors_.pressedColor);
    s.Field("selectedColor", colors_.selectedColor);
    s.Field("disabledColor", colors_.disabledColor);
    s.Field("colorMultiplier", colors_.colorMultiplier);
    s.Field("fadeDuration", colors_.fadeDuration);
    s.Field("highlightedSprite", spriteState_.highlightedSprite);
    s.Field("pressedSprite", spriteState_.pressedSprite);
    s.Field("selectedSprite", spriteState_.selectedSprite);
    s.Field("disabledSprite", spriteState_.disabledSprite);
    s.Ref("targetGraphic", targetGraphic_, "Graphic");
    s.Field("navigationMode", navigation_.mode);
    s.Ref("selectOnUp", navigation_.selectOnUp, "Selectable");
    s.Ref("selectOnDown", navigation_.selectOnDown, "Selectable");
    s.Ref("selectOnLeft", navigation_.selectOnLeft, "Selectable");
    s.Ref("selectOnRight", navigation_.selectOnRight, "Selectable");
    if (ReadingValues(s)) {
        // Values from a template bypass the setters, so the ranges are checked here. The enum
        // checks take the first and last enumerator as bounds and rely on the values between them
        // being consecutive.
        detail::CheckEnum("Selectable.transition", transition_, Transition::None, Transition::SpriteSwap);
        detail::CheckEnum("Selectable.navigationMode", navigation_.mode, Navigation::Mode::None,
                          Navigation::Mode::Explicit);
        detail::CheckNonNegative("Selectable.fadeDuration", colors_.fadeDuration);
    }
}

}  // namespace kestrel
