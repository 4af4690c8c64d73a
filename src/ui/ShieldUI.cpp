/*
 * Switches a screen between a closed and an open state through two buttons. Start subscribes both
 * handlers and keeps what is needed to unsubscribe them in OnDestroy. Closing fills Act with one
 * flag per entry of Assets, and opening reads the flags back by the same index, so the order of
 * Assets must not change in between.
 */
#include "ui/ShieldUI.h"

#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"

namespace ardenvale {

using Brisk::UI::BriskButton;

namespace {

bool Alive(const std::shared_ptr<kestrel::GameObject>& go) {
    return go && !go->IsDestroyed();
}

void SetButtonActive(const std::shared_ptr<BriskButton>& b, bool on) {
    if (b && !b->IsDestroyed()) b->gameObject()->SetActive(on);
}

}  // namespace

void ShieldUI::Start() {
    // The listeners hold a weak reference, so the button events do not keep this component alive
    // and a click after its destruction does nothing.
    std::weak_ptr<ShieldUI> weak = std::static_pointer_cast<ShieldUI>(shared_from_this());
    auto hook = [&](const std::shared_ptr<BriskButton>& button, void (ShieldUI::*fn)()) {
        if (!button || button->IsDestroyed() || !button->OnClick()) return;
        // The hook shares ownership of the event, so OnDestroy can still remove the listener when
        // the button was destroyed first.
        Hook h{button->OnClick(), 0};
        h.id = h.event->AddListener([weak, fn](const std::shared_ptr<BriskButton>&) {
            if (auto s = weak.lock(); s && !s->IsDestroyed()) ((*s).*fn)();
        });
        hooks_.push_back(std::move(h));
    };
    hook(Close_Button, &ShieldUI::ButtonCloseOnClickEvent);
    hook(Open_Button, &ShieldUI::ButtonOpenOnClickEvent);
}

void ShieldUI::OnDestroy() {
    for (auto& h : hooks_)
        h.event->RemoveListener(h.id);
    hooks_.clear();
}

void ShieldUI::ButtonCloseOnClickEvent() {
    Act.assign(Assets.size(), false);
    for (size_t i = 0; i < Assets.size(); ++i) {
        if (!Alive(Assets[i])) continue;
        // Read before switching off: an object that was already hidden records false and stays
        // hidden on the next open.
        Act[i] = Assets[i]->activeSelf();
        Assets[i]->SetActive(false);
    }
    SetButtonActive(Close_Button, false);
    SetButtonActive(Open_Button, true);
    if (Alive(Model))
        Model->transform()->SetLocalPosition(
            {static_cast<float>(new_X), static_cast<float>(new_Y), static_cast<float>(new_Z)});
}

void ShieldUI::ButtonOpenOnClickEvent() {
    // Act is empty until the first close, so opening before that changes no object; entries added
    // to Assets since the close are left alone too.
    for (size_t i = 0; i < Assets.size() && i < Act.size(); ++i)
        if (Alive(Assets[i])) Assets[i]->SetActive(Act[i]);
    SetButtonActive(Close_Button, true);
    SetButtonActive(Open_Button, false);
    if (Alive(Model))
        Model->transform()->SetLocalPosition(
            {static_cast<float>(old_X), static_cast<float>(old_Y), static_cast<float>(old_Z)});
}

void ShieldUI::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("Assets", Assets);
    s.Ref("Close_Button", Close_Button, "BriskButton");
    s.Ref("Open_Button", Open_Button, "BriskButton");
    s.Field("Model", Model);
    s.Field("old_X", old_X);
    s.Field("old_Y", old_Y);
    s.Field("old_Z", old_Z);
    s.Field("new_X", new_X);
    s.Field("new_Y", new_Y);
    s.Field("new_Z", new_Z);
}

}  // namespace ardenvale
