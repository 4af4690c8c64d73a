/*
 * Holds a prop together until damage arrives, then hands its pieces to the physics engine. Prepare
 * sorts the colliders into two lists once, ApplyDamage switches both lists over, and FixedUpdate
 * looks after the pieces that are in motion. The lists share ownership of the colliders, so an
 * entry can outlast its destruction in the scene and is tested before use.
 */
#include "props/Destructable.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

using kestrel::Collider;

void Destructable::Start() {
    Prepare();
}

void Destructable::Prepare() {
    if (prepared_) return;
    kestrel::GameObject* go = gameObject();
    if (!go) return;
    // Set only once there is an object to search, so a call made without one can be repeated
    // later.
    prepared_ = true;
    for (auto& c : go->GetComponents<Collider>()) {
        c->SetIsTrigger(true);
        triggers.push_back(c);
    }
    // This pass must follow the one above: the object's own colliders are triggers by now, so they
    // are skipped here should the search return them as well.
    for (auto& c : go->GetComponentsInChildren<Collider>()) {
        if (!c->enabled() || c->isTrigger()) continue;
        auto rb = c->attachedRigidbody();
        if (!rb) continue;
        rb->SetIsKinematic(true);
        c->SetEnabled(false);
        destrbs.push_back(c);
    }
    skinnedMeshRenderer = go->GetComponentInChildren<kestrel::SkinnedMeshRenderer>();
}

void Destructable::ApplyDamage(float force, kestrel::Vector3 position, float radius) {
    Prepare();
    for (auto& c : destrbs) {
        if (c->IsDestroyed()) continue;
        c->SetEnabled(true);
        if (auto rb = c->attachedRigidbody()) {
            // The body has to be dynamic before the push, since a kinematic body does not respond
            // to forces.
            rb->SetIsKinematic(false);
            rb->AddExplosionForce(force, position, radius);
        }
    }
    for (auto& c : triggers)
        if (!c->IsDestroyed()) c->SetEnabled(false);
    if (skinnedMeshRenderer && !skinnedMeshRenderer->IsDestroyed())
        skinnedMeshRenderer->updateWhenOffscreen = true;
}

void Destructable::FixedUpdate() {
    for (auto& c : destrbs) {
        if (c->IsDestroyed() || !c->enabled()) continue;
        auto rb = c->attachedRigidbody();
        // The comparison is strict: with the default of -100, a piece at -100 stays awake and one
        // at -100.5 is put to sleep.
        if (rb && !rb->isKinematic() && !rb->IsSleeping() && rb->position().y < sleepHeight) rb->Sleep();
    }
}

void Destructable::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("sleepHeight", sleepHeight);
    // A NaN height would make the comparison in FixedUpdate false for every piece, so none would
    // be put to sleep.
    if (s.reading() && !std::isfinite(sleepHeight))
        throw std::invalid_argument("Destructable.sleepHeight: must be finite");
}

}  // namespace ardenvale
