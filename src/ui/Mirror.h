#pragma once
// Makes a graphic draw itself mirrored from one half (or one quarter) of its rectangle: the mesh
// is squeezed into the lower (left or bottom) half and a mirrored copy fills the other half.
// Horizontal mirrors about the vertical centre line, Vertical about the horizontal one, Quarter
// both (four copies). Sliced images keep their minimum-side borders at full size; tiled and
// filled images are left unchanged. Thread: main.

#include <vector>

#include "engine/ui/BaseMeshEffect.h"

namespace ardenvale::Halyard::Effects {

class Mirror : public kestrel::BaseMeshEffect {
public:
    enum class MirrorType { Horizontal = 0, Vertical = 1, Quarter = 2 };

    MirrorType mirrorType() const { return m_MirrorType; }
    /// A new value marks the graphic's vertices dirty; the same value does nothing.
    void SetMirrorType(MirrorType type);

    /// Sizes the rectangle to the image sprite's native size doubled along the mirrored axes (point
    /// anchors at the minimum anchor); without an image sprite only marks the vertices dirty.
    void SetNativeSize();

    void ModifyMesh(kestrel::VertexHelper& vh) override;
    void Serialize(kestrel::Serializer& s) override;

private:
    void SimpleScale(const kestrel::Rect& r, std::vector<kestrel::UIVertex>& verts) const;
    void SlicedScale(const kestrel::Rect& r, std::vector<kestrel::UIVertex>& verts) const;
    void MirrorVerts(const kestrel::Rect& r, std::vector<kestrel::UIVertex>& verts) const;

    MirrorType m_MirrorType = MirrorType::Horizontal;
};

}  // namespace ardenvale::Halyard::Effects
