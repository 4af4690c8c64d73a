/*
 * Makes the asset list component available by name through the engine's registry.
 */
#include "bundles/AssetsList.h"

#include "engine/assets/ComponentRegistry.h"

namespace ardenvale {

void RegisterBundleComponents() {
    kestrel::ComponentRegistry::Register<AssetsList>("AssetsList");
}

}  // namespace ardenvale
