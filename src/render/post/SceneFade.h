#pragma once
// A one-camera transition: Fade() photographs the camera's own image, and over fadeTime seconds the
// photograph is drawn over the camera's later images through the ripple shader
// "Hidden/Prismwork/FX/Distort/SceneDistort", its ripple following distortStrength and distortRadius
// and its opacity alphaCurve, all over the progress 0 .. 1. Then the photograph is destroyed.
//
// Sits on a camera's object. Owns its material and the photograph (destroyed when the component is
// disabled or destroyed). Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/render/Camera.h"

namespace kestrel {
class Material;
class RenderTexture;
}  // namespace kestrel

namespace ardenvale {

class SceneFade : public kestrel::Behaviour, public kestrel::IRenderImage {
public:
    SceneFade() { SetName("SceneFade"); }
    std::string TypeName() const override { return "SceneFade"; }

    /// Photographs the camera (its pixel size, 16-bit depth) and starts the fade. Nothing without a
    /// camera on the object.
    void Fade();

    float fadeTime = 1;  // seconds
    kestrel::AnimationCurve distortStrength = kestrel::AnimationCurve::Linear(0, 0, 1, 0.1f);
    kestrel::AnimationCurve distortRadius = kestrel::AnimationCurve::Linear(0, 0, 1, 1);
    kestrel::AnimationCurve alphaCurve = kestrel::AnimationCurve::Linear(0, 1, 1, 0);
    float width = 0.1f;

    bool isFading() const { return isFading_; }
    float currentProgress() const { return currentProgress_; }
    const std::shared_ptr<kestrel::Material>& material() const { return _material; }
    const std::shared_ptr<kestrel::RenderTexture>& photograph() const { return rt_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// The image unchanged, with the photograph drawn over it while fading.
    void OnRenderImage(const std::shared_ptr<kestrel::RenderTexture>& source,
                       const std::shared_ptr<kestrel::RenderTexture>& destination) override;
    /// Fields: "fadeTime" (not negative), "distortStrength", "distortRadius", "alphaCurve", "width".
    void Serialize(kestrel::Serializer& s) override;

private:
    void ReleasePhotograph();

    std::shared_ptr<kestrel::Material> _material;
    kestrel::Camera* _camera = nullptr;
    float currentProgress_ = 0;
    bool isFading_ = false;
    bool capturing_ = false;
    std::shared_ptr<kestrel::RenderTexture> rt_;
};

}  // namespace ardenvale
