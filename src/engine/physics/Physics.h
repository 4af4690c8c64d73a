#pragma once
// The physics world: gravity, layer collision rules, queries and contact callbacks. The world steps
// once per engine fixed step (Time::fixedDeltaTime): colliders are placed from their transforms, the
// simulation advances one step, rigidbodies write their transforms back, then trigger and collision
// enter/stay/exit are delivered. Thread: main.
//
// Layers are GameObject::layer (0..31). Two colliders whose layers ignore each other neither
// collide nor trigger. Queries see colliders as they are placed now (they place moved ones first).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

class Collider;
class Rigidbody;
class Camera;

/// Whether queries see triggers; UseGlobal takes Physics::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const;
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // points from the other collider towards this one
    float separation = 0;
};

/// What a collision callback receives: the other side and the contacts.
struct Collision {
    Collider* collider = nullptr;  // the other collider
    Collider* thisCollider = nullptr;
    Vector3 relativeVelocity;
    std::vector<ContactPoint> contacts;
};

/// Implemented by components told of triggers touching their object's colliders.
class ITriggerListener {
public:
    virtual ~ITriggerListener() = default;
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
};

/// Implemented by components told of collisions of their object's colliders.
class ICollisionListener {
public:
    virtual ~ICollisionListener() = default;
    virtual void OnCollisionEnter(Collision& collision) {}
    virtual void OnCollisionExit(Collision& collision) {}
};

constexpr int32_t kAllLayers = -1;

class Physics {
public:
    static Vector3 gravity();
    static void SetGravity(Vector3 g);
    static bool queriesHitTriggers;

    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    /// Nearest hit along the ray within maxDistance, or false.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = 1e30f,
                        int32_t layerMask = kAllLayers,
                        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Every collider the ray hits, nearest first.
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = 1e30f,
                                              int32_t layerMask = kAllLayers,
                                              QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Fills `out` with the nearest hits (as many as fit) and answers how many it wrote.
    static int RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHit> out,
                               float maxDistance = 1e30f, int32_t layerMask = kAllLayers,
                               QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Sweeps a sphere along the ray; the hit is the first collider it touches.
    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                           float maxDistance = 1e30f, int32_t layerMask = kAllLayers,
                           QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Colliders touching or inside the sphere, in a stable order (creation order).
    static std::vector<Collider*> OverlapSphere(
        Vector3 center, float radius, int32_t layerMask = kAllLayers,
        QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static int OverlapSphereNonAlloc(Vector3 center, float radius, std::span<Collider*> out,
                                     int32_t layerMask = kAllLayers,
                                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    /// Colliders touching or inside the box of `halfExtents` turned by `orientation`.
    static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                             Quaternion orientation = Quaternion::identity(),
                                             int32_t layerMask = kAllLayers,
                                             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
    static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<Collider*> out,
                                  Quaternion orientation = Quaternion::identity(),
                                  int32_t layerMask = kAllLayers,
                                  QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

    /// Brings every collider up to date now, including what changes without telling (an object's
    /// layer, a Rigidbody added); each step does this first. Queries place the colliders that moved
    /// or changed since the last query themselves.
    static void SyncTransforms();
    /// One simulation step of `dt` seconds with its callbacks; the engine calls it each fixed step.
    static void Simulate(float dt);
};

}  // namespace kestrel
