/*
 * Passes a trigger contact on to the Destructable it touched. The physics world calls
 * OnTriggerEnter with the other collider, and the component is looked up on that collider's own
 * object, so a Destructable higher up the hierarchy is not found.
 */
#include "props/Destructor.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "props/Destructable.h"

namespace ardenvale {

void Destructor::Start() {
    if (auto rb = GetComponent<kestrel::Rigidbody>()) rb->SetIsKinematic(true);
}

void Destructor::OnTriggerEnter(kestrel::Collider& other) {
    kestrel::GameObject* go = other.gameObject();
    if (!go || !transform()) return;
    if (auto d = go->GetComponent<Destructable>())
        d->ApplyDamage(explosionForce, transform()->position(), explosionRadius);
}

void Destructor::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("explosionForce", explosionForce);
    s.Field("explosionRadius", explosionRadius);
    if (!s.reading()) return;
    if (!std::isfinite(explosionForce))
        throw std::invalid_argument("Destructor.explosionForce: must be finite");
    // Written as a negated comparison so that NaN, which fails every comparison, is rejected
    // together with negative values.
    if (!(explosionRadius >= 0) || !std::isfinite(explosionRadius))
        throw std::invalid_argument("Destructor.explosionRadius: must be finite and not negative");
}

}  // namespace ardenvale
