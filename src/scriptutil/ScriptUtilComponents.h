#pragma once
// Registers the script utilities' scene components under their type names ("PulseScale") for
// templates and scenes. Call once at start-up, before the first template is read.

namespace ardenvale {

void RegisterScriptUtilComponents();

}  // namespace ardenvale
