/*
 * Cross-fades one camera from a photograph of its own image to its live one. Fade takes the
 * photograph and resets the progress, Update advances the progress and writes the shader values,
 * and OnRenderImage draws the result over each image while the fade runs. The running flag, the
 * photograph and the material are shared by all three, and ReleasePhotograph is the common way
 * out.
 */
#include "render/post/SceneFade.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/SceneDistort.h"
#include "render/post/SceneDistortRenderer.h"

namespace ardenvale {

void SceneFade::Awake() {
    _camera = gameObject()->GetComponent<kestrel::Camera>().get();
    if (auto shader = ShaderCache::Find(SceneDistort::kShader))
        _material = std::make_shared<kestrel::Material>(shader);
}

void SceneFade::Fade() {
    auto camera = gameObject()->GetComponent<kestrel::Camera>();
    _camera = camera.get();
    if (!camera) return;
    int w = camera->pixelWidth(), h = camera->pixelHeight();
    // A camera without a drawable size leaves a fade already running untouched.
    if (w < 1 || h < 1) return;
    auto photo = std::make_shared<kestrel::RenderTexture>(w, h, 16);
    auto previousTarget = camera->targetTexture;
    camera->targetTexture = photo;
    capturing_ = true;  // the photograph is the plain image, without a fade still running
    camera->Render();
    capturing_ = false;
    camera->targetTexture = previousTarget;
    // Drops the photograph of an interrupted fade. It also clears "_DistortTex", so it has to run
    // before the new photograph is set below.
    ReleasePhotograph();
    rt_ = photo;
    if (_material) {
        _material->SetTexture("_DistortTex", rt_);
        _material->SetFloat("_Alpha", 1);
    }
    currentProgress_ = 0;
    isFading_ = true;
}

void SceneFade::Update() {
    if (!isFading_) return;
    // With fadeTime 2 and steps of 0.5 s the progress goes 0.25, 0.5, 0.75, 1, and the fifth
    // Update reaches 1.25 and ends the fade. A fadeTime of 0 gives infinity, so the first Update
    // ends it.
    currentProgress_ +=
        fadeTime > 0 ? kestrel::Time::deltaTime / fadeTime : std::numeric_limits<float>::infinity();
    if (currentProgress_ <= 1) {
        if (_material) {
            _material->SetFloat("_Strength", distortStrength.Evaluate(currentProgress_));
            _material->SetFloat("_Radius", distortRadius.Evaluate(currentProgress_));
            _material->SetFloat("_Width", width);
            _material->SetFloat("_Alpha", alphaCurve.Evaluate(currentProgress_));
        }
        return;
    }
    currentProgress_ = 1;
    ReleasePhotograph();
    isFading_ = false;
}

void SceneFade::OnRenderImage(const std::shared_ptr<kestrel::RenderTexture>& source,
                              const std::shared_ptr<kestrel::RenderTexture>& destination) {
    kestrel::Graphics::Blit(source, destination);
    if (isFading_ && !capturing_ && rt_ && _material) DrawOverImage(*_material, destination);
}

void SceneFade::ReleasePhotograph() {
    // The material lets go of the texture before it is destroyed, so it is not left pointing at a
    // dead one.
    if (_material) _material->SetTexture("_DistortTex", nullptr);
    if (rt_) kestrel::Object::DestroyImmediate(rt_);
    rt_ = nullptr;
}

void SceneFade::OnDisable() {
    ReleasePhotograph();
    isFading_ = false;
}

void SceneFade::OnDestroy() {
    // Needs the material still alive, hence before its destruction.
    ReleasePhotograph();
    if (_material) kestrel::Object::DestroyImmediate(_material);
    _material = nullptr;
}

void SceneFade::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("fadeTime", fadeTime);
    s.Field("distortStrength", distortStrength);
    s.Field("distortRadius", distortRadius);
    s.Field("alphaCurve", alphaCurve);
    s.Field("width", width);
    if (s.reading() && !(fadeTime >= 0 && std::isfinite(fadeTime)))
        throw std::invalid_argument("SceneFade.fadeTime: " + std::to_string(fadeTime) +
                                    " is not a time in seconds");
}

}  // namespace ardenvale
