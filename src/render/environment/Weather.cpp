/*
 * Publishes the rain values as shader globals in every late update and then advances a timer that
 * alternates between pause and flash. Enabling, or loading while enabled, sums the weights and
 * reads the curve lengths that the timer relies on, so weights edited in between count from the
 * next such pass. One clock, currentTime_, serves both states: StepLightning zeroes it at each
 * switch, so it holds the seconds since the current flash or pause began.
 */
#include "render/environment/Weather.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

namespace {

void Require(bool ok, const std::string& what) {
    if (!ok) throw std::invalid_argument(what);
}

bool Finite(float v) {
    return std::isfinite(v);
}

}  // namespace

void Lightning::Serialize(kestrel::Serializer& s) {
    s.Field("color", color);
    s.Field("curve", curve);
    s.Field("intensityMin", intensityMin);
    s.Field("intensityMax", intensityMax);
    s.Field("weight", weight);
    // The checks run after the fields are filled, so a rejected value is already stored when the
    // exception leaves.
    if (!s.reading()) return;
    // Infinity would pass the sign test alone and make this and every later cumulative weight
    // infinite.
    Require(Finite(weight) && weight >= 0,
            "Lightning.weight: " + std::to_string(weight) + " is not a weight");
    Require(Finite(intensityMin) && Finite(intensityMax) && intensityMin <= intensityMax,
            "Lightning.intensityMin/intensityMax: " + std::to_string(intensityMin) + " .. " +
                std::to_string(intensityMax) + " is not a range");
}

void Weather::OnEnable() {
    PrepareLightnings();
    // Clears the light that a flash cut short by disabling may have left in the global.
    kestrel::Shader::SetGlobalColor(ShaderID::RainLightningColor, kestrel::Color::black());
    kestrel::Shader::EnableKeyword(kKeyword);
}

void Weather::OnDisable() {
    kestrel::Shader::DisableKeyword(kKeyword);
}

// Turns the weights into running sums for PickLightning. Weights 1 and 3 become 1 and 4 with a
// total of 4, so a draw of 0.5 picks index 0 and a draw of 2.5 picks index 1.
void Weather::PrepareLightnings() {
    float sum = 0;
    for (auto& l : lightnings) {
        sum += l.weight;
        l.clmapWeight = sum;
        const auto& keys = l.curve.keys();
        if (!keys.empty()) l.length = keys.back().time;
    }
    totalWeight_ = sum;
    // The list may have shrunk during a flash. With index 2 running and one kind left,
    // StepLightning would index past the end.
    if (current_ >= static_cast<int>(lightnings.size())) current_ = -1;
}

int Weather::PickLightning(float r) const {
    if (lightnings.empty()) return -1;
    for (size_t i = 0; i < lightnings.size(); ++i)
        if (r <= lightnings[i].clmapWeight) return static_cast<int>(i);
    return static_cast<int>(lightnings.size()) - 1;  // rounding above the last sum
}

float Weather::Uniform(float lo, float hi) {
    // Equal bounds return lo without using the generator, and so does a NaN bound. A total weight
    // of 0 therefore draws 0, which picks the first kind.
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(random_);
}

void Weather::LateUpdate() {
    rainParam_ = {1, strength, smoothess, 0};
    kestrel::Shader::SetGlobalVector(ShaderID::RainParam, rainParam_);
    kestrel::Shader::SetGlobalTexture(ShaderID::RainNoise, noise);
    kestrel::Shader::SetGlobalColor(ShaderID::RainColor, color);
    StepLightning();
}

void Weather::StepLightning() {
    if (lightnings.empty()) return;
    currentTime_ += kestrel::Time::deltaTime;
    if (current_ >= 0) {
        const Lightning& l = lightnings[current_];
        // The curve is read at the seconds since the flash began. Negative products are raised to
        // 0 so that a flash cannot darken the scene.
        if (currentTime_ < l.length) {
            float k = std::max(l.curve.Evaluate(currentTime_) * l.intensity, 0.0f);
            kestrel::Shader::SetGlobalColor(ShaderID::RainLightningColor, l.color * k);
            return;
        }
        // The flash is over: draw the next pause and go black at once, since nothing else writes
        // this colour during the pause.
        current_ = -1;
        currentTime_ = 0;
        lightningIntervalTime_ = Uniform(lightningIntervalMin, lightningIntervalMax);
        kestrel::Shader::SetGlobalColor(ShaderID::RainLightningColor, kestrel::Color::black());
        return;
    }
    // The pause length starts at 0, so the first step passes straight through to a flash.
    if (currentTime_ < lightningIntervalTime_) return;
    currentTime_ = 0;
    // The flash is chosen here but lit from the next step, once the clock has moved on from 0. The
    // list is not empty, so the index is valid.
    current_ = PickLightning(Uniform(0, totalWeight_));
    Lightning& l = lightnings[current_];
    l.intensity = Uniform(l.intensityMin, l.intensityMax);
}

void Weather::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Asset("noise", noise);
    s.Field("color", color);
    s.Field("strength", strength);
    s.Field("smoothess", smoothess);
    s.StructList("lightnings", lightnings);
    s.Field("lightningIntervalMin", lightningIntervalMin);
    s.Field("lightningIntervalMax", lightningIntervalMax);
    if (!s.reading()) return;
    Require(Finite(strength) && strength >= 0 && strength <= 4,
            "Weather.strength: " + std::to_string(strength) + " is outside 0 .. 4");
    Require(Finite(smoothess) && smoothess >= 0 && smoothess <= 1,
            "Weather.smoothess: " + std::to_string(smoothess) + " is outside 0 .. 1");
    Require(Finite(lightningIntervalMin) && Finite(lightningIntervalMax) && lightningIntervalMin >= 0 &&
                lightningIntervalMin <= lightningIntervalMax,
            "Weather.lightningIntervalMin/Max: " + std::to_string(lightningIntervalMin) + " .. " +
                std::to_string(lightningIntervalMax) + " is not a range of seconds");
    // A disabled weather leaves this to OnEnable.
    if (lightnings.size() > 0 && isActiveAndEnabled()) PrepareLightnings();
}

}  // namespace ardenvale
