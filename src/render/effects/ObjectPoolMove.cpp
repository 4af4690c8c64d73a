/*
 * Moves each listed object along one world axis and shifts it back by a fixed span at the far end.
 * The span is taken in Start, so later changes to the limits move the wrap point but not the
 * distance.
 */
#include "render/effects/ObjectPoolMove.h"

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "render/effects/FieldChecks.h"

namespace ardenvale {

void ObjectPoolMove::Update() {
    const float d = kestrel::Time::deltaTime * MoveValue;
    for (const auto& go : Trans) {
        if (!go || kestrel::IsNull(go)) continue;
        kestrel::Vector3 p = go->transform()->position();
        float& c = MoveByXYZ == 1 ? p.x : MoveByXYZ == 2 ? p.y : p.z;
        c += d;
        if (MoveValue > 0) {
            // Subtracting the span keeps the overshoot and so the spacing: with limits -10 and 10,
            // 10.3 becomes -9.7.
            if (c >= MaxValue) c -= _disparityValue;
        } else if (c <= MinValue) {
            c += _disparityValue;
        }
        go->transform()->SetPosition(p);
    }
}

void ObjectPoolMove::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("MaxValue", MaxValue);
    s.Field("MinValue", MinValue);
    s.Field("MoveValue", MoveValue);
    s.Field("MoveByXYZ", MoveByXYZ);
    s.Field("Trans", Trans);
    if (!s.reading()) return;
    detail::RequireFinite("ObjectPoolMove.MaxValue", MaxValue);
    detail::RequireFinite("ObjectPoolMove.MinValue", MinValue);
    detail::RequireFinite("ObjectPoolMove.MoveValue", MoveValue);
}

}  // namespace ardenvale
