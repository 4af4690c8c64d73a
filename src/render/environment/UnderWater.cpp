/*
 * Switches the global underwater keyword, fog and caustic texture according to the main camera and
 * the swimming state. Start() records the scene's fog and publishes the values that stay fixed;
 * LateUpdate() then takes the decision anew and either applies the look or puts the recorded fog
 * back. The keyword, the fog and the decision flag are global, so OnDisable() has to undo them.
 */
#include "render/environment/UnderWater.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/pipeline/GraphicsManager.h"

namespace ardenvale {

using kestrel::RenderSettings;
using kestrel::Shader;

// Wraps the running frame number into 0 to count - 1. At 1.3 s, 8 frames per second and 4
// textures, floor(10.4) = 10 gives 2; a time of -0.1 s gives -1, which is moved up to 3. The
// remainder is taken as a double before the cast, so a huge time cannot overflow the integer.
int UnderWater::CausticFrame(double time, int framePerSecond, int count) {
    if (count < 1) return 0;
    const double f = std::floor(time * framePerSecond);
    const long long frame = std::isfinite(f) ? static_cast<long long>(std::fmod(f, double(count))) : 0;
    return static_cast<int>(frame < 0 ? frame + count : frame);
}

void UnderWater::Start() {
    height = transform()->position().y;
    defaultFogColor = RenderSettings::fogColor;
    defaultFogStart = RenderSettings::fogStartDistance;
    defaultFogEnd = RenderSettings::fogEndDistance;
    captured_ = true;

    // The shader gets the reciprocal, 1/32 = 0.03125 for the default scale, which is why loading
    // refuses a scale of 0.
    causticParam = {causticColor.r, causticColor.g, causticColor.b, 1.0f / causticScale};
    Shader::SetGlobalVector("_CausticParam", causticParam);
    if (!kestrel::IsNull(sun)) {
        const kestrel::Vector3 f = sun->transform()->forward();
        // The forward axis goes out as it is, while MainLight publishes its axis negated.
        Shader::SetGlobalVector("_SunDir", {f.x, f.y, f.z, 0});
    } else {
        Shader::SetGlobalVector("_SunDir", kDefaultSunDir);
    }
    Shader::SetGlobalColor("_SunColor", sunColor);
    Shader::SetGlobalColor("_UnderWaterCol", underWaterCol);
    // Shaders sample the caustics under water whether or not the area has frames: none shows none.
    if (causticTextures.empty())
        Shader::SetGlobalTexture("_CausticTex", kestrel::Graphics::BuiltinTexture("black"));
}

bool UnderWater::CameraBelowLine() const {
    kestrel::Camera* cam = kestrel::Camera::main();
    if (!cam) return false;
    // The near-plane corners come in camera space and are moved to world space for the test. A
    // single corner above the line settles it as not under water; one exactly on the line still
    // counts as below.
    frustumCorners = cam->CalculateFrustumCorners(cam->rect, cam->nearClipPlane);
    for (const auto& corner : frustumCorners)
        if (cam->transform()->TransformPoint(corner).y > height) return false;
    return true;
}

void UnderWater::RestoreFog() const {
    // If the component is disabled before Start() has run, the member defaults would otherwise
    // overwrite the scene's fog.
    if (!captured_) return;
    RenderSettings::fogColor = defaultFogColor;
    RenderSettings::fogStartDistance = defaultFogStart;
    RenderSettings::fogEndDistance = defaultFogEnd;
}

void UnderWater::LateUpdate() {
    const bool under = forceUnderWater || (GraphicsManager::IsSwimming() && CameraBelowLine());
    isUnderWater = under;
    if (!under) {
        Shader::DisableKeyword(kKeyword);
        RestoreFog();
        return;
    }
    Shader::EnableKeyword(kKeyword);
    if (!forceUnderWater) {
        RenderSettings::fogColor = fogColor;
        RenderSettings::fogStartDistance = fogStart;
        RenderSettings::fogEndDistance = fogEnd;
    }
    if (!causticTextures.empty()) {
        const int n = static_cast<int>(causticTextures.size());
        Shader::SetGlobalTexture("_CausticTex",
                                 causticTextures[CausticFrame(kestrel::Time::time, framePerSecond, n)]);
    }
}

void UnderWater::OnDisable() {
    Shader::DisableKeyword(kKeyword);
    RestoreFog();
    isUnderWater = false;
}

void UnderWater::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("forceUnderWater", forceUnderWater);
    s.Field("height", height);
    s.Field("underWaterCol", underWaterCol);
    s.Field("fogColor", fogColor);
    s.Field("fogStart", fogStart);
    s.Field("fogEnd", fogEnd);
    s.AssetList("causticTextures", causticTextures);
    s.Field("framePerSecond", framePerSecond);
    s.Field("causticScale", causticScale);
    s.Field("causticColor", causticColor);
    s.Field("sun", sun);
    s.Field("sunColor", sunColor);
    if (!s.reading()) return;
    if (!std::isfinite(causticScale) || causticScale == 0) {
        const float v = causticScale;
        causticScale = 32;
        throw std::invalid_argument("UnderWater.causticScale: " + std::to_string(v) +
                                    " is not a tile size (a finite number other than 0)");
    }
    // 0 is allowed and holds the first caustic frame.
    if (framePerSecond < 0 || framePerSecond > 1000) {
        const int v = framePerSecond;
        framePerSecond = 8;
        throw std::invalid_argument("UnderWater.framePerSecond: " + std::to_string(v) + " is not 0 to 1000");
    }
}

}  // namespace ardenvale
