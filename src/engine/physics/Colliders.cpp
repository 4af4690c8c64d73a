/*
 * Holds the component side of collision shapes: their settings, the checks on load and the notice
 * to the physics code that something changed. Setters and lifecycle methods do not touch the
 * Bullet world themselves; they set dirty marks, and a later sync rebuilds the shape or moves the
 * body in or out. Derived Serialize methods run the Collider one first, which marks the shape
 * dirty before their own fields are read.
 */
#include "engine/physics/Colliders.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"

namespace kestrel {

namespace {
void Refuse(const std::string& what) {
    throw std::invalid_argument(what);
}
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
void CheckLength(const char* type, const char* field, float v) {
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    if (!(v >= 0) || !std::isfinite(v))
        Refuse(std::string(type) + "." + field + ": must be finite and not negative");
}
}  // namespace

// Building the body also takes the next creation order, which later sorts contact pairs and
// overlap results.
Collider::Collider() : body_(std::make_unique<detail::PhysicsBody>(this)) {}

// Defined here because the unique_ptr needs the complete PhysicsBody, whose destructor leaves the
// world and its lists.
Collider::~Collider() = default;

void Collider::SetIsTrigger(bool on) {
    isTrigger_ = on;
    // Only the body is marked, not the shape: the sync notices the changed flag and re-adds the
    // body without rebuilding it.
    detail::MarkDirty(*body_);
}

void Collider::MarkShapeDirty() {
    shapeDirty_ = true;
    detail::MarkDirty(*body_);
}

void Collider::OnEnable() {
    detail::Register(std::static_pointer_cast<Collider>(shared_from_this()));
}

void Collider::OnDisable() {
    detail::MarkDirty(*body_);  // the next sync takes it out of the world
}

std::shared_ptr<Rigidbody> Collider::attachedRigidbody() const {
    return gameObject() ? GetComponent<Rigidbody>() : nullptr;
}

Bounds Collider::bounds() const {
    Bounds b;
    // Before the first sync, or while out of the world, the answer is a default Bounds.
    if (!body_->body || !body_->inWorld) return b;
    btVector3 mn, mx;
    body_->body->getCollisionShape()->getAabb(body_->body->getWorldTransform(), mn, mx);
    b.SetMinMax(detail::FromBt(mn), detail::FromBt(mx));
    return b;
}

void Collider::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("isTrigger", isTrigger_);
    s.Field("center", center_);
    if (!s.reading()) return;
    // Marked before the checks, so a load that throws still leaves the shape due for a rebuild
    // from what was read.
    MarkShapeDirty();
    if (!Finite(center_)) Refuse(TypeName() + ".center: must be finite");
}

void BoxCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Field("size", size_);
    // NaN would slip through the comparisons with zero, hence the separate finite test.
    if (s.reading() && (!Finite(size_) || size_.x < 0 || size_.y < 0 || size_.z < 0))
        Refuse("BoxCollider.size: must be finite and not negative");
}

void SphereCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Field("radius", radius_);
    if (s.reading()) CheckLength("SphereCollider", "radius", radius_);
}

void CapsuleCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Field("radius", radius_);
    s.Field("height", height_);
    s.Field("direction", direction_);
    if (!s.reading()) return;
    CheckLength("CapsuleCollider", "radius", radius_);
    CheckLength("CapsuleCollider", "height", height_);
    if (direction_ < 0 || direction_ > 2)
        Refuse("CapsuleCollider.direction: " + std::to_string(direction_) +
               " is not an axis (0 x, 1 y, 2 z)");
}

void MeshCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Asset("sharedMesh", sharedMesh_);
    s.Field("convex", convex_);
}

void RegisterPhysicsComponents() {
    // Collider has a pure virtual kind() and cannot be created, so it is registered as a base
    // only.
    ComponentRegistry::RegisterBase<Collider>("Collider");
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    ComponentRegistry::Register<MeshCollider>("MeshCollider");
    ComponentRegistry::Register<Rigidbody>("Rigidbody");
    ComponentRegistry::Register<CharacterJoint>("CharacterJoint");
}

}  // namespace kestrel
