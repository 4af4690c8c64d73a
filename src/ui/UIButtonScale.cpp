/*
 * Shrinks the target while it is pressed, springs it back on release and throws off a diverge copy
 * on a click. The release and the end of the shrink tween can come in either order; _isUp and
 * _inMin record them, and the later one starts SpringBack, so a quick tap still shows the full
 * shrink. StartUp must run before the first tween, because it records the rest scale to return to;
 * Start or the first handled pointer event triggers it.
 */
#include "ui/UIButtonScale.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/tween/TransformTweens.h"
#include "ui/detail/Diverge.h"

namespace ardenvale::Brisk::UI {

void UIButtonScale::Start() {
    UIBehaviour::Start();
    if (!_mStarted) StartUp();
}

void UIButtonScale::StartUp() {
    _mStarted = true;
    if (!tweenTarget && gameObject())
        tweenTarget = std::dynamic_pointer_cast<kestrel::RectTransform>(gameObject()->transformRef());
    if (kestrel::Transform* t = Target()) _mScale = t->localScale();
}

kestrel::Transform* UIButtonScale::Target() const {
    // A target that was set but has since been destroyed gives null, not the component's own
    // transform, so the effects stop.
    if (tweenTarget) return tweenTarget->IsDestroyed() ? nullptr : tweenTarget.get();
    return transform();
}

void UIButtonScale::OnPointerDown(kestrel::PointerEventData&) {
    OnPress(true);
}
void UIButtonScale::OnPointerUp(kestrel::PointerEventData&) {
    OnPress(false);
}

void UIButtonScale::OnPress(bool isPressed) {
    if (!isActiveAndEnabled() || !showPressed) return;
    if (!_mStarted) StartUp();
    _isUp = !isPressed;
    kestrel::Transform* target = Target();
    if (!target) return;
    if (isPressed) {
        // A new press during the spring-back ends that tween, so that two tweens do not pull on
        // the same scale.
        if (_tweener.IsPlaying()) _tweener.Kill();
        // The tween may finish after this component is gone; the weak pointer lets the callback
        // notice that without keeping the component alive.
        std::weak_ptr<kestrel::Object> weak = weak_from_this();
        _tweener = kestrel::DOScale(target, pressed, pressedDuration).OnComplete([weak] {
            auto self = std::static_pointer_cast<UIButtonScale>(weak.lock());
            if (kestrel::IsNull(self)) return;
            self->_inMin = true;
            if (self->_isUp) self->SpringBack();
        });
    } else if (_inMin) {
        // A release before the shrink has ended does not get here. With a pressedDuration of 0.2,
        // a release at 0.05 s only sets _isUp, and the tween's callback springs back at 0.2 s.
        SpringBack();
    }
}

void UIButtonScale::SpringBack() {
    _inMin = false;
    if (kestrel::Transform* target = Target()) _tweener = kestrel::DOScale(target, _mScale, pressedDuration);
}

void UIButtonScale::OnPointerClick(kestrel::PointerEventData&) {
    if (!isActiveAndEnabled() || !showDiverge) return;
    if (!_mStarted) StartUp();
    std::weak_ptr<kestrel::Object> weak = weak_from_this();
    detail::MakeDivergeCopy(Target(), diverge, 4 * divergeDuration, [weak] {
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
