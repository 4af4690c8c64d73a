#pragma once
// A drop shadow: a copy of the graphic's triangles, moved by effectDistance and drawn in
// effectColor beneath the graphic. With useGraphicAlpha the shadow's alpha is also scaled by each
// vertex's own alpha, so a fading graphic fades its shadow. Thread: main.

#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/BaseMeshEffect.h"

namespace kestrel {

class Shadow : public BaseMeshEffect {
public:
    /// Components of the distance are clamped to +-kMaxEffectDistance.
    static constexpr float kMaxEffectDistance = 600.0f;

    Color effectColor() const { return effectColor_; }
    void SetEffectColor(Color c);
    Vector2 effectDistance() const { return effectDistance_; }
    void SetEffectDistance(Vector2 d);
    bool useGraphicAlpha() const { return useGraphicAlpha_; }
    void SetUseGraphicAlpha(bool on);

    void ModifyMesh(VertexHelper& vh) override;
    void Serialize(Serializer& s) override;

protected:
    /// One shadow pass over verts[start, end): appends an unchanged copy of those vertices at the
    /// end of the list, then moves the originals by (x, y) and gives them `color` (its alpha scaled
    /// by the vertex's alpha with useGraphicAlpha). The copies, appended last, are drawn on top.
    void ApplyShadow(std::vector<UIVertex>& verts, Color32 color, int start, int end, float x, float y) const;

private:
    Color effectColor_{0, 0, 0, 0.5f};
    Vector2 effectDistance_{1, -1};
    bool useGraphicAlpha_ = true;
};

}  // namespace kestrel
