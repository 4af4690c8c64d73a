#pragma once
// Engine-side state of a collider in the Bullet world. Private to the physics facility.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>

#include "engine/math/Math.h"

namespace kestrel {
class Collider;
class Rigidbody;
class CharacterJoint;
namespace detail {

enum class BodyMode { Static, Kinematic, Dynamic };

struct PhysicsBody {
    explicit PhysicsBody(Collider* owner);
    ~PhysicsBody();  // leaves the world
    Collider* owner;
    uint64_t order;  // creation order: the stable order of query results and callbacks
    std::unique_ptr<btTriangleMesh> triangles;  // the triangles a concave mesh shape refers to
    std::unique_ptr<btCollisionShape> child;
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btRigidBody> body;
    bool inWorld = false;
    BodyMode mode = BodyMode::Static;
    bool trigger = false;
    int layer = 0;
    uint32_t filterVersion = 0;
    float mass = 0;
    Vector3 scale{0, 0, 0};
    const void* mesh = nullptr;  // the mesh and revision the shape was built from
    uint64_t meshRevision = 0;
    bool hull = false;
    Vector3 lastPosition;
    Quaternion lastRotation;
};

btVector3 ToBt(Vector3 v);
Vector3 FromBt(const btVector3& v);
btQuaternion ToBt(Quaternion q);
Quaternion FromBt(const btQuaternion& q);

/// Places one collider in the world now (creating or updating its body); false when it is not in
/// the world (disabled, inactive, destroyed).
bool SyncCollider(Collider& c);
/// Adds the collider to the world's list (once).
void Register(const std::shared_ptr<Collider>& c);
/// Joints made and dropped each step to match their bodies.
void RegisterJoint(CharacterJoint* j);
void UnregisterJoint(CharacterJoint* j);
void AddConstraint(btTypedConstraint* c, bool disableCollisionBetweenBodies);
void RemoveConstraint(btTypedConstraint* c);
/// The body a rigidbody drives after placing it, or null.
btRigidBody* BodyOf(const Rigidbody& rb);

}  // namespace detail
}  // namespace kestrel
