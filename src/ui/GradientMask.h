#pragma once
// Gives the four corners of every quad of the graphic the uv1 values of `uv` in vertex order
// (vertex i gets uv[i mod 4]), so a mask shader ("Prismwork/UI/Mask") can place a mask over each
// quad. Text quads start at the upper-left corner, so on text the mask lies upright over each
// character; image quads start at the lower-left, turning it a quarter. While enabled in play, the
// canvas passes uv1 to its shaders. Thread: main.

#include <array>

#include "engine/ui/BaseMeshEffect.h"

namespace ardenvale::Halyard::Effects {

class GradientMask : public kestrel::BaseMeshEffect {
public:
    static const std::array<kestrel::Vector2, 4> uv;

    void ModifyMesh(kestrel::VertexHelper& vh) override;

protected:
    void OnEnable() override;
};

}  // namespace ardenvale::Halyard::Effects
