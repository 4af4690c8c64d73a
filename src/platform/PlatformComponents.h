#pragma once
// Registers the platform module's scene components under their type names ("BatteryUtils",
// "FPS") for templates and scenes. Call once at start-up, before the first template is read.

namespace ardenvale {

void RegisterPlatformComponents();

}  // namespace ardenvale
