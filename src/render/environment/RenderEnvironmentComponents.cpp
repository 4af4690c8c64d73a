#include "render/environment/RenderEnvironmentComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/environment/HeightFog.h"
#include "render/environment/MainLight.h"
#include "render/environment/Weather.h"
#include "render/environment/Wind.h"
#include "render/environment/WorldEffect.h"

namespace ardenvale {

void RegisterRenderEnvironmentComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<Weather>("Weather");
    ComponentRegistry::Register<Wind>("Wind");
    ComponentRegistry::Register<HeightFog>("HeightFog");
    ComponentRegistry::Register<MainLight>("MainLight");
    ComponentRegistry::Register<WorldEffect>("WorldEffect");
}

}  // namespace ardenvale
