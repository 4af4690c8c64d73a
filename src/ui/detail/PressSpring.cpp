#include "ui/detail/PressSpring.h"

#include "engine/core/GameObject.h"
#include "engine/tween/TransformTweens.h"

namespace ardenvale::detail {

void PressSpring::StartUp() {
    if (_mStarted) return;
    _mStarted = true;
    if (!_tweenTarget && _owner.gameObject())
        _tweenTarget = std::dynamic_pointer_cast<kestrel::RectTransform>(_owner.gameObject()->transformRef());
    if (kestrel::Transform* t = Target()) _mScale = t->localScale();
}

kestrel::Transform* PressSpring::Target() const {
    if (_tweenTarget) return _tweenTarget->IsDestroyed() ? nullptr : _tweenTarget.get();
    return _owner.transform();
}

void PressSpring::Press(bool pressed, kestrel::Vector3 pressedScale) {
    StartUp();
    _isUp = !pressed;
    kestrel::Transform* target = Target();
    if (!target) return;
    if (pressed) {
        if (_tweener.IsPlaying()) _tweener.Kill();
        // The spring lives inside the owner: while the owner is alive and not destroyed, so is it.
        std::weak_ptr<kestrel::Object> owner = _owner.weak_from_this();
        _tweener = kestrel::DOScale(target, pressedScale, _duration).OnComplete([owner, this] {
            auto alive = owner.lock();
            if (kestrel::IsNull(alive)) return;
            _inMin = true;
            if (_isUp) SpringBack();
        });
    } else if (_inMin) {
        SpringBack();
    }
}

void PressSpring::SpringBack() {
    _inMin = false;
    // Kept in _tweener as well, so that a new press stops the spring-back where it stands.
    if (kestrel::Transform* target = Target()) _tweener = kestrel::DOScale(target, _mScale, _duration);
}

}  // namespace ardenvale::detail
