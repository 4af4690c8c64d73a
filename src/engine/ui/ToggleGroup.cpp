/*
 * Keeps a set of toggles exclusive by storing weak references to them and switching members off
 * when one of them reports that it turned on. Toggles join and leave through RegisterToggle and
 * UnregisterToggle, and the queries and loops work on the strong list that toggles() builds from
 * the live members. EnsureValidState repairs the group at Start and on enable, once members may
 * have changed without a notification.
 */
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Toggle.h"

namespace kestrel {

namespace {

void SwitchOff(Toggle& t, bool sendCallback) {
    if (sendCallback)
        t.SetIsOn(false);
    else
        t.SetIsOnWithoutNotify(false);
}

}  // namespace

std::vector<std::shared_ptr<Toggle>> ToggleGroup::toggles() const {
    std::vector<std::shared_ptr<Toggle>> out;
    for (auto& w : toggles_)
        if (auto t = w.lock(); t && !t->IsDestroyed()) out.push_back(t);
    return out;
}

void ToggleGroup::RegisterToggle(const std::shared_ptr<Toggle>& toggle) {
    if (!toggle) return;
    for (auto& w : toggles_)
        if (w.lock() == toggle) return;
    toggles_.push_back(toggle);
}

void ToggleGroup::UnregisterToggle(const Toggle* toggle) {
    // Entries whose toggle is already gone are dropped in the same pass, so expired references do
    // not pile up.
    std::erase_if(toggles_, [&](const std::weak_ptr<Toggle>& w) {
        auto t = w.lock();
        return !t || t.get() == toggle;
    });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool sendCallback) {
    // A copy holding strong references: callbacks raised below may join or leave the group without
    // disturbing the loop.
    auto members = toggles();
    if (std::none_of(members.begin(), members.end(), [&](auto& t) { return t.get() == &toggle; })) {
        Debug::LogError("ToggleGroup " + name() + ": toggle " + toggle.name() + " is not a member");
        return;
    }
    for (auto& t : members)
        if (t.get() != &toggle) SwitchOff(*t, sendCallback);
}

bool ToggleGroup::AnyTogglesOn() const {
    for (auto& t : toggles())
        if (t->isOn()) return true;
    return false;
}

std::vector<std::shared_ptr<Toggle>> ToggleGroup::ActiveToggles() const {
    auto all = toggles();
    std::erase_if(all, [](const std::shared_ptr<Toggle>& t) { return !t->isOn(); });
    return all;
}

std::shared_ptr<Toggle> ToggleGroup::GetFirstActiveToggle() const {
    auto on = ActiveToggles();
    return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    bool allow = allowSwitchOff_;
    // A toggle may refuse to switch off while the group forbids it, so the rule is lifted for the
    // loop and then restored.
    allowSwitchOff_ = true;
    for (auto& t : toggles())
        SwitchOff(*t, sendCallback);
    allowSwitchOff_ = allow;
}

void ToggleGroup::EnsureValidState() {
    auto members = toggles();
    if (!allowSwitchOff_ && !AnyTogglesOn() && !members.empty()) {
        members.front()->SetIsOn(true);
        NotifyToggleOn(*members.front());
    }
    // With members A, B, C of which B and C are on, B stays on and C is switched off.
    auto on = ActiveToggles();
    if (on.size() > 1) {
        auto first = on.front();
        for (auto& t : on)
            if (t != first) t->SetIsOn(false);
    }
}

void ToggleGroup::Start() {
    EnsureValidState();
}

void ToggleGroup::OnEnable() {
    // Members that are on keep the rule once the group is back.
    if (!toggles_.empty()) EnsureValidState();
}

void ToggleGroup::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("allowSwitchOff", allowSwitchOff_);
}

}  // namespace kestrel
