/*
 * Turns the live particles of the system on the same object into a world-space quad mesh.
 * drawnMesh takes the current view, computes world centres, orders particle indices by sortMode,
 * then appends four vertices and six indices per particle and refills one reused mesh. bounds
 * converts positions the same way without needing a view, and drawnMesh stores its result on the
 * mesh. Nothing is written back to the particle system, so its own particle order stays untouched.
 * Serialize carries the four settings and rejects unknown enum values on reading.
 */
#include "engine/particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/detail/Strips.h"
#include "engine/render/Camera.h"

namespace kestrel {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Half of the square root of 2: the distance from a unit quad's centre to its corners, whatever
// its rotation or facing.
constexpr float kHalfDiagonal = 0.70710678f;  // of a unit quad turned any way
}  // namespace

ParticleSystemRenderer::ParticleSystemRenderer() {
    SetName("ParticleSystemRenderer");
}

// Looked up on every call instead of being cached; callers hold the returned shared_ptr while they
// read the particles.
std::shared_ptr<ParticleSystem> ParticleSystemRenderer::system() const {
    return gameObject() ? gameObject()->GetComponent<ParticleSystem>() : nullptr;
}

Bounds ParticleSystemRenderer::bounds() const {
    auto ps = system();
    Vector3 origin = transform() ? transform()->position() : Vector3();
    if (!ps || ps->particleCount() == 0) return Bounds(origin, Vector3());
    bool local = ps->main.simulationSpace == ParticleSystemSimulationSpace::Local;
    Matrix4x4 toWorld = transform()->localToWorldMatrix();
    Vector3 mn, mx;
    bool first = true;
    for (const auto& p : ps->particles()) {
        Vector3 c = local ? toWorld.MultiplyPoint3x4(p.position) : p.position;
        // Padding by the corner distance on all three axes covers any orientation, so no view is
        // needed: size 2 gives about 1.41 each way. The abs keeps mn below mx for a negative size.
        Vector3 r = Vector3::one() * (std::abs(ps->CurrentSize(p)) * kHalfDiagonal);
        // The first particle seeds both corners; otherwise the box would also stretch to the
        // initial values of mn and mx.
        mn = first ? c - r : Vector3::Min(mn, c - r);
        mx = first ? c + r : Vector3::Max(mx, c + r);
        first = false;
    }
    Bounds b;
    b.SetMinMax(mn, mx);
    return b;
}

// Each call overwrites the same mesh, so a pointer kept from an earlier call shows the latest
// rebuild. With no system or no particles it returns null and leaves the old mesh contents alone.
std::shared_ptr<Mesh> ParticleSystemRenderer::drawnMesh() const {
    auto ps = system();
    if (!ps || ps->particleCount() == 0) return nullptr;
    detail::ViewFacing view = detail::CurrentView();
    if (!mesh_) {
        mesh_ = std::make_shared<Mesh>("Particles");
        mesh_->MarkDynamic();
    }
    const auto& parts = ps->particles();
    bool local = ps->main.simulationSpace == ParticleSystemSimulationSpace::Local;
    Matrix4x4 toWorld = transform()->localToWorldMatrix();
    std::vector<Vector3> centres(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        centres[i] = local ? toWorld.MultiplyPoint3x4(parts[i].position) : parts[i].position;

    // Sorting indices keeps parts and centres aligned, since both are read through the same i
    // below.
    std::vector<size_t> order(parts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    switch (sortMode) {
        case ParticleSystemSortMode::None:
            break;
        case ParticleSystemSortMode::Distance: {
            auto far = [&](size_t i) {
                Vector3 d = centres[i] - view.position;
                // An orthographic view compares depth along its axis, as sideways offset does not
                // matter there; otherwise squared distance gives the same order as distance
                // without a root.
                return view.orthographic ? -Vector3::Dot(d, view.back) : d.sqrMagnitude();
            };
            // Descending, so the farthest quad comes first and nearer ones draw over it. The
            // stable sort keeps equal keys in the system's order, which avoids swaps between
            // rebuilds.
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return far(a) > far(b); });
            break;
        }
        case ParticleSystemSortMode::OldestInFront:
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                // Age is a fraction of lifetime, not seconds: 1 s into a 2 s life (0.5) draws over
                // 2 s into a 10 s life (0.2).
                return parts[a].normalizedAge() < parts[b].normalizedAge();
            });
            break;
        case ParticleSystemSortMode::YoungestInFront:
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return parts[a].normalizedAge() > parts[b].normalizedAge();
            });
            break;
    }

    const auto& sheet = ps->textureSheetAnimation;
    size_t n = parts.size();
    std::vector<Vector3> pos;
    std::vector<Color> col;
    std::vector<Vector2> uv;
    std::vector<uint32_t> tri;
    pos.reserve(n * 4);
    col.reserve(n * 4);
    uv.reserve(n * 4);
    tri.reserve(n * 6);
    for (size_t i : order) {
        const Particle& p = parts[i];
        Vector3 c = centres[i];
        Vector3 right = view.right, up = view.up;
        // alignment matters only in this mode; the other two modes set their own axes.
        if (renderMode == ParticleSystemRenderMode::Billboard) {
            switch (alignment) {
                case ParticleSystemRenderSpace::View:
                    break;
                case ParticleSystemRenderSpace::World:
                    right = {1, 0, 0};
                    up = {0, 1, 0};
                    break;
                case ParticleSystemRenderSpace::Local:
                    right = transform()->right();
                    up = transform()->up();
                    break;
                case ParticleSystemRenderSpace::Facing: {
                    Vector3 n = view.ToCamera(c);
                    Vector3 r = Vector3::Cross(view.up, n);
                    // The cross product vanishes when the camera direction is parallel to the
                    // view's up, so the view's right stands in before the division.
                    if (r.magnitude() < 1e-6f) r = view.right;
                    right = r / r.magnitude();
                    up = Vector3::Cross(n, right);
                    break;
                }
            }
        } else if (renderMode == ParticleSystemRenderMode::HorizontalBillboard) {
            right = {1, 0, 0};
            up = {0, 0, 1};
        } else if (renderMode == ParticleSystemRenderMode::VerticalBillboard) {
            up = {0, 1, 0};
            Vector3 flat{view.right.x, 0, view.right.z};
            // A camera rolled by 90 degrees has a vertical right axis and leaves nothing in the xz
            // plane; world x then avoids dividing by zero.
            right = flat.magnitude() > 1e-6f ? flat / flat.magnitude() : Vector3{1, 0, 0};
        }
        float phi = p.rotation * kDegToRad;
        float cs = std::cos(phi), sn = std::sin(phi);
        float half = ps->CurrentSize(p) * 0.5f;
        // Rotates the half axes within the quad's plane. At 90 degrees r becomes -up and u becomes
        // right, so the top edge turns to the right, clockwise.
        Vector3 r = (right * cs - up * sn) * half;
        Vector3 u = (right * sn + up * cs) * half;
        Rect tile = sheet.enabled ? sheet.FrameRect(sheet.FrameAt(p.normalizedAge())) : Rect{0, 0, 1, 1};
        Color colour = ps->CurrentColor(p);
        auto base = static_cast<uint32_t>(pos.size());
        // Corners run lower left, lower right, upper right, upper left; the uvs below must keep
        // this order.
        pos.insert(pos.end(), {c - r - u, c + r - u, c + r + u, c - r + u});
        uv.insert(uv.end(), {Vector2{tile.x, tile.y}, Vector2{tile.x + tile.width, tile.y},
                             Vector2{tile.x + tile.width, tile.y + tile.height},
                             Vector2{tile.x, tile.y + tile.height}});
        col.insert(col.end(), {colour, colour, colour, colour});
        // Two triangles share the diagonal from corner 0 to corner 2; the second quad, with base
        // 4, gives 4 5 6 and 4 6 7.
        tri.insert(tri.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh_->Clear();
    mesh_->SetVertices(std::move(pos));
    mesh_->SetColors(std::move(col));
    mesh_->SetUVs(std::move(uv));
    mesh_->SetTriangles(std::move(tri), 0, false);
    mesh_->SetBounds(bounds());
    return mesh_;
}

void ParticleSystemRenderer::Serialize(Serializer& s) {
    Renderer::Serialize(s);
    s.Field("renderMode", renderMode);
    s.Field("sortMode", sortMode);
    s.Field("alignment", alignment);
    s.Field("maskInteraction", maskInteraction);
    // Writing ends here; the range checks apply only to values just read.
    if (!s.reading()) return;
    if (int mask = static_cast<int>(maskInteraction); mask < 0 || mask > 2)
        throw std::invalid_argument("ParticleSystemRenderer.maskInteraction " + std::to_string(mask) +
                                    " is not 0..2");
    int mode = static_cast<int>(renderMode), sort = static_cast<int>(sortMode),
        align = static_cast<int>(alignment);
    if (align < 0 || align > 3)
        throw std::invalid_argument("ParticleSystemRenderer.alignment " + std::to_string(align) +
                                    " is not 0..3");
    // 1 is refused because the enum skips it.
    if (mode != 0 && mode != 2 && mode != 3)
        throw std::invalid_argument("ParticleSystemRenderer.renderMode " + std::to_string(mode) +
                                    " is not 0, 2 or 3");
    if (sort < 0 || sort > 3)
        throw std::invalid_argument("ParticleSystemRenderer.sortMode " + std::to_string(sort) +
                                    " is not 0..3");
}

}  // namespace kestrel
