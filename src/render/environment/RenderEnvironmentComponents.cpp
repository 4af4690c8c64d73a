/*
 * Makes the environment components known to the engine by name and gives the grass optimiser its
 * access to the marker components. That access is three callbacks: two list the objects that carry
 * a marker, and one adds a marker to an object. Registration finishes by installing them, so a
 * single call to RegisterRenderEnvironmentComponents() sets up both.
 */
#include "render/environment/RenderEnvironmentComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "render/environment/Displacement.h"
#include "render/environment/GrassCutter.h"
#include "render/environment/GrassMarkers.h"
#include "render/environment/HeightFog.h"
#include "render/environment/InstanceLightmapData.h"
#include "render/environment/MainLight.h"
#include "render/environment/RefractWater.h"
#include "render/environment/UIWater.h"
#include "render/environment/UnderWater.h"
#include "render/environment/UnderWaterCameraAnimation.h"
#include "render/environment/VegetationEdit.h"
#include "render/environment/VegetationSetup.h"
#include "render/environment/Water.h"
#include "render/environment/Weather.h"
#include "render/environment/Wind.h"
#include "render/environment/WorldEffect.h"
#include "render/quality/GraphicsOptimizer.h"

namespace ardenvale {

namespace {

// Collects the owners of the markers found under root, one entry per marker, so an object with two
// markers of the type is listed twice and a tree without markers gives an empty list.
template <class Marker>
std::vector<std::shared_ptr<kestrel::GameObject>> ObjectsWith(kestrel::GameObject& root,
                                                              bool includeInactive) {
    std::vector<std::shared_ptr<kestrel::GameObject>> out;
    for (auto& m : root.GetComponentsInChildren<Marker>(includeInactive))
        out.push_back(m->gameObjectRef());
    return out;
}

}  // namespace

void InstallGrassHooks() {
    GraphicsOptimizer::GrassHooks hooks;
    // Inactive patches are left out here, whereas the combined meshes below are looked up with
    // inactive ones included, because the Low vegetation tier deactivates their objects and they
    // would otherwise be missed.
    hooks.details = [](kestrel::GameObject& root) { return ObjectsWith<DetailInfo>(root, false); };
    hooks.combined = [](kestrel::GameObject& root) { return ObjectsWith<CombinedGrassMesh>(root, true); };
    hooks.addCombinedMarker = [](kestrel::GameObject& obj, int lightmapIndex) {
        // The index is kept on the marker because VegetationSetup::Start() reads it later to pick
        // the light map texture for the mesh.
        obj.AddComponent<CombinedGrassMesh>()->lightmapIndex = lightmapIndex;
    };
    GraphicsOptimizer::SetGrassHooks(std::move(hooks));
}

void RegisterRenderEnvironmentComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<Water>("Water");
    ComponentRegistry::Register<RefractWater>("RefractWater");
    ComponentRegistry::Register<UIWater>("UIWater");
    ComponentRegistry::Register<UnderWater>("UnderWater");
    ComponentRegistry::Register<UnderWaterCameraAnimation>("UnderWaterCameraAnimation");
    ComponentRegistry::Register<Weather>("Weather");
    ComponentRegistry::Register<Wind>("Wind");
    ComponentRegistry::Register<HeightFog>("HeightFog");
    ComponentRegistry::Register<MainLight>("MainLight");
    ComponentRegistry::Register<WorldEffect>("WorldEffect");
    ComponentRegistry::Register<VegetationSetup>("VegetationSetup");
    ComponentRegistry::Register<DetailInfo>("DetailInfo");
    ComponentRegistry::Register<CombinedGrassMesh>("CombinedGrassMesh");
    ComponentRegistry::Register<Displacement>("Displacement");
    ComponentRegistry::Register<GrassCutter>("GrassCutter");
    ComponentRegistry::Register<InstanceLightmapData>("InstanceLightmapData");
    ComponentRegistry::Register<VegetationEdit>("VegetationEdit");
    InstallGrassHooks();
}

}  // namespace ardenvale
