/*
 * Rescales each vertex's uv0 from the sprite's atlas rectangle to the range 0 to 1 and stores it
 * in uv1.
 */
#include "ui/MaskImage.h"

namespace ardenvale {

void MaskImage::Awake() {
    BaseMeshEffect::Awake();
    image = GetComponent<kestrel::Image>();
}

void MaskImage::ModifyMesh(kestrel::VertexHelper& vh) {
    if (!IsActive()) return;
    kestrel::Vector4 outer;  // umin, vmin, umax, vmax
    if (image && !image->IsDestroyed())
        if (auto sprite = image->activeSprite()) outer = sprite->outerUV();
    const float du = outer.z - outer.x, dv = outer.w - outer.y;
    // A missing sprite leaves zero extents, which the divisions below could not take.
    if (du == 0 || dv == 0) return;
    kestrel::UIVertex v;
    for (int i = 0, n = vh.currentVertCount(); i < n; ++i) {
        vh.PopulateUIVertex(v, i);
        // If the sprite spans u 0.25 to 0.5, u 0.375 becomes 0.5.
        v.uv1 = kestrel::Vector4((v.uv0.x - outer.x) / du, (v.uv0.y - outer.y) / dv, 0, 0);
        vh.SetUIVertex(v, i);
    }
}

}  // namespace ardenvale
