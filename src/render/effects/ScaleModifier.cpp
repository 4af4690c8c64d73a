/*
 * Multiplies the scale stored by Start with three curves on a clock that enabling resets, so a
 * replay works from the stored scale and not from the last animated one.
 */
#include "render/effects/ScaleModifier.h"

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "render/effects/FieldChecks.h"
#include "render/effects/ModifierCurves.h"

namespace ardenvale {

void ScaleModifier::Start() {
    startScale_ = transform()->localScale();
    isLoop_ = false;
    // The call stands left of ||, so each curve is prepared even after an earlier one has reported
    // a loop.
    for (auto* c : {&scaleX, &scaleY, &scaleZ})
        isLoop_ = detail::PrepareModifierCurve(*c) || isLoop_;
    started_ = true;
}

void ScaleModifier::Update() {
    if (!started_ || life < 0.01f || (currentLife_ > life && !isLoop_)) return;
    const float t = currentLife_ / life;
    transform()->SetLocalScale({startScale_.x * scaleX.Evaluate(t), startScale_.y * scaleY.Evaluate(t),
                                startScale_.z * scaleZ.Evaluate(t)});
    // The clock advances after the curves are read, so the first frame shows t = 0.
    currentLife_ += kestrel::Time::deltaTime;
}

void ScaleModifier::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("scaleX", scaleX);
    s.Field("scaleY", scaleY);
    s.Field("scaleZ", scaleZ);
    s.Field("life", life);
    if (!s.reading()) return;
    detail::RequireFinite("ScaleModifier.life", life);
}

}  // namespace ardenvale
