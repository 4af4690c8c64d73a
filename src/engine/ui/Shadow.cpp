/*
 * Builds the shadow by rewriting the graphic's vertices on their way to drawing: ModifyMesh takes
 * the triangle stream out of the helper, ApplyShadow doubles it, and the result replaces the mesh.
 * The setters only store a value and mark the graphic dirty, so a change shows once the mesh is
 * rebuilt.
 */
#include "engine/ui/Shadow.h"

#include <algorithm>

#include "engine/core/Serializer.h"

namespace kestrel {

void Shadow::SetEffectColor(Color c) {
    if (c == effectColor_) return;
    effectColor_ = c;
    SetGraphicDirty();
}

void Shadow::SetEffectDistance(Vector2 d) {
    // Clamping comes before the comparison, so asking for 700 when 600 is already stored changes
    // nothing and marks nothing dirty.
    d.x = std::clamp(d.x, -kMaxEffectDistance, kMaxEffectDistance);
    d.y = std::clamp(d.y, -kMaxEffectDistance, kMaxEffectDistance);
    if (d == effectDistance_) return;
    effectDistance_ = d;
    SetGraphicDirty();
}

void Shadow::SetUseGraphicAlpha(bool on) {
    if (on == useGraphicAlpha_) return;
    useGraphicAlpha_ = on;
    SetGraphicDirty();
}

void Shadow::ApplyShadow(std::vector<UIVertex>& verts, Color32 color, int start, int end, float x,
                         float y) const {
    const size_t needed = verts.size() + static_cast<size_t>(end - start);
    if (verts.capacity() < needed) verts.reserve(needed);
    for (int i = start; i < end; ++i) {
        UIVertex v = verts[static_cast<size_t>(i)];
        verts.push_back(v);
        v.position.x += x;
        v.position.y += y;
        Color32 c = color;
        // The list still holds the vertex's own alpha here, because v is written back only below.
        // A color alpha of 128 on a vertex of alpha 100 gives 128 * 100 / 255 = 50, rounded down.
        if (useGraphicAlpha_)
            c.a = static_cast<uint8_t>(int(c.a) * int(verts[static_cast<size_t>(i)].color.a) / 255);
        v.color = c;
        verts[static_cast<size_t>(i)] = v;
    }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    if (!IsActive()) return;
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    ApplyShadow(stream, ToColor32(effectColor_), 0, static_cast<int>(stream.size()), effectDistance_.x,
                effectDistance_.y);
    vh.SetUIVertexTriangleStream(stream);
}

void Shadow::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("effectColor", effectColor_);
    s.Field("effectDistance", effectDistance_);
    s.Field("useGraphicAlpha", useGraphicAlpha_);
    if (ReadingValues(s)) {
        effectDistance_.x = std::clamp(effectDistance_.x, -kMaxEffectDistance, kMaxEffectDistance);
        effectDistance_.y = std::clamp(effectDistance_.y, -kMaxEffectDistance, kMaxEffectDistance);
    }
}

}  // namespace kestrel
