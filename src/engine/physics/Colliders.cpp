#include "engine/physics/Colliders.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace kestrel {

Collider::Collider() : body_(std::make_unique<detail::PhysicsBody>(this)) {}

Collider::~Collider() = default;

void Collider::SetIsTrigger(bool on) {
    isTrigger_ = on;
}

void Collider::OnEnable() {
    detail::Register(std::static_pointer_cast<Collider>(shared_from_this()));
}

std::shared_ptr<Rigidbody> Collider::attachedRigidbody() const {
    return gameObject() ? GetComponent<Rigidbody>() : nullptr;
}

Bounds Collider::bounds() const {
    Bounds b;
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
    if (s.reading()) MarkShapeDirty();
}

void BoxCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Field("size", size_);
}

void SphereCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Field("radius", radius_);
}

void CapsuleCollider::Serialize(Serializer& s) {
    Collider::Serialize(s);
    s.Field("radius", radius_);
    s.Field("height", height_);
    s.Field("direction", direction_);
}

void RegisterPhysicsComponents() {
    ComponentRegistry::RegisterBase<Collider>("Collider");
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    ComponentRegistry::Register<Rigidbody>("Rigidbody");
}

}  // namespace kestrel
