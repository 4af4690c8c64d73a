/*
 * Builds a ribbon mesh that faces the camera from a list of points, and computes the box around
 * such a list. BuildStrip takes the view as an argument, which CurrentView can supply, and asks it
 * at each point for the direction towards the camera. Directions too short to normalize are
 * replaced by a fallback that the caller of Unit picks, so doubled points or a tangent along the
 * line of sight still give a usable strip.
 */
#include "engine/particles/detail/Strips.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"

namespace kestrel::detail {

namespace {
Vector3 Unit(Vector3 v, Vector3 fallback) {
    float m = v.magnitude();
    return m > 1e-7f ? v / m : fallback;
}
}  // namespace

Vector3 ViewFacing::ToCamera(Vector3 p) const {
    // Orthographic view rays are parallel, so one direction serves every point. In perspective a
    // point at the camera itself has no direction and takes `back`.
    return orthographic ? back : Unit(position - p, back);
}

ViewFacing CurrentView() {
    ViewFacing v;
    Camera* cam = Camera::current;
    if (!cam) return v;
    Matrix4x4 m = cam->cameraToWorldMatrix();
    v.position = m.MultiplyPoint3x4(Vector3());
    v.right = Unit(m.MultiplyVector({1, 0, 0}), {1, 0, 0});
    v.up = Unit(m.MultiplyVector({0, 1, 0}), {0, 1, 0});
    v.back = Unit(m.MultiplyVector({0, 0, 1}), {0, 0, -1});
    v.orthographic = cam->orthographic;
    return v;
}

void BuildStrip(Mesh& mesh, const std::vector<StripPoint>& points, const ViewFacing& view, bool closed) {
    size_t n = points.size();
    std::vector<Vector3> pos;
    std::vector<Color> col;
    std::vector<Vector2> uv;
    std::vector<uint32_t> tri;
    if (n >= 2) {
        pos.reserve(n * 2);
        col.reserve(n * 2);
        uv.reserve(n * 2);
        tri.reserve((n - 1) * 6);
        // Where the strip runs straight at the camera the cross product vanishes; reusing the
        // previous point's side keeps it from twisting there.
        Vector3 lastSide = view.up;
        for (size_t i = 0; i < n; ++i) {
            Vector3 p = points[i].position;
            Vector3 prev, next;
            // In a closed strip the last point repeats the first, so the neighbour across the seam
            // is one further in: with n = 5, point 0 looks back to point 3 and point 4 looks on to
            // point 1.
            if (i > 0)
                prev = points[i - 1].position;
            else
                prev = closed && n > 2 ? points[n - 2].position : p;
            if (i + 1 < n)
                next = points[i + 1].position;
            else
                next = closed && n > 2 ? points[1].position : p;
            // Adding unit directions bisects the corner whatever the segment lengths. At an open
            // end one term is zero and the other decides.
            Vector3 tangent = Unit(Unit(next - p, Vector3()) + Unit(p - prev, Vector3()), Vector3());
            // A full reversal cancels the sum.
            if (tangent == Vector3()) tangent = Unit(next - prev, view.right);
            Vector3 side = Vector3::Cross(tangent, view.ToCamera(p));
            side = Unit(side, lastSide);
            lastSide = side;
            Vector3 half = side * (points[i].width * 0.5f);
            pos.push_back(p + half);
            pos.push_back(p - half);
            col.push_back(points[i].color);
            col.push_back(points[i].color);
            uv.push_back({points[i].u, 1});
            uv.push_back({points[i].u, 0});
            if (i + 1 < n) {
                auto b = static_cast<uint32_t>(i * 2);
                // Point i owns vertices 2i and 2i + 1, so segment 1 gives 2, 3, 4 and 3, 5, 4,
                // which share the edge 3-4.
                tri.insert(tri.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
            }
        }
    }
    mesh.Clear();
    mesh.SetVertices(std::move(pos));
    mesh.SetColors(std::move(col));
    mesh.SetUVs(std::move(uv));
    mesh.SetTriangles(std::move(tri), 0, false);
    mesh.SetBounds(StripBounds(points, Vector3()));
}

Bounds StripBounds(const std::vector<StripPoint>& points, Vector3 fallback) {
    if (points.empty()) return Bounds(fallback, Vector3());
    Vector3 mn = points[0].position, mx = mn;
    float widest = 0;
    for (const auto& p : points) {
        mn = Vector3::Min(mn, p.position);
        mx = Vector3::Max(mx, p.position);
        // A negative width only swaps the two sides, so its size still counts.
        widest = std::max(widest, std::abs(p.width));
    }
    Vector3 grow = Vector3::one() * (widest * 0.5f);
    Bounds b;
    b.SetMinMax(mn - grow, mx + grow);
    return b;
}

}  // namespace kestrel::detail
