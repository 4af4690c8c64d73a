#pragma once
// The scene's wind. Every frame "_Wind" = (the wind's direction, sin(clock × _frequency) ×
// _strength), the direction being the object's forward axis when it woke. With a grass-noise
// texture the grass shaders also sway by noise ("GRASS_WIND" while enabled): "_GrassNoiseTex" and
// "_GrassNoise" = (noiseSpeed, 1 / noiseScale, noiseStrength(clock), intensity).
//
// Several winds in a scene overwrite each other's values; the last to run wins. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace kestrel {
class Serializer;
class Texture2D;
}  // namespace kestrel

namespace ardenvale {

class Wind : public kestrel::Behaviour {
public:
    static constexpr const char* kKeyword = "GRASS_WIND";

    Wind() { SetName("Wind"); }
    std::string TypeName() const override { return "Wind"; }

    float _frequency = 1;  // radians per second
    float _strength = 0.5f;
    std::shared_ptr<kestrel::Texture2D> grassNoise;
    float noiseScale = 50;  // world size of one noise tile
    float noiseSpeed = 0.2f;
    kestrel::AnimationCurve noiseStrength = kestrel::AnimationCurve::Constant(0, 10, 0.5f);
    float intensity = 2;

    kestrel::Vector3 forward() const { return forward_; }
    kestrel::Vector4 windParam() const { return windParam_; }
    kestrel::Vector4 noiseParam() const { return noiseParam_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    /// Fields: "_frequency", "_strength", "grassNoise" (texture asset), "noiseScale" (above 0),
    /// "noiseSpeed", "noiseStrength" (curve), "intensity".
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Vector3 forward_{0, 0, 1};
    kestrel::Vector4 windParam_{0, 0, 0, 0};
    kestrel::Vector4 noiseParam_{0, 0, 0, 0};
};

}  // namespace ardenvale
