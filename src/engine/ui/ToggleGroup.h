#pragma once
// Makes its toggles exclusive: turning one on turns the others off. Without allowSwitchOff the
// on toggle cannot be switched off by the player. Thread: main.

#include <memory>
#include <vector>

#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class Toggle;

class ToggleGroup : public UIBehaviour {
public:
    bool allowSwitchOff() const { return allowSwitchOff_; }
    void SetAllowSwitchOff(bool on) { allowSwitchOff_ = on; }

    /// Turns every other toggle of the group off (raising their events when `sendCallback`).
    void NotifyToggleOn(Toggle& toggle, bool sendCallback = true);
    void RegisterToggle(const std::shared_ptr<Toggle>& toggle);
    void UnregisterToggle(const Toggle* toggle);
    bool AnyTogglesOn() const;
    /// The toggles that are on.
    std::vector<std::shared_ptr<Toggle>> ActiveToggles() const;
    /// The first toggle that is on (null when none).
    std::shared_ptr<Toggle> GetFirstActiveToggle() const;
    /// Turns every toggle off, also when switching off is not allowed.
    void SetAllTogglesOff(bool sendCallback = true);
    /// Members, in joining order.
    std::vector<std::shared_ptr<Toggle>> toggles() const;

    /// Keeps the rule after members changed: when several are on, only the first stays on; when
    /// none is and switching off is not allowed, the first member turns on.
    void EnsureValidState();

    void Serialize(Serializer& s) override;

protected:
    void Start() override;
    void OnEnable() override;

private:
    bool allowSwitchOff_ = false;
    std::vector<std::weak_ptr<Toggle>> toggles_;
};

}  // namespace kestrel
