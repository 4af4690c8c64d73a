/*
 * Ties the name "PulseScale" in the component registry to the class implementing it.
 */
#include "scriptutil/ScriptUtilComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "scriptutil/PulseScale.h"

namespace ardenvale {

void RegisterScriptUtilComponents() {
    kestrel::ComponentRegistry::Register<PulseScale>("PulseScale");
}

}  // namespace ardenvale
