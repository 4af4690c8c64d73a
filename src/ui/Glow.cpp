/*
 * Builds the halo by running the base class's shadow pass many times over a pooled vertex list and
 * writing the list back as the new mesh. Each pass adds one copy of the graphic, so the vertex
 * count grows with the square of the distance.
 */
#include "ui/Glow.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Serializer.h"
#include "ui/ListPool.h"

namespace ardenvale::Halyard::Effects {

using kestrel::UIVertex;

void Glow::ModifyMesh(kestrel::VertexHelper& vh) {
    if (!IsActive()) return;
    auto list = Collections::ListPool<UIVertex>::Get();
    std::vector<UIVertex>& verts = *list;
    vh.GetUIVertexStream(verts);
    const int n = static_cast<int>(verts.size());
    const int d = std::clamp(m_GlowDistance, 0, kMaxGlowDistance);
    const size_t side = static_cast<size_t>(2 * d + 1);
    // With the default distance of 2 the square has 5 x 5 = 25 places: 24 glow copies and the
    // source, so 25n vertices, or 29n with the outline. Reserving them at once saves regrowth
    // during the passes.
    const size_t needed = side * side * static_cast<size_t>(n) + (outline ? 4u * static_cast<size_t>(n) : 0u);
    if (verts.capacity() < needed) verts.reserve(needed);

    int start = 0, end = n;
    auto pass = [&](kestrel::Color32 colour, float x, float y) {
        ApplyShadow(verts, colour, start, end, x, y);
        start = end;
        end = static_cast<int>(verts.size());
    };
    for (int i = -d; i <= d; ++i)
        for (int j = -d; j <= d; ++j) {
            if (i == 0 && j == 0) continue;
            float base = 1.0f - std::sqrt(static_cast<float>(i * i + j * j)) / static_cast<float>(d + 1);
            // At distance 2 with power 2, offset (1, 0) gives (1 - 1/3)^2 = 0.44. At distance 3
            // the corner (3, 3) gives 1 - 4.24/4, below zero; without the clamp, a fractional
            // power of it would be NaN.
            float factor = std::pow(std::max(base, 0.0f), m_FadePower);
            kestrel::Color c = m_GlowColor;
            c.a *= factor;
            pass(kestrel::ToColor32(c), static_cast<float>(i) * m_GlowStep,
                 static_cast<float>(j) * m_GlowStep);
        }
    if (outline) {
        const kestrel::Color32 c = kestrel::ToColor32(effectColor());
        const kestrel::Vector2 e = effectDistance();
        pass(c, e.x, e.y);
        pass(c, e.x, -e.y);
        pass(c, -e.x, e.y);
        pass(c, -e.x, -e.y);
    }
    vh.SetUIVertexTriangleStream(verts);
    Collections::ListPool<UIVertex>::Recycle(list);
}

void Glow::Serialize(kestrel::Serializer& s) {
    Shadow::Serialize(s);
    s.Field("outline", outline);
    s.Field("m_GlowColor", m_GlowColor);
    s.Field("m_GlowDistance", m_GlowDistance);
    s.Field("m_GlowStep", m_GlowStep);
    s.Field("m_FadePower", m_FadePower);
    if (ReadingValues(s)) SetGraphicDirty();
}

}  // namespace ardenvale::Halyard::Effects
