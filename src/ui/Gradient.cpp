/*
 * Maps vertex positions to uv1 in two passes over the vertex list: the first finds the bounding
 * box, the second divides each vertex's offset by the box's size. The shader channel is requested
 * on enable and again on each mesh build, since the graphic may have no canvas yet at the first.
 */
#include "ui/Gradient.h"

#include <algorithm>
#include <limits>

#include "engine/core/Application.h"
#include "ui/ListPool.h"
#include "ui/detail/Uv1Channel.h"

namespace ardenvale::Halyard::Effects {

using kestrel::UIVertex;

void Gradient::OnEnable() {
    BaseMeshEffect::OnEnable();
    if (kestrel::Application::isPlaying) detail::EnsureUv1Channel(graphic());
}

void Gradient::ModifyMesh(kestrel::VertexHelper& vh) {
    if (!IsActive()) return;
    if (kestrel::Application::isPlaying) detail::EnsureUv1Channel(graphic());
    auto list = Collections::ListPool<UIVertex>::Get();
    std::vector<UIVertex>& verts = *list;
    vh.GetUIVertexStream(verts);
    if (!verts.empty()) {
        float xMin = std::numeric_limits<float>::max(), yMin = xMin;
        float xMax = std::numeric_limits<float>::lowest(), yMax = xMax;
        for (const UIVertex& v : verts) {
            xMin = std::min(xMin, v.position.x);
            xMax = std::max(xMax, v.position.x);
            yMin = std::min(yMin, v.position.y);
            yMax = std::max(yMax, v.position.y);
        }
        // For x from -50 to 150 the width is 200, and a vertex at x = 0 gets 0.25. The floor of 1
        // keeps a flat mesh from dividing by zero.
        const float w = std::max(xMax - xMin, 1.0f), h = std::max(yMax - yMin, 1.0f);
        for (UIVertex& v : verts)
            v.uv1 = kestrel::Vector4((v.position.x - xMin) / w, (v.position.y - yMin) / h, 0, 0);
    }
    vh.SetUIVertexTriangleStream(verts);
    Collections::ListPool<UIVertex>::Recycle(list);
}

}  // namespace ardenvale::Halyard::Effects
