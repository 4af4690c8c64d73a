/*
 * Ties each component class to its type name; changing a string here breaks templates that use the
 * old name.
 */
#include "platform/PlatformComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "platform/BatteryUtils.h"
#include "platform/FPS.h"

namespace ardenvale {

void RegisterPlatformComponents() {
    kestrel::ComponentRegistry::Register<BatteryUtils>("BatteryUtils");
    kestrel::ComponentRegistry::Register<FPS>("FPS");
}

}  // namespace ardenvale
