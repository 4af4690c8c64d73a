/*
 * Hides and reveals the targets with one flag each, where true means that the target needs no more
 * showing. OnEnable hides the targets whose flag is true and clears it; Update sets it again once
 * the delay has run out.
 */
#include "render/effects/EffectDelay.h"

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "render/effects/FieldChecks.h"

namespace ardenvale {

void EffectDelay::Awake() {
    _actives.assign(Targets.size(), true);
}

void EffectDelay::OnEnable() {
    _time = 0;
    // The lists may have been changed by the scripts since creation.
    _actives.resize(Targets.size(), true);
    for (size_t i = 0; i < Targets.size(); ++i) {
        if (!_actives[i]) continue;
        if (Targets[i] && !kestrel::IsNull(Targets[i])) Targets[i]->SetActive(false);
        _actives[i] = false;
    }
}

void EffectDelay::Update() {
    _time += kestrel::Time::deltaTime;
    // A target added while running starts as true and is therefore left as it is until the next
    // enable.
    _actives.resize(Targets.size(), true);
    for (size_t i = 0; i < Targets.size(); ++i) {
        if (_actives[i]) continue;
        const float delay = i < DelayTime.size() ? DelayTime[i] : 0.0f;
        // With a delay of 0.5, the target appears in the first Update whose summed time reaches
        // 0.5.
        if (delay > _time) continue;
        if (Targets[i] && !kestrel::IsNull(Targets[i])) Targets[i]->SetActive(true);
        _actives[i] = true;
    }
}

void EffectDelay::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("Targets", Targets);
    s.Field("DelayTime", DelayTime);
    if (!s.reading()) return;
    for (float d : DelayTime)
        detail::RequireFinite("EffectDelay.DelayTime", d);
}

}  // namespace ardenvale
