/*
 * Forwards input processing and pointer release to the event system on the same object, which is
 * looked up anew on each call, so no pointer to a destroyed one is kept.
 */
#include "engine/ui/StandaloneInputModule.h"

#include "engine/core/GameObject.h"
#include "engine/ui/EventSystem.h"

namespace kestrel {

EventSystem* StandaloneInputModule::eventSystem() const {
    GameObject* go = gameObject();
    if (!go || go->IsDestroyed()) return nullptr;
    auto es = go->GetComponent<EventSystem>();
    return es && !es->IsDestroyed() ? es.get() : nullptr;
}

bool StandaloneInputModule::IsActiveModule() const {
    EventSystem* es = eventSystem();
    return isActiveAndEnabled() && es && es->isActiveAndEnabled() && EventSystem::current() == es;
}

void StandaloneInputModule::Process() {
    if (!isActiveAndEnabled()) return;
    if (EventSystem* es = eventSystem()) es->DeliverInput();
}

void StandaloneInputModule::OnDisable() {
    // Process delivers nothing while the module is disabled, so presses in progress have to be
    // ended here.
    if (EventSystem* es = eventSystem()) es->ReleasePointers();
    UIBehaviour::OnDisable();
}

}  // namespace kestrel
