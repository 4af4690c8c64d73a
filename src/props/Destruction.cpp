/*
 * Turns an area into a set of hits and applies damage or a push to each. Every ApplyDamage
 * overload checks its arguments, lets the physics world fill the shared static buffer, and passes
 * the count to HitFound. HitFound first sorts the colliders into objects to break and bodies to
 * push, then handles the two groups in that order. Because the buffer and the sector planes are
 * static, one query has to finish before the next begins.
 */
#include "props/Destruction.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/math/Frustum.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "props/Destructable.h"

namespace ardenvale {

using kestrel::Collider;
using kestrel::Quaternion;
using kestrel::Vector3;

std::array<Collider*, Destruction::kMaxColliders> Destruction::destrubaleObjs{};
Vector3 Destruction::halfExtends;
std::array<kestrel::Plane, 2> Destruction::arcPlanes{};

namespace {

/// Handles the first `count` colliders of destrubaleObjs (those passing `keep`), then clears them.
template <class Keep>
void HitFound(int count, Vector3 position, float force, Keep keep) {
    auto& found = Destruction::destrubaleObjs;
    // Keeps the loop inside the buffer whatever count comes in: -1 becomes 0 and 20 becomes 16.
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), found.size());
    // What each hit is, decided before any of them is handled: breaking a Destructable changes the
    // colliders it owns.
    std::array<Destructable*, Destruction::kMaxColliders> breaks{};
    // Each collider adds at most one entry to one of the two lists, so lists of kMaxColliders
    // cannot overflow.
    std::array<kestrel::Rigidbody*, Destruction::kMaxColliders> pushes{};
    size_t nb = 0, np = 0;
    for (size_t i = 0; i < n; ++i) {
        Collider* c = found[i];
        if (!c || c->IsDestroyed() || !keep(*c)) continue;
        kestrel::GameObject* go = c->gameObject();
        if (!go) continue;
        if (auto d = go->GetComponent<Destructable>()) {
            // Only the filled part of the list is searched; reaching its end means the object is
            // new. Two colliders of one Destructable therefore lead to one ApplyDamage call.
            if (std::find(breaks.begin(), breaks.begin() + nb, d.get()) == breaks.begin() + nb)
                breaks[nb++] = d.get();
        } else if (auto rb = c->attachedRigidbody()) {
            if (std::find(pushes.begin(), pushes.begin() + np, rb.get()) == pushes.begin() + np)
                pushes[np++] = rb.get();
        }
    }
    // Tested again here because handling an earlier hit may have destroyed a later one.
    for (size_t i = 0; i < nb; ++i)
        if (!breaks[i]->IsDestroyed())
            breaks[i]->ApplyDamage(force, position, Destruction::kDestructableRadius);
    // Normalizing removes the distance, so near and far bodies get the same strength. A body at
    // (3, 0, 4) from the centre with force 10 receives (6, 0, 8).
    for (size_t i = 0; i < np; ++i)
        if (!pushes[i]->IsDestroyed())
            pushes[i]->AddForce((pushes[i]->position() - position).normalized() * force,
                                kestrel::ForceMode::Force);
    // Leaves no raw collider pointers behind for a later query to read.
    found.fill(nullptr);
}

std::span<Collider*> Buffer() {
    return std::span(Destruction::destrubaleObjs.data(), Destruction::destrubaleObjs.size());
}

bool Usable(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("Destruction.ApplyDamage: ") + what);
}

}  // namespace

void Destruction::ApplyDamage(Vector3 position, float radius, float force) {
    Require(Usable(position), "the position must be finite");
    Require(radius >= 0 && std::isfinite(radius), "the radius must be finite and not negative");
    Require(std::isfinite(force), "the force must be finite");
    const int count = kestrel::Physics::OverlapSphereNonAlloc(position, radius, Buffer(), destructableMask);
    HitFound(count, position, force, [](const Collider&) { return true; });
}

void Destruction::ApplyDamage(Vector3 position, Quaternion rotation, float x, float y, float z, float force) {
    // Here y is already a half height, while x and z are full sizes: x = 4, y = 1, z = 2 gives a
    // half size of (2, 1, 1), a box 2 high.
    const Vector3 half{x * 0.5f, y, z * 0.5f};
    Require(Usable(position), "the position must be finite");
    Require(Usable(half) && half.x >= 0 && half.y >= 0 && half.z >= 0,
            "the size must be finite and not negative");
    Require(std::isfinite(force), "the force must be finite");
    halfExtends = half;
    const int count = kestrel::Physics::OverlapBoxNonAlloc(position, half, Buffer(), rotation.normalized(),
                                                           destructableMask);
    HitFound(count, position, force, [](const Collider&) { return true; });
}

void Destruction::ApplyDamage(Vector3 position, Quaternion rotation, float radius, float angle, float force) {
    Require(Usable(position), "the position must be finite");
    Require(radius >= 0 && std::isfinite(radius), "the radius must be finite and not negative");
    Require(std::isfinite(angle), "the angle must be finite");
    Require(std::isfinite(force), "the force must be finite");
    const int count = kestrel::Physics::OverlapSphereNonAlloc(position, radius, Buffer(), destructableMask);
    // The planes must be stored before HitFound runs, because the filter below reads them from the
    // static member.
    arcPlanes = SectorPlanes(position, rotation, angle);
    HitFound(count, position, force,
             [](const Collider& c) { return kestrel::TestPlanesAABB(arcPlanes, c.bounds()); });
}

// The side directions are swung half the angle each way and then turned by the rotation. With no
// rotation and 90 degrees the normals are about (0.71, 0, 0.71) and (-0.71, 0, 0.71). A point
// straight ahead at (0, 0, 1) lies on the positive side of both; (1, 0, 0) is behind the second
// and falls outside.
std::array<kestrel::Plane, 2> Destruction::SectorPlanes(Vector3 position, Quaternion rotation, float angle) {
    const Quaternion q = rotation.normalized();
    const Vector3 up = Vector3::up();
    const Vector3 a = (q * Quaternion::AngleAxis(-angle * 0.5f, up)) * Vector3::right();
    const Vector3 b = (q * Quaternion::AngleAxis(angle * 0.5f, up)) * Vector3::left();
    // The distance term makes each plane equation zero at the position, so both planes pass
    // through the sector's tip.
    return {kestrel::Plane{a, -Vector3::Dot(a, position)}, kestrel::Plane{b, -Vector3::Dot(b, position)}};
}

}  // namespace ardenvale
