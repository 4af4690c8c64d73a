/*
 * Turns horizontal drag movement into a turn of the target and reports the movement to the
 * callback.
 */
#include "ui/SpinWithMouse.h"

#include "engine/core/Serializer.h"
#include "engine/ui/EventData.h"

namespace ardenvale {

void SpinWithMouse::OnDrag(kestrel::PointerEventData& eventData) {
    Spin(eventData.delta);
}

void SpinWithMouse::Spin(kestrel::Vector2 delta) {
    if (!Active) return;
    // At Speed 0.7 a drag of 10 pixels gives -0.5 * 0.7 * 10 = -3.5 degrees; vertical movement
    // adds nothing.
    if (auto t = _target.lock(); t && !t->IsDestroyed())
        t->SetLocalRotation(kestrel::Quaternion::Euler(0, -0.5f * Speed * delta.x, 0) * t->localRotation());
    if (CallBack) CallBack(delta);
}

void SpinWithMouse::Serialize(kestrel::Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("Speed", Speed);
    s.Field("Active", Active);
}

}  // namespace ardenvale
