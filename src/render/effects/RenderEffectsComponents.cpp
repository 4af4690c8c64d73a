#include "render/effects/RenderEffectsComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/effects/AutoWeaponTrailController.h"
#include "render/effects/EffectDelay.h"
#include "render/effects/EffectRendererAlpha.h"
#include "render/effects/ProceduralSimple.h"
#include "render/effects/ProceduralSimpleNew.h"
#include "render/effects/WeaponTrailController.h"

namespace ardenvale {

void RegisterRenderEffectsComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<ProceduralSimple>("ProceduralSimple");
    ComponentRegistry::Register<ProceduralSimpleNew>("ProceduralSimpleNew");
    ComponentRegistry::Register<AutoWeaponTrailController>("AutoWeaponTrailController");
    ComponentRegistry::Register<WeaponTrailController>("WeaponTrailController");
    ComponentRegistry::Register<EffectDelay>("EffectDelay");
    ComponentRegistry::Register<EffectRendererAlpha>("EffectRendererAlpha");
}

}  // namespace ardenvale
