#pragma once
// A soft halo around a text or image: shadow copies of the graphic at every offset of a square of
// m_GlowDistance steps around it, fading with the distance from the centre, drawn beneath the
// graphic. With `outline` four shadow copies at the diagonal effect distances follow (the
// shadow's effect colour). Thread: main.
//
// The copies: for i, then j, from -d to d (skipping 0, 0), a shadow pass with m_GlowColor whose
// alpha is multiplied by (1 - |(i, j)| / (d + 1)) ^ m_FadePower, offset by (i, j) * m_GlowStep.
// Each pass works on the copy the previous pass made, so the source vertices end up last, on top.
// Offsets beyond d + 1 from the centre (the corners of large squares) get no alpha.

#include "engine/ui/Shadow.h"

namespace ardenvale::Halyard::Effects {

class Glow : public kestrel::Shadow {
public:
    /// Larger distances are drawn at this one (a distance d makes (2d + 1)^2 copies).
    static constexpr int kMaxGlowDistance = 12;

    bool outline = false;
    kestrel::Color m_GlowColor{0, 0, 0, 0.5f};
    int m_GlowDistance = 2;
    float m_GlowStep = 1;
    float m_FadePower = 2;

    void ModifyMesh(kestrel::VertexHelper& vh) override;
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale::Halyard::Effects
