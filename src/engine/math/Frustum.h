#pragma once
// Planes and the view frustum: the six planes of a projection and the box-against-planes test that
// culling and game code share.

#include <array>
#include <cmath>
#include <span>

#include "engine/math/Math.h"

namespace kestrel {

/// The points p with Dot(normal, p) + distance == 0; the positive side is the one the normal faces.
struct Plane {
    Vector3 normal;
    float distance = 0;
    float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
};

/// The planes bounding what `m` (a projection times a world-to-camera matrix) sees, facing inwards:
/// left, right, bottom, top, near, far.
inline std::array<Plane, 6> FrustumPlanes(const Matrix4x4& m) {
    std::array<Plane, 6> p;
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    Vector4 v[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (size_t i = 0; i < 6; ++i) {
        Vector3 n(v[i].x, v[i].y, v[i].z);
        float len = n.magnitude();
        p[i] = len > 0 ? Plane{n / len, v[i].w / len} : Plane{n, v[i].w};
    }
    return p;
}

/// Whether the box is at least partly on the positive side of every plane (conservative: a box
/// outside near a frustum corner may still pass).
inline bool TestPlanesAABB(std::span<const Plane> planes, const Bounds& b) {
    for (const Plane& p : planes) {
        float r = std::abs(p.normal.x) * b.extents.x + std::abs(p.normal.y) * b.extents.y +
                  std::abs(p.normal.z) * b.extents.z;
        if (p.GetDistanceToPoint(b.center) + r < 0) return false;
    }
    return true;
}

}  // namespace kestrel
