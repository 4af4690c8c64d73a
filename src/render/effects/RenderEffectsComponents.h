#pragma once
// Registers the effect components (weapon trails, their controllers, the effect modifiers) with the
// component registry under their type names.

namespace ardenvale {

void RegisterRenderEffectsComponents();

}  // namespace ardenvale
