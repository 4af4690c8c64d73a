/*
 * Holds the settings of a simulated body and passes requests for motion on to the Bullet body
 * behind it. The setters of settings clean and store the value, then mark the object's colliders
 * dirty, so the bodies take it at the next sync. Calls about motion first ask detail::BodyOf for
 * the body, which places it, and then act on it at once. Without a body the pose is read from the
 * transform, velocities read as zero and pushes are dropped; a kinematic body ignores pushes and
 * velocity changes too.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/PhysicsInternal.h"

namespace kestrel {

using detail::FromBt;
using detail::ToBt;

namespace {
// NaN and both infinities become 0, so an infinite drag turns into no drag, not a huge one.
float NonNegative(float v) {
    return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

Collider* Rigidbody::driven() const {
    if (!gameObject()) return nullptr;
    // Takes the first active collider in component order, so disabling that collider hands the
    // body over to the next enabled one.
    for (auto& comp : gameObject()->components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

void Rigidbody::Changed() {
    if (gameObject()) detail::MarkObjectDirty(*gameObject());
}
void Rigidbody::OnObjectDestroy() {
    Changed();  // its colliders become static
    Component::OnObjectDestroy();
}

void Rigidbody::SetMass(float m) {
    // Zero, negative and non-finite masses end at 1e-7. It must stay above zero because Bullet
    // treats a mass of 0 as a static body.
    mass_ = std::isfinite(m) ? std::max(m, 1e-7f) : 1e-7f;
    Changed();
}
void Rigidbody::SetDrag(float d) {
    drag_ = NonNegative(d);
    Changed();
}
void Rigidbody::SetAngularDrag(float d) {
    angularDrag_ = NonNegative(d);
    Changed();
}
void Rigidbody::SetIsKinematic(bool on) {
    isKinematic_ = on;
    Changed();
}
void Rigidbody::SetUseGravity(bool on) {
    useGravity_ = on;
    Changed();
    // A sleeping body is not moved by the simulation, so without waking it would ignore the change
    // of gravity.
    if (auto* b = detail::BodyOf(*this)) b->activate(true);
}
void Rigidbody::SetConstraints(int32_t flags) {
    // Keeps bits 1 to 6 only: flags of 131 (bits 0, 1 and 7) are stored as 2, the freeze of X.
    constraints_ = flags & kFreezeAll;
    Changed();
}

Vector3 Rigidbody::position() const {
    if (auto* b = detail::BodyOf(*this)) return FromBt(b->getWorldTransform().getOrigin());
    return transform() ? transform()->position() : Vector3{};
}
void Rigidbody::SetPosition(Vector3 p) {
    if (!Finite(p) || !transform()) return;
    transform()->SetPosition(p);
    // Called for its effect, not its result: the body is placed at the new position now instead of
    // at the next sync.
    detail::BodyOf(*this);
}
Quaternion Rigidbody::rotation() const {
    if (auto* b = detail::BodyOf(*this)) return FromBt(b->getWorldTransform().getRotation());
    return transform() ? transform()->rotation() : Quaternion::identity();
}
void Rigidbody::SetRotation(Quaternion q) {
    if (!transform()) return;
    transform()->SetRotation(q);
    detail::BodyOf(*this);
}
Vector3 Rigidbody::velocity() const {
    auto* b = detail::BodyOf(*this);
    return b ? FromBt(b->getLinearVelocity()) : Vector3{};
}
void Rigidbody::SetVelocity(Vector3 v) {
    auto* b = detail::BodyOf(*this);
    if (!b || !Finite(v) || isKinematic_) return;
    // Multiplies axis by axis: (3, 4, 0) with a linear factor of (1, 0, 1) sets (3, 0, 0), so an
    // axis with factor 0 gains no speed. Bullet does not wake a body for a new velocity, hence the
    // activate call.
    b->setLinearVelocity(ToBt(v) * b->getLinearFactor());
    b->activate(true);
}
Vector3 Rigidbody::angularVelocity() const {
    auto* b = detail::BodyOf(*this);
    return b ? FromBt(b->getAngularVelocity()) : Vector3{};
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
    auto* b = detail::BodyOf(*this);
    if (!b || !Finite(w) || isKinematic_) return;
    b->setAngularVelocity(ToBt(w) * b->getAngularFactor());
    b->activate(true);
}

void Rigidbody::Sleep() {
    if (auto* b = detail::BodyOf(*this); b && !isKinematic_) {
        // The speeds are cleared first, or the body would go on with its old motion when something
        // wakes it.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}
void Rigidbody::WakeUp() {
    if (auto* b = detail::BodyOf(*this); b && !isKinematic_) b->activate(true);
}
bool Rigidbody::IsSleeping() const {
    auto* b = detail::BodyOf(*this);
    return b && !isKinematic_ && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    auto* b = detail::BodyOf(*this);
    if (!b || isKinematic_ || !Finite(force)) return;
    btVector3 f = ToBt(force);
    // For a mass of 2, a force of 10 and a step of 0.02 s the speed grows by 0.1 with Force, 0.2
    // with Acceleration, 5 with Impulse and 10 with VelocityChange. The first two add up in Bullet
    // until the step uses them.
    switch (mode) {
        case ForceMode::Force:
            b->applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            b->applyCentralForce(f * mass_);
            break;
        case ForceMode::Impulse:
            b->applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            b->setLinearVelocity(b->getLinearVelocity() + f * b->getLinearFactor());
            break;
    }
    b->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    auto* b = detail::BodyOf(*this);
    if (!b || isKinematic_ || !Finite(torque)) return;
    btVector3 t = ToBt(torque);
    // Bullet offers the inverse tensor in world space; turning it back lets Acceleration multiply
    // by the inertia that the step will divide out again.
    btMatrix3x3 inertia = b->getInvInertiaTensorWorld().inverse();
    switch (mode) {
        case ForceMode::Force:
            b->applyTorque(t);
            break;
        case ForceMode::Acceleration:
            b->applyTorque(inertia * t);
            break;
        case ForceMode::Impulse:
            b->applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            b->setAngularVelocity(b->getAngularVelocity() + t * b->getAngularFactor());
            break;
    }
    b->activate(true);
}

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
        !Finite(position))
        return;
    Vector3 p = this->position();
    float distance = (p - position).magnitude();
    float scale = 1.0f;
    // A radius of 0 or less means full force at any distance. Otherwise a force of 100 with radius
    // 10 and distance 4 is scaled by 0.6 to 60.
    if (radius > 0) {
        if (distance > radius) return;
        scale = 1.0f - distance / radius;
    }
    // Only the direction uses the lowered centre. For a centre at the origin, a body at (3, 0, 0)
    // and a modifier of 4, the push points along (0.6, 0.8, 0), while the falloff still uses
    // distance 3.
    Vector3 from = position - Vector3::up() * upwardsModifier;
    Vector3 dir = p - from;
    float len = dir.magnitude();
    // A body right at the centre has no direction to normalise, so it is pushed straight up.
    dir = len > 1e-6f ? dir / len : Vector3::up();
    AddForce(dir * (force * scale), mode);
}

void Rigidbody::Serialize(Serializer& s) {
    Component::Serialize(s);
    s.Field("mass", mass_);
    s.Field("drag", drag_);
    s.Field("angularDrag", angularDrag_);
    s.Field("isKinematic", isKinematic_);
    s.Field("useGravity", useGravity_);
    s.Field("constraints", constraints_);
    if (!s.reading()) return;
    // Reading writes the fields directly, past the setters, and a check below may throw with the
    // new values already stored; marking comes first so the bodies are updated either way.
    Changed();
    auto refuse = [](const std::string& what) { throw std::invalid_argument("Rigidbody." + what); };
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(mass_ > 0) || !std::isfinite(mass_)) refuse("mass: must be finite and positive");
    if (!(drag_ >= 0) || !std::isfinite(drag_)) refuse("drag: must be finite and not negative");
    if (!(angularDrag_ >= 0) || !std::isfinite(angularDrag_))
        refuse("angularDrag: must be finite and not negative");
    if (constraints_ & ~kFreezeAll)
        refuse("constraints: " + std::to_string(constraints_) + " has bits that freeze nothing (2 to 64)");
}

}  // namespace kestrel
