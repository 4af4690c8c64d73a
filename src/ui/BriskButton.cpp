/*
 * Turns pointer events into a press animation, an optional fading copy and three shared event
 * objects. Down and up both go through OnPress to the spring; a click makes the copy and starts
 * coroutines for the delayed event and for the click with its cool-down. The constructor and the
 * setters keep the event pointers non-null, so the handlers call them unchecked.
 */
#include "ui/BriskButton.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "ui/detail/Diverge.h"

namespace ardenvale::Brisk::UI {

BriskButton::BriskButton()
    : _onClick(std::make_shared<BriskButtonEvent>()),
      _onDoubleClick(std::make_shared<BriskButtonEvent>()),
      _onDelay(std::make_shared<BriskButtonEvent>()) {}

void BriskButton::SetOnClick(std::shared_ptr<BriskButtonEvent> e) {
    _onClick = e ? std::move(e) : std::make_shared<BriskButtonEvent>();
}
void BriskButton::SetOnDoubleClick(std::shared_ptr<BriskButtonEvent> e) {
    _onDoubleClick = e ? std::move(e) : std::make_shared<BriskButtonEvent>();
}
void BriskButton::SetOnDelay(std::shared_ptr<BriskButtonEvent> e) {
    _onDelay = e ? std::move(e) : std::make_shared<BriskButtonEvent>();
}

void BriskButton::RemoveAllListeners() {
    _onClick->RemoveAllListeners();
    _onDoubleClick->RemoveAllListeners();
    _onDelay->RemoveAllListeners();
}

void BriskButton::OnEnable() {
    UIBehaviour::OnEnable();
    // A cool-down cut short by disabling the button does not carry over to the next enable.
    _canClick = true;
}

void BriskButton::Start() {
    UIBehaviour::Start();
    _spring.StartUp();
}

std::shared_ptr<BriskButton> BriskButton::Self() {
    return std::static_pointer_cast<BriskButton>(shared_from_this());
}

void BriskButton::OnPointerDown(kestrel::PointerEventData&) {
    OnPress(true);
}
void BriskButton::OnPointerUp(kestrel::PointerEventData&) {
    OnPress(false);
}

void BriskButton::OnPress(bool pressed) {
    if (!isActiveAndEnabled() || !_showPressed || !isActive) return;
    _spring.Press(pressed, _pressed);
}

void BriskButton::OnPointerClick(kestrel::PointerEventData& eventData) {
    if (!isActiveAndEnabled() || !isActive) return;
    if (_showDiverge) {
        // With the default _divergeDuration of 0.2 the copy lives 0.8 seconds. The spring starts
        // up first because the copy is made of its target, which may be unset before that.
        const float life = 4 * _divergeDuration;
        _spring.StartUp();
        detail::MakeDivergeCopy(_spring.Target(), _diverge, life, nullptr);
        StartCoroutine(DelayRoutine(life));
    }
    if (_canClick) StartCoroutine(ClickRoutine());
    // Not held back by the cool-down: a second click within _clickDelay raises no OnClick but
    // still raises OnDoubleClick.
    if (eventData.clickCount == 2) _onDoubleClick->Invoke(Self());
}

kestrel::Routine BriskButton::ClickRoutine() {
    _canClick = false;
    auto event = _onClick;  // the listeners may replace the event
    event->Invoke(Self());
    co_await kestrel::WaitForSeconds{_clickDelay};
    _canClick = true;
}

kestrel::Routine BriskButton::DelayRoutine(float seconds) {
    co_await kestrel::WaitForSeconds{seconds};
    // Read after the wait, so an event installed by SetOnDelay in the meantime is the one raised.
    auto event = _onDelay;
    event->Invoke(Self());
}

void BriskButton::Serialize(kestrel::Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("isActive", isActive);
    s.Ref("_tweenTarget", _tweenTarget, "RectTransform");
    s.Field("_showPressed", _showPressed);
    s.Field("_pressed", _pressed);
    s.Field("_pressedDuration", _pressedDuration);
    s.Field("_showDiverge", _showDiverge);
    s.Field("_diverge", _diverge);
    s.Field("_divergeDuration", _divergeDuration);
    s.Field("_clickDelay", _clickDelay);
}

}  // namespace ardenvale::Brisk::UI
