/*
 * Maps the names "RoleVision" and "RoleEffectConfig", the same strings their TypeName() returns,
 * to the component classes in the registry.
 */
#include "render/role/RenderRoleComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "render/role/RoleEffectConfig.h"
#include "render/role/RoleVision.h"

namespace ardenvale {

void RegisterRenderRoleComponents() {
    using kestrel::ComponentRegistry;
    ComponentRegistry::Register<RoleVision>("RoleVision");
    ComponentRegistry::Register<RoleEffectConfig>("RoleEffectConfig");
}

}  // namespace ardenvale
