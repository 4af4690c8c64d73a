/*
 * Holds an on/off state, shows it by fading a graphic, and coordinates it with an optional group.
 * Clicks, submits and setters lead to Set, where the group may overrule the change before the
 * effect is played and listeners are told. A toggle is registered with its group only while
 * active, so enabling, disabling, regrouping and destroying each keep that registration in step.
 */
#include "engine/ui/Toggle.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) return;
    bool previous = isOn_;
    // Stored before the group is asked, so that its answer reflects the new state. Take the only
    // toggle that is on in a group that forbids none: switching it off sets false, finds no other
    // on, and sets true again.
    isOn_ = on;
    if (group_ && group_->isActiveAndEnabled() && IsActive()) {
        // Turning on switches the others off; the last one on stays on unless the group allows none.
        if (isOn_ || (!group_->AnyTogglesOn() && !group_->allowSwitchOff())) {
            isOn_ = true;
            group_->NotifyToggleOn(*this, notify);
        }
    }
    PlayEffect(toggleTransition == ToggleTransition::None);
    // Compared with the earlier state because the group may have reversed the change; in that case
    // listeners hear nothing.
    if (notify && isOn_ != previous) onValueChanged.Invoke(isOn_);
}

// Leaves the old group before joining the new one. An inactive toggle only stores the group, and
// OnEnable registers it later. UnregisterToggle can be called for a toggle that is not registered,
// so it has to accept that.
void Toggle::SetGroup(std::shared_ptr<ToggleGroup> group) {
    if (group_) group_->UnregisterToggle(this);
    group_ = std::move(group);
    if (group_ && IsActive()) {
        // Needs the toggle to be owned by a shared_ptr; shared_from_this throws otherwise.
        auto self = std::static_pointer_cast<Toggle>(shared_from_this());
        group_->RegisterToggle(self);
        if (isOn_) group_->NotifyToggleOn(*this);
    }
}

void Toggle::SetGraphic(std::shared_ptr<Graphic> g) {
    graphic_ = std::move(g);
    PlayEffect(true);
}

void Toggle::InternalToggle() {
    if (!IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) {
    InternalToggle();
}

// Only the graphic's alpha changes, over 0.1 when not instant.
void Toggle::PlayEffect(bool instant) {
    if (!graphic_ || graphic_->IsDestroyed()) return;
    graphic_->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::Start() {
    PlayEffect(true);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (group_) {
        auto self = std::static_pointer_cast<Toggle>(shared_from_this());
        group_->RegisterToggle(self);
        // A toggle that comes back already on claims the group, so two do not stay on together.
        if (isOn_ && group_->isActiveAndEnabled()) group_->NotifyToggleOn(*this);
    }
    PlayEffect(true);
}

// isOn_ is kept, so the state returns when the toggle is enabled again.
void Toggle::OnDisable() {
    if (group_) group_->UnregisterToggle(this);
    Selectable::OnDisable();
}

void Toggle::OnObjectDestroy() {
    if (group_) group_->UnregisterToggle(this);
    onValueChanged.RemoveAllListeners();
    Selectable::OnObjectDestroy();
}

void Toggle::Serialize(Serializer& s) {
    Selectable::Serialize(s);
    // Loaded straight into the field, so neither the group nor listeners are told; OnEnable brings
    // the group up to date.
    s.Field("isOn", isOn_);
    s.Field("toggleTransition", toggleTransition);
    s.Ref("graphic", graphic_, "Graphic");
    s.Ref("group", group_, "ToggleGroup");
    if (ReadingValues(s))
        detail::CheckEnum("Toggle.toggleTransition", toggleTransition, ToggleTransition::None,
                          ToggleTransition::Fade);
}

}  // namespace kestrel
