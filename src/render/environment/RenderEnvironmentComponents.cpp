#include "render/environment/RenderEnvironmentComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/environment/RefractWater.h"
#include "render/environment/UIWater.h"
#include "render/environment/UnderWater.h"
#include "render/environment/UnderWaterCameraAnimation.h"
#include "render/environment/Water.h"

namespace ardenvale {

void RegisterRenderEnvironmentComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<Water>("Water");
    ComponentRegistry::Register<RefractWater>("RefractWater");
    ComponentRegistry::Register<UIWater>("UIWater");
    ComponentRegistry::Register<UnderWater>("UnderWater");
    ComponentRegistry::Register<UnderWaterCameraAnimation>("UnderWaterCameraAnimation");
}

}  // namespace ardenvale
