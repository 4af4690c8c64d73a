/*
 * Moves a character's bones between two owners, the animation and the physics bodies. All
 * switching goes through EnablePhysics, which collects the parts on first use and then sets
 * colliders, bodies and animation together. ApplyForce and Stop build on it, and both may be
 * called before Start.
 */
#include "props/Ragdoll.h"

#include <cmath>
#include <stdexcept>

#include "engine/anim/Animation.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"

namespace ardenvale {

void Ragdoll::Start() {
    // If a force arrived before the first frame, the parts are already collected, and switching
    // physics off here would freeze a body just thrown.
    if (!collected_) {
        Collect();
        EnablePhysics(false);
    }
}

void Ragdoll::Collect() {
    kestrel::GameObject* go = gameObject();
    if (collected_ || !go) return;
    collected_ = true;
    colliders = go->GetComponentsInChildren<kestrel::Collider>();
    rigidbodies = go->GetComponentsInChildren<kestrel::Rigidbody>();
    animation = go->GetComponent<kestrel::Animation>();
}

void Ragdoll::EnablePhysics(bool enable) {
    Collect();
    physics_ = enable;
    for (auto& c : colliders)
        if (!c->IsDestroyed()) c->SetEnabled(enable);
    for (auto& b : rigidbodies)
        if (!b->IsDestroyed()) b->SetIsKinematic(!enable);
    // The animation writes the bones' poses every frame: while it does, the bodies cannot move them.
    if (animation && !animation->IsDestroyed()) {
        // Switching on twice keeps the flag: the animation is already disabled the second time, so
        // neither branch runs and a later switch off still restores it.
        if (enable && animation->enabled()) {
            animation->SetEnabled(false);
            stoppedAnimation_ = true;
        } else if (!enable && stoppedAnimation_) {
            animation->SetEnabled(true);
            stoppedAnimation_ = false;
        }
    }
}

void Ragdoll::ApplyForce(kestrel::Vector3 direction) {
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z))
        throw std::invalid_argument("Ragdoll.ApplyForce: the direction must be finite");
    // Physics goes on first, since a kinematic body would ignore the impulse.
    EnablePhysics(true);
    // With the default fields, direction (1, 0, 0) gives (10, 5, 0). Each body gets this same
    // impulse, so lighter ones move off faster.
    const kestrel::Vector3 impulse = kestrel::Vector3{direction.x, direction.y + up, direction.z} * force;
    for (auto& b : rigidbodies)
        if (!b->IsDestroyed()) b->AddForce(impulse, kestrel::ForceMode::Impulse);
}

void Ragdoll::Stop() {
    EnablePhysics(false);
}

void Ragdoll::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("force", force);
    s.Field("up", up);
    if (!s.reading()) return;
    if (!std::isfinite(force)) throw std::invalid_argument("Ragdoll.force: must be finite");
    if (!std::isfinite(up)) throw std::invalid_argument("Ragdoll.up: must be finite");
}

}  // namespace ardenvale
