/*
 * Looks up the animation player in Awake, so that Start can hand it with the root transform to the
 * trails; trails activated after Start receive nothing from here.
 */
#include "render/effects/AutoWeaponTrailController.h"

#include "engine/core/GameObject.h"
#include "render/effects/ProceduralSimple.h"

namespace ardenvale {

void AutoWeaponTrailController::Awake() {
    _tr = transform();
    _animation = gameObject()->GetComponentInChildren<kestrel::Animation>(true);
}

void AutoWeaponTrailController::Start() {
    for (const auto& trail : gameObject()->GetComponentsInChildren<ProceduralSimple>())
        if (trail->isActiveAndEnabled()) trail->SetHostInfo(_tr, _animation);
}

}  // namespace ardenvale
