/*
 * Keeps a scale pulse going: each finished tween starts the opposite one through Play, and the
 * chain stops once the component is gone.
 */
#include "scriptutil/PulseScale.h"

#include "engine/tween/TransformTweens.h"

namespace ardenvale {

void PulseScale::Awake() {
    PlayNnlarge();
}

void PulseScale::OnDestroy() {
    _tween.Kill();
}

void PulseScale::PlayNnlarge() {
    Play({1.0f, 1.0f, 1.0f}, &PulseScale::PlayNarow);
}

void PulseScale::PlayNarow() {
    Play({0.5f, 0.5f, 1.0f}, &PulseScale::PlayNnlarge);
}

void PulseScale::Play(kestrel::Vector3 end, void (PulseScale::*next)()) {
    if (IsDestroyed() || !transform()) return;
    std::weak_ptr<kestrel::Object> weak = weak_from_this();
    // The callback holds a weak reference, so a running tween does not keep the component alive.
    _tween = kestrel::DOScale(transform(), end, kHalfPeriod).OnComplete([weak, next] {
        auto self = std::static_pointer_cast<PulseScale>(weak.lock());
        if (!kestrel::IsNull(self)) ((*self).*next)();
    });
}

}  // namespace ardenvale
