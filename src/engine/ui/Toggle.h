#pragma once
// An on/off switch. A click or a submit flips it (when interactable); the checkmark graphic is
// shown while on. In a ToggleGroup at most one toggle is on, and unless the group allows
// switching off, one stays on. Thread: main.

#include <memory>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class ToggleTransition { None = 0, Fade = 1 };

    bool isOn() const { return isOn_; }
    /// Sets the state and raises onValueChanged when it changed (a group may refuse switching off).
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }

    std::shared_ptr<ToggleGroup> group() const { return group_; }
    /// Leaves the old group and joins the new one (null: none).
    void SetGroup(std::shared_ptr<ToggleGroup> group);

    /// Shown while on (its alpha fades to 1 or 0).
    std::shared_ptr<Graphic> graphic() const { return graphic_; }
    void SetGraphic(std::shared_ptr<Graphic> g);
    ToggleTransition toggleTransition = ToggleTransition::Fade;

    /// Raised with the new state.
    UIEvent<bool> onValueChanged;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

    void Serialize(Serializer& s) override;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnObjectDestroy() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void InternalToggle();
    void PlayEffect(bool instant);

    bool isOn_ = false;
    std::shared_ptr<ToggleGroup> group_;
    std::shared_ptr<Graphic> graphic_;
};

}  // namespace kestrel
