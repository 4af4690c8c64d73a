/*
 * Passes pointer presses to a spring that scales the target, and answers a click with a diverging
 * copy whose completion raises the delayed event. Each effect needs its own show flag and an
 * active, enabled component.
 */
#include "ui/UIButtonScale.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "ui/detail/Diverge.h"

namespace ardenvale::Brisk::UI {

void UIButtonScale::Start() {
    UIBehaviour::Start();
    _spring.StartUp();
}

void UIButtonScale::OnPointerDown(kestrel::PointerEventData&) {
    OnPress(true);
}
void UIButtonScale::OnPointerUp(kestrel::PointerEventData&) {
    OnPress(false);
}

void UIButtonScale::OnPress(bool isPressed) {
    if (!isActiveAndEnabled() || !showPressed) return;
    _spring.Press(isPressed, pressed);
}

void UIButtonScale::OnPointerClick(kestrel::PointerEventData&) {
    if (!isActiveAndEnabled() || !showDiverge) return;
    // The copy is made from Target(), so start-up is run before it is read.
    _spring.StartUp();
    // The callback runs later, when the component may be gone; the weak reference lets it notice
    // that and raise nothing.
    std::weak_ptr<kestrel::Object> weak = weak_from_this();
    detail::MakeDivergeCopy(_spring.Target(), diverge, 4 * divergeDuration, [weak] {
        auto self = std::static_pointer_cast<UIButtonScale>(weak.lock());
        if (!kestrel::IsNull(self)) self->_onDelayClick.Invoke();
    });
}

void UIButtonScale::Serialize(kestrel::Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Ref("tweenTarget", tweenTarget, "RectTransform");
    s.Field("showPressed", showPressed);
    s.Field("pressed", pressed);
    s.Field("pressedDuration", pressedDuration);
    s.Field("showDiverge", showDiverge);
    s.Field("diverge", diverge);
    s.Field("divergeDuration", divergeDuration);
}

}  // namespace ardenvale::Brisk::UI
