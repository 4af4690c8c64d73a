/*
 * Packs four fog settings into one shader vector and ties the fog keyword to the component being
 * enabled. Loading ends in OnValidate, which clamps the values before publishing them, and
 * OnEnable publishes whatever is current.
 */
#include "render/environment/HeightFog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/Serializer.h"
#include "engine/render/Shader.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

kestrel::Vector4 HeightFog::FogParam() const {
    // A range of 50 gives 0.02; the other branch avoids a division by zero.
    const float inverseRange = heightRange > 0 ? 1 / heightRange : std::numeric_limits<float>::max();
    return {heightStart, inverseRange, density, noise};
}

void HeightFog::OnValidate() {
    heightRange = std::max(heightRange, 0.0f);
    density = std::max(density, 0.0f);
    // A disabled component leaves the shared global alone; OnEnable writes its values later.
    if (isActiveAndEnabled()) kestrel::Shader::SetGlobalVector(ShaderID::FogHeight, FogParam());
}

void HeightFog::OnEnable() {
    kestrel::Shader::EnableKeyword(kKeyword);
    kestrel::Shader::SetGlobalVector(ShaderID::FogHeight, FogParam());
}

void HeightFog::OnDisable() {
    kestrel::Shader::DisableKeyword(kKeyword);
}

void HeightFog::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("heightStart", heightStart);
    s.Field("heightRange", heightRange);
    s.Field("density", density);
    s.Field("noise", noise);
    if (!s.reading()) return;
    // This must precede OnValidate, because std::max with NaN as its first argument returns NaN
    // and would let it through.
    if (!(std::isfinite(heightStart) && std::isfinite(heightRange) && std::isfinite(density) &&
          std::isfinite(noise)))
        throw std::invalid_argument("HeightFog: heightStart, heightRange, density and noise must be finite");
    OnValidate();
}

}  // namespace ardenvale
