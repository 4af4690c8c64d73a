/*
 * Ties component names to their classes and plugs two callbacks into the scene optimiser, which
 * can then reach the distance culler and the shader cache without depending on this module.
 */
#include "render/pipeline/RenderPipelineComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/DepthRenderer.h"
#include "render/pipeline/DistanceCuller.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/RoleEffect.h"
#include "render/pipeline/ShaderCache.h"
#include "render/pipeline/TerrainRenderer.h"
#include "render/quality/GraphicsOptimizer.h"

namespace ardenvale {

void RegisterRenderPipelineComponents() {
    using kestrel::ComponentRegistry;
    // Templates and scenes refer to components by these strings, so changing one cuts existing
    // data off from its class.
    ComponentRegistry::Register<CustomRenderer>("CustomRenderer");
    ComponentRegistry::Register<DepthRenderer>("DepthRenderer");
    ComponentRegistry::Register<TerrainRenderer>("TerrainRenderer");
    ComponentRegistry::Register<RoleEffect>("RoleEffect");
    ComponentRegistry::Register<RenderManager>("RenderManager");
    ComponentRegistry::Register<GraphicsManager>("GraphicsManager");
    ComponentRegistry::Register<DistanceLOD>("DistanceLOD");
    ComponentRegistry::Register<DistanceLODGroup>("DistanceLODGroup");

    // The scene optimiser sits beneath this module: hand it the distance culler and the shader cache.
    GraphicsOptimizer::SetLODRegistrar([](kestrel::GameObject& cameraObject, kestrel::GameObject& root) {
        // Without a manager on the camera object the LODs under root stay unregistered, and no
        // distance culling reaches them.
        auto manager = cameraObject.GetComponent<RenderManager>();
        if (!manager) return;
        manager->AddLOD(root.GetComponentsInChildren<DistanceLOD>());
        manager->AddLODGroups(root.GetComponentsInChildren<DistanceLODGroup>());
    });
    // A plain call with a name picks the shader lookup; the template Find<T> would search assets
    // instead.
    GraphicsOptimizer::SetShaderFinder([](const std::string& name) { return ShaderCache::Find(name); });
}

}  // namespace ardenvale
