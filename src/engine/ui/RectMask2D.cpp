/*
 * Derives the padded rectangle in two forms: world-space bounds for clipping and a local-space
 * rectangle for raycasts. SetPadding, enabling and disabling make the graphics in the hierarchy
 * refresh their clipping.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Bounds.h"
#include "engine/ui/detail/Hierarchy.h"

namespace kestrel {

void RectMask2D::SetPadding(Vector4 p) {
    padding_ = p;
    MarkChildren();
}

Rect RectMask2D::canvasRect() const {
    auto* rt = rectTransform();
    if (!rt) return {};
    Rect r = rt->rect();
    // With x -50, width 100, left padding 10 and right padding 20, the inner rectangle runs from
    // -40 to 30. Padding larger than the rectangle gives size 0 instead of a negative one.
    Rect inner(r.x + padding_.x, r.y + padding_.y, std::max(0.0f, r.width - padding_.x - padding_.z),
               std::max(0.0f, r.height - padding_.y - padding_.w));
    Matrix4x4 m = rt->localToWorldMatrix();
    // All four corners are transformed because under rotation any of them can be the extreme one;
    // the result then covers more than the rotated rectangle.
    return detail::BoundsOf({m.MultiplyPoint3x4({inner.xMin(), inner.yMin(), 0}),
                             m.MultiplyPoint3x4({inner.xMin(), inner.yMax(), 0}),
                             m.MultiplyPoint3x4({inner.xMax(), inner.yMax(), 0}),
                             m.MultiplyPoint3x4({inner.xMax(), inner.yMin(), 0})});
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint) const {
    if (!isActiveAndEnabled()) return true;
    auto* rt = rectTransform();
    if (!rt) return true;
    Vector2 local;
    // The test runs in local space, so a rotated mask is tested against its real shape and not the
    // wider box of canvasRect().
    if (!rt->ScreenPointToLocalPoint(screenPoint, local)) return false;
    Rect r = rt->rect();
    Rect inner(r.x + padding_.x, r.y + padding_.y, r.width - padding_.x - padding_.z,
               r.height - padding_.y - padding_.w);
    return inner.Contains(local);
}

void RectMask2D::MarkChildren() {
    detail::VisitHierarchy(gameObject(), [](GameObject& go) {
        for (auto& g : go.GetComponents<Graphic>())
            g->RefreshClipping();
        return true;
    });
}

void RectMask2D::OnEnable() {
    MarkChildren();
}

void RectMask2D::OnDisable() {
    // isActiveAndEnabled is already false here, so the graphics below drop this mask.
    MarkChildren();
}

void RectMask2D::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("padding", padding_);
}

}  // namespace kestrel
