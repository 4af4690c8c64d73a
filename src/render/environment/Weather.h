#pragma once
// Rain and lightning for the whole scene. While enabled the scene shaders run their wet variant
// ("WEATHER_ON"); after every frame's updates the rain's shared values are written ("_RainParam" =
// (1, strength, smoothess, 0), "_RainNoise", "_RainColor") and the lightning steps: pauses of a
// random length in [lightningIntervalMin, lightningIntervalMax] seconds alternate with flashes of a
// kind drawn by weight, whose colour times curve(t) times a drawn intensity lights
// "_RainLightningColor" (black between flashes). The first flash begins on the first frame.
//
// Several weathers in a scene overwrite each other's values; the last to run wins. Thread: main.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace kestrel {
class Serializer;
class Texture2D;
}  // namespace kestrel

namespace ardenvale {

/// One kind of lightning flash.
struct Lightning {
    kestrel::Color color = kestrel::Color::black();
    kestrel::AnimationCurve curve;  // brightness over seconds
    float intensityMin = 1, intensityMax = 1;
    float weight = 1;

    float clmapWeight = 0;  // the sum of the weights up to and including this kind
    float intensity = 0;    // drawn when a flash of this kind begins
    float length = 0;       // the time of the curve's last key

    /// Fields: "color", "curve", "intensityMin", "intensityMax", "weight" (not negative).
    void Serialize(kestrel::Serializer& s);
};

class Weather : public kestrel::Behaviour {
public:
    static constexpr const char* kKeyword = "WEATHER_ON";

    Weather() { SetName("Weather"); }
    std::string TypeName() const override { return "Weather"; }

    std::shared_ptr<kestrel::Texture2D> noise;
    kestrel::Color color = kestrel::Color::white();  // alpha ignored; intensity 0 to 4
    float strength = 1;                              // 0 to 4
    float smoothess = 0.2f;                          // 0 to 1
    std::vector<Lightning> lightnings;
    float lightningIntervalMin = 5, lightningIntervalMax = 10;

    /// Index of the kind a draw `r` in [0, totalWeight] picks: the first whose cumulative weight is
    /// at least r (the last kind for a draw above every sum). -1 without kinds.
    int PickLightning(float r) const;
    /// Seeds the generator for the flashes' timing, kinds and intensities.
    void SetRandomSeed(uint32_t seed) { random_.seed(seed); }

    float totalWeight() const { return totalWeight_; }
    /// The running flash's index into lightnings, or -1 during a pause.
    int currentLightning() const { return current_; }
    float currentTime() const { return currentTime_; }
    float lightningIntervalTime() const { return lightningIntervalTime_; }
    kestrel::Vector4 rainParam() const { return rainParam_; }

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    /// Fields: "noise" (texture asset), "color", "strength" (0 to 4), "smoothess" (0 to 1),
    /// "lightnings" (list of kinds), "lightningIntervalMin", "lightningIntervalMax" (seconds, min
    /// not above max).
    void Serialize(kestrel::Serializer& s) override;

private:
    void PrepareLightnings();
    void StepLightning();
    float Uniform(float lo, float hi);

    kestrel::Vector4 rainParam_{0, 0, 0, 0};
    float totalWeight_ = 1;
    int current_ = -1;
    float currentTime_ = 0;
    float lightningIntervalTime_ = 0;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace ardenvale
