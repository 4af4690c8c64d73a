#pragma once
// Registers the environment's components with the engine's component registry, for templates and
// scenes: Water, RefractWater, UIWater, UnderWater, UnderWaterCameraAnimation, Weather, Wind,
// HeightFog, MainLight, WorldEffect, VegetationSetup, DetailInfo, CombinedGrassMesh, Displacement,
// GrassCutter, InstanceLightmapData, VegetationEdit; and hands the scene optimiser the grass markers
// (InstallGrassHooks).

namespace ardenvale {

void RegisterRenderEnvironmentComponents();
/// The grass-patch and combined-grass markers for GraphicsOptimizer's grass combining.
void InstallGrassHooks();

}  // namespace ardenvale
