#pragma once
// Engine-side state of a collider in the Bullet world. Private to the physics facility.

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace kestrel {
class Collider;
class Rigidbody;
class CharacterJoint;
class GameObject;
namespace detail {

enum class BodyMode { Static, Kinematic, Dynamic };

constexpr size_t kNoSlot = ~size_t{0};

/// The body of one collider. It watches its collider's transform: a move marks it dirty, and the
/// next sync (a step or a query) places it again; bodies that are not dirty keep their placement.
/// A transform that the step wrote tells of no move until its world matrix is computed again, so
/// until then (the next query computes it) each sync compares it with what the step wrote.
struct PhysicsBody final : TransformWatcher {
    explicit PhysicsBody(Collider* owner);
    ~PhysicsBody();  // leaves the world and every list
    PhysicsBody(const PhysicsBody&) = delete;
    PhysicsBody& operator=(const PhysicsBody&) = delete;
    void OnTransformMoved(Transform& t) override;

    Collider* owner;
    uint64_t order;  // creation order: the stable order of query results and callbacks
    std::unique_ptr<btTriangleMesh> triangles;  // the triangles a concave mesh shape refers to
    std::unique_ptr<btCollisionShape> child;    // the shape itself
    std::unique_ptr<btCompoundShape> compound;  // the shape moved off the object's origin, or null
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
    Vector3 wrotePosition;  // what the last step wrote to the transform
    Quaternion wroteRotation;

    std::weak_ptr<Transform> watched;  // the transform this body watches
    bool dirty = true;                 // moved or changed since it was last placed
    size_t slot = kNoSlot;             // in the world's list of registered bodies
    size_t dirtySlot = kNoSlot;        // in the list of dirty bodies
    size_t meshSlot = kNoSlot;         // in the list of mesh colliders' bodies
    size_t writtenSlot = kNoSlot;      // in the list of bodies whose transform the step wrote
};

btVector3 ToBt(Vector3 v);
Vector3 FromBt(const btVector3& v);
btQuaternion ToBt(Quaternion q);
Quaternion FromBt(const btQuaternion& q);

/// Places one collider in the world now (creating or updating its body); false when it is not in
/// the world (disabled, inactive, destroyed).
bool SyncCollider(Collider& c);
/// Adds the collider to the world's list (once) and marks it dirty.
void Register(const std::shared_ptr<Collider>& c);
/// Marks the body for placing and updating at the next sync.
void MarkDirty(PhysicsBody& b);
/// Marks every collider on the object dirty (its Rigidbody changed).
void MarkObjectDirty(const GameObject& go);
/// Joints made and dropped each step to match their bodies.
void RegisterJoint(CharacterJoint* j);
void UnregisterJoint(CharacterJoint* j);
void AddConstraint(btTypedConstraint* c, bool disableCollisionBetweenBodies);
void RemoveConstraint(btTypedConstraint* c);
/// The body a rigidbody drives after placing it, or null.
btRigidBody* BodyOf(const Rigidbody& rb);

}  // namespace detail
}  // namespace kestrel
