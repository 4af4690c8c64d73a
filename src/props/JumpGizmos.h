#pragma once
// An authoring marker for jump points: the editor outlines it as a flat 1 x 1 square in the
// object's x-z plane, centred on the object. The player draws nothing; Outline gives the square's
// corners in world space for whatever shows markers. Thread: main.

#include <array>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace ardenvale {

class JumpGizmos : public kestrel::Behaviour {
public:
    /// The square's corners in world space, in order around it.
    std::array<kestrel::Vector3, 4> Outline() const;

    std::string TypeName() const override { return "JumpGizmos"; }
};

}  // namespace ardenvale
