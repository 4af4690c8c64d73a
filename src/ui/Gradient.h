#pragma once
// Writes each vertex's place in the graphic's bounding box into uv1: (0, 0) at the lower-left of the
// mesh, (1, 1) at its upper-right (an extent below 1 unit counts as 1). The gradient shader
// ("Prismwork/UI/Gradient") colours by it. While enabled in play, the canvas passes uv1 to its
// shaders (also when the graphic reaches a canvas later). Thread: main.

#include "engine/ui/BaseMeshEffect.h"

namespace ardenvale::Halyard::Effects {

class Gradient : public kestrel::BaseMeshEffect {
public:
    void ModifyMesh(kestrel::VertexHelper& vh) override;

protected:
    void OnEnable() override;
};

}  // namespace ardenvale::Halyard::Effects
