/*
 * Rewrites a graphic's finished mesh so that one part of it is drawn two or four times. ModifyMesh
 * takes the vertices out as a plain triangle list, squeezes them towards the minimum side with
 * SimpleScale or SlicedScale, and both of these end in MirrorVerts, which appends the reflected
 * copies. The squeeze has to come first, because the copies are reflected about the centre of the
 * same rectangle. A changed type or a loaded value marks the graphic dirty so that the mesh is
 * built again.
 */
#include "ui/Mirror.h"

#include <stdexcept>
#include <string>

#include "engine/core/Serializer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "ui/ListPool.h"

namespace ardenvale::Halyard::Effects {

using kestrel::Image;
using kestrel::Rect;
using kestrel::UIVertex;
using kestrel::Vector2;

void Mirror::SetMirrorType(MirrorType type) {
    if (type == m_MirrorType) return;
    m_MirrorType = type;
    SetGraphicDirty();
}

void Mirror::SetNativeSize() {
    auto* g = graphic();
    auto* image = dynamic_cast<Image*>(g);
    auto sprite = image ? image->activeSprite() : nullptr;
    kestrel::RectTransform* rt = rectTransform();
    if (sprite && rt) {
        Vector2 size(sprite->rect().width / image->pixelsPerUnit(),
                     sprite->rect().height / image->pixelsPerUnit());
        // With both anchors on one point the size delta is the whole size, not an addition to a
        // stretched span. A 64 x 32 sprite at 1 pixel per unit becomes 128 x 64 for Quarter.
        rt->SetAnchorMax(rt->anchorMin());
        if (m_MirrorType != MirrorType::Vertical) size.x *= 2;
        if (m_MirrorType != MirrorType::Horizontal) size.y *= 2;
        rt->SetSizeDelta(size);
    }
    SetGraphicDirty();
}

void Mirror::ModifyMesh(kestrel::VertexHelper& vh) {
    if (!IsActive()) return;
    kestrel::Graphic* g = graphic();
    if (!g) return;
    auto list = Collections::ListPool<UIVertex>::Get();
    std::vector<UIVertex>& verts = *list;
    vh.GetUIVertexStream(verts);
    const Rect r = g->GetPixelAdjustedRect();
    bool changed = true;
    if (auto* image = dynamic_cast<Image*>(g)) {
        switch (image->type()) {
            case Image::Type::Simple:
                SimpleScale(r, verts);
                break;
            case Image::Type::Sliced:
                SlicedScale(r, verts);
                break;
            default:
                changed = false;
                break;  // tiled and filled images keep their geometry
        }
    } else {
        SimpleScale(r, verts);
    }
    // The mesh must be written before the list goes back to the pool, since recycling clears it.
    // When nothing changed, the mesh keeps its own vertices.
    if (changed) vh.SetUIVertexTriangleStream(verts);
    Collections::ListPool<UIVertex>::Recycle(list);
}

void Mirror::SimpleScale(const Rect& r, std::vector<UIVertex>& verts) const {
    const bool hor = m_MirrorType != MirrorType::Vertical, ver = m_MirrorType != MirrorType::Horizontal;
    for (UIVertex& v : verts) {
        // Halves the distance to the minimum edge, wherever the pivot lies: in a rectangle from
        // -50 to 50, x = 50 moves to 0 and x = -50 stays.
        if (hor) v.position.x = (v.position.x + r.xMin()) * 0.5f;
        if (ver) v.position.y = (v.position.y + r.yMin()) * 0.5f;
    }
    MirrorVerts(r, verts);
}

namespace {

bool Same(const kestrel::Vector3& a, const kestrel::Vector3& b) {
    return a == b;
}
// Tests the triangle starting at index t, which needs t + 2 to be a valid index. Two corners at
// exactly the same position make it degenerate.
bool Degenerate(const std::vector<UIVertex>& v, size_t t) {
    const auto &a = v[t].position, &b = v[t + 1].position, &c = v[t + 2].position;
    return Same(a, b) || Same(b, c) || Same(a, c);
}

// Squeezes one coordinate towards the minimum side, keeping the border next to it at full size:
// coordinates up to the border's end stay, the others move halfway to the minimum. When the border
// is wider than half the rectangle, everything from the centre on collapses onto the centre.
// Coordinates are measured from the rectangle's minimum, so the rule holds for any pivot.
float SqueezeSliced(float value, float min, float size, float border) {
    // With min 0, size 100 and border 20, the value 20 stays, 80 becomes 40 and 100 becomes 50.
    // With border 60, both 60 and 100 land on the centre, 50.
    const float centre = min + size * 0.5f;
    if (size * 0.5f < border && value >= centre) return centre;
    if (value - min > border) return (value + min) * 0.5f;
    return value;
}

}  // namespace

void Mirror::SlicedScale(const Rect& r, std::vector<UIVertex>& verts) const {
    auto* image = dynamic_cast<Image*>(graphic());
    auto sprite = image ? image->activeSprite() : nullptr;
    if (!image || !sprite || !image->hasBorder()) {
        SimpleScale(r, verts);
        return;
    }
    kestrel::Vector4 border = sprite->border() * (1.0f / image->pixelsPerUnit());  // left, bottom, right, top
    // Borders that do not fit together are shrunk in proportion: 60 and 60 in a width of 80 become
    // 40 each. The sum is tested against zero as well because it is the divisor.
    if (border.x + border.z > r.width && border.x + border.z > 0) {
        const float k = r.width / (border.x + border.z);
        border.x *= k;
        border.z *= k;
    }
    if (border.y + border.w > r.height && border.y + border.w > 0) {
        const float k = r.height / (border.y + border.w);
        border.y *= k;
        border.w *= k;
    }
    const bool hor = m_MirrorType != MirrorType::Vertical, ver = m_MirrorType != MirrorType::Horizontal;
    for (UIVertex& v : verts) {
        if (hor) v.position.x = SqueezeSliced(v.position.x, r.xMin(), r.width, border.x);
        if (ver) v.position.y = SqueezeSliced(v.position.y, r.yMin(), r.height, border.y);
    }
    // Squeezing collapses the far borders: drop the triangles that became degenerate, filling each
    // hole with the last remaining triangle.
    size_t count = verts.size();
    for (size_t t = 0; t + 2 < count;) {
        if (Degenerate(verts, t)) {
            // The index t does not advance here, because the triangle moved into the hole has not
            // been tested yet. If t is already the last triangle, it is copied onto itself and cut
            // off by the resize.
            count -= 3;
            for (size_t k = 0; k < 3; ++k)
                verts[t + k] = verts[count + k];
        } else {
            t += 3;
        }
    }
    verts.resize(count);
    MirrorVerts(r, verts);
}

void Mirror::MirrorVerts(const Rect& r, std::vector<UIVertex>& verts) const {
    const size_t count = verts.size();
    const Vector2 c = r.center();
    auto mirrorX = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Only the position changes, so the copy keeps its texture coordinates and shows the
            // picture flipped. About a centre of 50, x = 20 becomes 80.
            UIVertex v = verts[i];
            v.position.x = 2 * c.x - v.position.x;
            verts.push_back(v);
        }
    };
    auto mirrorY = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) {
            UIVertex v = verts[i];
            v.position.y = 2 * c.y - v.position.y;
            verts.push_back(v);
        }
    };
    switch (m_MirrorType) {
        case MirrorType::Horizontal:
            verts.reserve(2 * count);
            mirrorX(count);
            break;
        case MirrorType::Vertical:
            verts.reserve(2 * count);
            mirrorY(count);
            break;
        case MirrorType::Quarter:
            verts.reserve(4 * count);
            mirrorX(count);
            // The second pass covers the originals and their x copies, so 6 vertices become 12 and
            // then 24.
            mirrorY(2 * count);
            break;
    }
}

void Mirror::Serialize(kestrel::Serializer& s) {
    BaseMeshEffect::Serialize(s);
    s.Field("m_MirrorType", m_MirrorType);
    if (ReadingValues(s)) {
        const int t = static_cast<int>(m_MirrorType);
        if (t < 0 || t > 2) {
            // The member is reset before the throw, so it does not keep a value that the switch in
            // MirrorVerts has no case for.
            m_MirrorType = MirrorType::Horizontal;
            throw std::invalid_argument("Mirror.m_MirrorType: " + std::to_string(t) + " is not one of 0..2");
        }
        SetGraphicDirty();
    }
}

}  // namespace ardenvale::Halyard::Effects
