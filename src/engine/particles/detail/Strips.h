#pragma once
// Geometry shared by the particle, line and trail renderers: the view of the camera drawing now and
// camera-facing strips. Thread: main.

#include <vector>

#include "engine/math/Math.h"

namespace kestrel {
class Mesh;
}

namespace kestrel::detail {

/// Where the drawing camera is and how it is turned (world space).
struct ViewFacing {
    Vector3 position;
    Vector3 right{1, 0, 0}, up{0, 1, 0}, back{0, 0, -1};  // back: from the view towards the camera
    bool orthographic = true;
    /// The unit direction from `p` towards the camera.
    Vector3 ToCamera(Vector3 p) const;
};

/// Camera::current's view; without a current camera one at -z infinity looking along +z.
ViewFacing CurrentView();

struct StripPoint {
    Vector3 position;  // world
    float width = 1;
    Color color = Color::white();
    float u = 0;
};

/// Fills `mesh` with a strip through `points` turned towards the camera: two vertices a point, at
/// position +/- side * width / 2 with side = normalize(cross(tangent, toCamera)), v = 1 on the +side
/// and 0 on the other; two counter-clockwise (as seen by the camera) triangles a segment.
/// `closed`: the last point repeats the first, and the tangents there join both ends.
/// Fewer than two points empty the mesh.
void BuildStrip(Mesh& mesh, const std::vector<StripPoint>& points, const ViewFacing& view, bool closed);

/// The box around the points grown by half their widest width (empty at `fallback` without points).
Bounds StripBounds(const std::vector<StripPoint>& points, Vector3 fallback);

}  // namespace kestrel::detail
