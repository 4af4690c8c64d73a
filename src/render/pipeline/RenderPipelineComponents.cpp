#include "render/pipeline/RenderPipelineComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/DepthRenderer.h"
#include "render/pipeline/DistortRenderer.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/RoleEffect.h"
#include "render/pipeline/TerrainRenderer.h"

namespace ardenvale {

void RegisterRenderPipelineComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<CustomRenderer>("CustomRenderer");
    ComponentRegistry::Register<DepthRenderer>("DepthRenderer");
    ComponentRegistry::Register<TerrainRenderer>("TerrainRenderer");
    ComponentRegistry::Register<RoleEffect>("RoleEffect");
    ComponentRegistry::Register<DistortRenderer>("DistortRenderer");
    ComponentRegistry::Register<HeatDistortion>("HeatDistortion");
    ComponentRegistry::Register<RenderManager>("RenderManager");
    ComponentRegistry::Register<GraphicsManager>("GraphicsManager");
}

}  // namespace ardenvale
