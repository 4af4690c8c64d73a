/*
 * Passes the camera's culling matrix to FrustumPlanes; it is defined here because the header only
 * declares Camera.
 */
#include "engine/physics/GeometryUtility.h"

#include "engine/render/Camera.h"

namespace kestrel {

std::array<Plane, 6> GeometryUtility::CalculateFrustumPlanes(const Camera& camera) {
    return FrustumPlanes(camera.cullingMatrix());
}

}  // namespace kestrel
