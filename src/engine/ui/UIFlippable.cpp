/*
 * Mirrors a graphic's finished mesh about the centre of its rectangle, as one step in the chain of
 * mesh effects. The setters only mark the graphic dirty; the work happens when the rebuilt mesh is
 * passed to ModifyMesh.
 */
#include "engine/ui/UIFlippable.h"

#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/RectTransform.h"

namespace kestrel {

void UIFlippable::SetHorizontal(bool on) {
    if (on == horizontal_) return;
    horizontal_ = on;
    SetGraphicDirty();
}

void UIFlippable::SetVertical(bool on) {
    if (on == vertical_) return;
    vertical_ = on;
    SetGraphicDirty();
}

void UIFlippable::ModifyMesh(VertexHelper& vh) {
    if (!IsActive() || (!horizontal_ && !vertical_)) return;
    auto* rt = dynamic_cast<RectTransform*>(gameObject() ? gameObject()->transform() : nullptr);
    if (!rt) return;
    const Vector2 centre = rt->rect().center();
    std::vector<UIVertex> stream;
    // The stream holds each triangle's own corners, so a quad of 4 shared vertices comes back as 6
    // separate ones.
    vh.GetUIVertexStream(stream);
    for (UIVertex& v : stream) {
        // With the centre at 50, an x of 10 becomes 2 * 50 - 10 = 90.
        if (horizontal_) v.position.x = 2 * centre.x - v.position.x;
        if (vertical_) v.position.y = 2 * centre.y - v.position.y;
    }
    // One mirror turns every triangle over; swapping two corners turns it back.
    if (horizontal_ != vertical_)
        for (size_t i = 0; i + 2 < stream.size(); i += 3)
            std::swap(stream[i + 1], stream[i + 2]);
    vh.SetUIVertexTriangleStream(stream);
}

void UIFlippable::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("horizontal", horizontal_);
    s.Field("vertical", vertical_);
}

}  // namespace kestrel
