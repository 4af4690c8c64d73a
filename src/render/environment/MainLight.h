#pragma once
// The main light of the game's own lighting. Every frame, while its object belongs to the active
// scene: "_MainLightDir" = the object's backward axis as (x, y, z, 0) (towards the light) and
// "_MainLightCol" = lightCol × intensity (all four channels). Thread: main.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Serializer;
}

namespace ardenvale {

class MainLight : public kestrel::Behaviour {
public:
    MainLight() { SetName("MainLight"); }
    std::string TypeName() const override { return "MainLight"; }

    kestrel::Color lightCol() const { return lightCol_; }
    void SetLightCol(kestrel::Color c) { lightCol_ = c; }
    float intensity() const { return intensity_; }
    /// Clamped to 0 .. 8.
    void SetIntensity(float v);

    void Update() override;
    /// Fields: "lightCol", "intensity" (0 to 8).
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Color lightCol_ = kestrel::Color::white();
    float intensity_ = 1;
};

}  // namespace ardenvale
