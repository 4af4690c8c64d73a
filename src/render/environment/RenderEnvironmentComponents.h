#pragma once
// Registers the environment's components with the engine's component registry, for templates and
// scenes: Water, RefractWater, UIWater, UnderWater, UnderWaterCameraAnimation.

namespace ardenvale {

void RegisterRenderEnvironmentComponents();

}  // namespace ardenvale
