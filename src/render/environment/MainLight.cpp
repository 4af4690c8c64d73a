/*
 * Feeds the shaders' main light globals from this object's reversed forward axis and its colour
 * scaled by an intensity limited to 0 to 8: the setter clamps, loading throws.
 */
#include "render/environment/MainLight.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Shader.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

// NaN and infinities become 1 before any clamping, since std::clamp would hand NaN straight back;
// 12 gives 8 and -2 gives 0.
void MainLight::SetIntensity(float v) {
    intensity_ = std::isfinite(v) ? std::clamp(v, 0.0f, 8.0f) : 1.0f;
}

void MainLight::Update() {
    if (gameObject()->scene() != kestrel::SceneManager::GetActiveScene()) return;
    const kestrel::Vector3 f = transform()->forward();
    kestrel::Shader::SetGlobalVector(ShaderID::MainLightDir, {-f.x, -f.y, -f.z, 0});
    kestrel::Shader::SetGlobalColor(ShaderID::MainLightCol, lightCol_ * intensity_);
}

void MainLight::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("lightCol", lightCol_);
    s.Field("intensity", intensity_);
    if (s.reading() && !(std::isfinite(intensity_) && intensity_ >= 0 && intensity_ <= 8))
        throw std::invalid_argument("MainLight.intensity: " + std::to_string(intensity_) +
                                    " is outside 0 .. 8");
}

}  // namespace ardenvale
