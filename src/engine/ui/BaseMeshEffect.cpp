/*
 * Asks the graphic beside the effect for new vertices whenever the effect is switched on or off,
 * after the base class has handled the change.
 */
#include "engine/ui/BaseMeshEffect.h"

#include "engine/core/GameObject.h"

namespace kestrel {

Graphic* BaseMeshEffect::graphic() const {
    GameObject* go = gameObject();
    if (!go || go->IsDestroyed()) return nullptr;
    auto g = go->GetComponent<Graphic>();
    // The raw pointer does not keep the graphic alive, so use it at once.
    return g && !g->IsDestroyed() ? g.get() : nullptr;
}

void BaseMeshEffect::SetGraphicDirty() const {
    if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void BaseMeshEffect::OnEnable() {
    UIBehaviour::OnEnable();
    SetGraphicDirty();
}

void BaseMeshEffect::OnDisable() {
    UIBehaviour::OnDisable();
    SetGraphicDirty();
}

}  // namespace kestrel
