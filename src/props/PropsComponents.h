#pragma once
// Registers the gameplay props under their template type names: "Destructable", "Destructor",
// "TableDestruction", "TableTrigger", "TablePhysical", "Ragdoll", "JumpGizmos", after the engine's
// physics types they build on. Call at start-up, before the first template is read; calling again
// does nothing. Thread: main.

namespace ardenvale {

void RegisterPropsComponents();

}  // namespace ardenvale
