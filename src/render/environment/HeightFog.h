#pragma once
// Fog that thickens below a height. While enabled the scene shaders run their height-fog variant
// ("FOG_HEIGHT") with "_FogHeight" = (heightStart, 1 / heightRange, density, noise), written when
// the component is enabled. A range or density below 0 is raised to 0; a range of 0 writes the
// largest float as its reciprocal. Thread: main.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Serializer;
}

namespace ardenvale {

class HeightFog : public kestrel::Behaviour {
public:
    static constexpr const char* kKeyword = "FOG_HEIGHT";

    HeightFog() { SetName("HeightFog"); }
    std::string TypeName() const override { return "HeightFog"; }

    float heightStart = 100;
    float heightRange = 50;  // not below 0
    float density = 1;       // not below 0
    float noise = 8;

    /// The value "_FogHeight" takes.
    kestrel::Vector4 FogParam() const;
    /// Raises a negative range or density to 0 and, while enabled, writes the values again.
    void OnValidate();

    void OnEnable() override;
    void OnDisable() override;
    /// Fields: "heightStart", "heightRange", "density", "noise" (negative range and density read
    /// as 0).
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
