#pragma once
// Registers the UI widget components under their template type names: "BriskButton",
// "UIButtonScale", "IrregulaButton", "BriskEmptyImage", the mesh effects "Glow", "Gradient",
// "GradientMask", "MaskImage", "Mirror", and "OrderInLayer", "UIEffectOrderInLayer",
// "UISpriteAnimation", "TextLick", "ShieldUI", "SpinWithMouse", "NestedScrollRect", "UIEventListener",
// "LinkImageText", "TextAnimation", after the engine's UI types they build on. Call at start-up, before the
// first template is read; calling again does nothing. Thread: main.

namespace ardenvale {

void RegisterUiComponents();

}  // namespace ardenvale
