#pragma once
// Registers the graphics-quality components under their type names ("Benchmark") for templates
// and scenes. Call once at start-up, before the first template is read.

namespace ardenvale {

void RegisterRenderQualityComponents();

}  // namespace ardenvale
