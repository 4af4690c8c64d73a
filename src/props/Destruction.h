#pragma once
// Area queries against the destruction layer (LayerUtil::Destruction): everything found inside a
// sphere, an oriented box or a sector is hit. A hit object with a Destructable breaks apart
// (Destructable::ApplyDamage with the query's position and an explosion radius of 10); any other
// hit body is pushed by a continuous force of `force` along the direction from the query's position
// to the body. At most kMaxColliders colliders are handled per query, in the order the physics
// world reports them; an object or body met through several of its colliders is hit once. A
// non-finite position, size or force, or a negative size, throws std::invalid_argument. Thread: main.

#include <array>
#include <cstddef>

#include "engine/math/Frustum.h"
#include "engine/math/Math.h"

namespace kestrel {
class Collider;
}

namespace ardenvale {

struct Destruction {
    static constexpr size_t kMaxColliders = 16;
    /// Radius of the explosion that a hit Destructable receives.
    static constexpr float kDestructableRadius = 10;
    /// The layer mask of the queries: the destruction layer only.
    static constexpr int destructableMask = 0x8000;

    /// The colliders the running query found; only valid while it handles them (cleared after).
    static std::array<kestrel::Collider*, kMaxColliders> destrubaleObjs;
    /// The half size of the last box query.
    static kestrel::Vector3 halfExtends;
    /// The side planes of the last sector query, facing into the sector.
    static std::array<kestrel::Plane, 2> arcPlanes;

    /// Sphere of `radius` at `position`.
    static void ApplyDamage(kestrel::Vector3 position, float radius, float force);
    /// Box turned by `rotation`, `x` wide, `z` deep and reaching `y` above and below `position`
    /// (its half size is (x / 2, y, z / 2)).
    static void ApplyDamage(kestrel::Vector3 position, kestrel::Quaternion rotation, float x, float y,
                            float z, float force);
    /// Sector of `radius` opening `angle` degrees about the forward axis of `rotation`: what the
    /// sphere finds whose bounds reach past both side planes.
    static void ApplyDamage(kestrel::Vector3 position, kestrel::Quaternion rotation, float radius,
                            float angle, float force);

    /// The sector's side planes through `position`, facing inwards.
    static std::array<kestrel::Plane, 2> SectorPlanes(kestrel::Vector3 position, kestrel::Quaternion rotation,
                                                      float angle);
};

}  // namespace ardenvale
