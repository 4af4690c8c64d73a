/*
 * Drives one local coordinate, height or y angle, by adding a curve to the value that Start
 * stored; each Update advances a scaled clock first and then reads the curve.
 */
#include "render/effects/SmoothYMove.h"

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "render/effects/FieldChecks.h"

namespace ardenvale {

void SmoothYMove::Start() {
    startY_ = transform()->localPosition().y;
    started_ = true;
}

void SmoothYMove::Update() {
    if (!started_) return;
    // ScaleTime scales each increment, not the total, so changing it at run time alters the pace
    // without a jump.
    _time += kestrel::Time::deltaTime * ScaleTime;
    // Reads the position afresh, so x and z moved by others survive.
    kestrel::Vector3 p = transform()->localPosition();
    p.y = startY_ + Curve.Evaluate(_time);
    transform()->SetLocalPosition(p);
}

void SmoothYMove::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("Curve", Curve);
    s.Field("ScaleTime", ScaleTime);
    if (!s.reading()) return;
    detail::RequireFinite("SmoothYMove.ScaleTime", ScaleTime);
}

void SmoothYRotate::Start() {
    startAngles_ = transform()->localEulerAngles();
    baseRoatateY = startAngles_.y;
    started_ = true;
}

void SmoothYRotate::Update() {
    if (!started_) return;
    _time += kestrel::Time::deltaTime * ScaleTime;
    // Begins with the stored angles, so x and z return to their first values on each frame. A
    // curve value of 0.25 adds 90 degrees to y.
    kestrel::Vector3 e = startAngles_;
    e.y = baseRoatateY + 360.0f * Curve.Evaluate(_time);
    transform()->SetLocalEulerAngles(e);
}

void SmoothYRotate::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("Curve", Curve);
    s.Field("ScaleTime", ScaleTime);
    if (!s.reading()) return;
    detail::RequireFinite("SmoothYRotate.ScaleTime", ScaleTime);
}

}  // namespace ardenvale
