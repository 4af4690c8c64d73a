/*
 * Turns the engine clock into a swinging wind vector and, with a noise texture, a set of
 * grass-noise values, and writes both as shader globals each update. The direction is taken once
 * at waking, so turning the object later does not turn the wind.
 */
#include "render/environment/Wind.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

void Wind::Awake() {
    forward_ = transform()->forward();
}

void Wind::OnEnable() {
    if (grassNoise) kestrel::Shader::EnableKeyword(kKeyword);
}

// Unconditional, because the texture may have been cleared since the keyword was enabled.
void Wind::OnDisable() {
    kestrel::Shader::DisableKeyword(kKeyword);
}

void Wind::Update() {
    const float clock = static_cast<float>(kestrel::Time::time);
    // The gust swings between -_strength and +_strength. At the default frequency of 1 a full
    // swing takes about 6.28 seconds.
    windParam_ = {forward_.x, forward_.y, forward_.z, std::sin(clock * _frequency) * _strength};
    kestrel::Shader::SetGlobalVector(ShaderID::Wind, windParam_);
    if (!grassNoise) return;
    kestrel::Shader::SetGlobalTexture(ShaderID::GrassNoiseTex, grassNoise);
    // The scale is sent as tiles per world unit: 50 becomes 0.02.
    noiseParam_ = {noiseSpeed, 1 / noiseScale, noiseStrength.Evaluate(clock), intensity};
    kestrel::Shader::SetGlobalVector(ShaderID::GrassNoise, noiseParam_);
}

void Wind::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("_frequency", _frequency);
    s.Field("_strength", _strength);
    s.Asset("grassNoise", grassNoise);
    s.Field("noiseScale", noiseScale);
    s.Field("noiseSpeed", noiseSpeed);
    s.Field("noiseStrength", noiseStrength);
    s.Field("intensity", intensity);
    // Update divides by this value, so zero, negative and non-finite sizes are refused on load.
    if (s.reading() && !(std::isfinite(noiseScale) && noiseScale > 0))
        throw std::invalid_argument("Wind.noiseScale: " + std::to_string(noiseScale) +
                                    " is not a tile size above 0");
}

}  // namespace ardenvale
