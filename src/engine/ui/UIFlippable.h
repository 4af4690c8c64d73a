#pragma once
// Mirrors the graphic on its object within its rectangle: horizontally (left and right swap)
// and/or vertically (top and bottom swap), about the rectangle's centre. The triangles keep their
// winding, so a flipped graphic draws and raycasts as before. Thread: main.

#include "engine/ui/BaseMeshEffect.h"

namespace kestrel {

class UIFlippable : public BaseMeshEffect {
public:
    bool horizontal() const { return horizontal_; }
    void SetHorizontal(bool on);
    bool vertical() const { return vertical_; }
    void SetVertical(bool on);

    void ModifyMesh(VertexHelper& vh) override;
    void Serialize(Serializer& s) override;

private:
    bool horizontal_ = false;
    bool vertical_ = false;
};

}  // namespace kestrel
