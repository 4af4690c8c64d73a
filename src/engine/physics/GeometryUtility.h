#pragma once
// Frustum tests for game code: the planes a camera culls with, and boxes against planes.

#include <array>
#include <span>

#include "engine/math/Frustum.h"

namespace kestrel {

class Camera;

struct GeometryUtility {
    /// The six planes of the camera's culling frustum, facing inwards: left, right, bottom, top,
    /// near, far.
    static std::array<Plane, 6> CalculateFrustumPlanes(const Camera& camera);
    /// The planes of a projection times world-to-camera matrix.
    static std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& worldToProjection) {
        return FrustumPlanes(worldToProjection);
    }
    /// Whether the bounds are at least partly on the inner side of every plane.
    static bool TestPlanesAABB(std::span<const Plane> planes, const Bounds& bounds) {
        return kestrel::TestPlanesAABB(planes, bounds);
    }
};

}  // namespace kestrel
