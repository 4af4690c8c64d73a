/*
 * Writes a fixed corner value into uv1 of each vertex in place, after asking for the uv1 channel,
 * and leaves the vertex count and order as they are.
 */
#include "ui/GradientMask.h"

#include "engine/core/Application.h"
#include "ui/detail/Uv1Channel.h"

namespace ardenvale::Halyard::Effects {

const std::array<kestrel::Vector2, 4> GradientMask::uv = {kestrel::Vector2(0, 1), kestrel::Vector2(1, 1),
                                                          kestrel::Vector2(1, 0), kestrel::Vector2(0, 0)};

void GradientMask::OnEnable() {
    BaseMeshEffect::OnEnable();
    if (kestrel::Application::isPlaying) detail::EnsureUv1Channel(graphic());
}

void GradientMask::ModifyMesh(kestrel::VertexHelper& vh) {
    if (!IsActive()) return;
    if (kestrel::Application::isPlaying) detail::EnsureUv1Channel(graphic());
    kestrel::UIVertex v;
    for (int i = 0, n = vh.currentVertCount(); i < n; ++i) {
        vh.PopulateUIVertex(v, i);
        // Vertex 6 is the third of its quad and gets uv[2], (1, 0). This relies on four vertices
        // per quad, which a triangle stream would not keep.
        const kestrel::Vector2 corner = uv[static_cast<size_t>(i % 4)];
        v.uv1 = kestrel::Vector4(corner.x, corner.y, 0, 0);
        vh.SetUIVertex(v, i);
    }
}

}  // namespace ardenvale::Halyard::Effects
