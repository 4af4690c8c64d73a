#pragma once
// Registers the environment's components with the engine's component registry, for templates and
// scenes: Weather, Wind, HeightFog, MainLight, WorldEffect.

namespace ardenvale {

void RegisterRenderEnvironmentComponents();

}  // namespace ardenvale
