/*
 * Ties type names to prop classes so that templates can create them by name.
 */
#include "props/PropsComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/Colliders.h"
#include "props/Destructable.h"
#include "props/Destructor.h"
#include "props/JumpGizmos.h"
#include "props/Ragdoll.h"
#include "props/TableDestruction.h"
#include "props/TablePhysical.h"
#include "props/TableTrigger.h"

namespace ardenvale {

void RegisterPropsComponents() {
    using kestrel::ComponentRegistry;
    kestrel::RegisterPhysicsComponents();
    // Destructable, Destructor, Ragdoll and JumpGizmos return these same texts from TypeName, so
    // renaming one means changing both places.
    ComponentRegistry::Register<Destructable>("Destructable");
    ComponentRegistry::Register<Destructor>("Destructor");
    ComponentRegistry::Register<TableDestruction>("TableDestruction");
    ComponentRegistry::Register<TableTrigger>("TableTrigger");
    ComponentRegistry::Register<TablePhysical>("TablePhysical");
    ComponentRegistry::Register<Ragdoll>("Ragdoll");
    ComponentRegistry::Register<JumpGizmos>("JumpGizmos");
}

}  // namespace ardenvale
