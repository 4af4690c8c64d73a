#pragma once
// The process-wide screen transition: FadeIn photographs what one camera shows and draws that
// photograph over another camera's image through the ripple shader
// "Hidden/Prismwork/FX/Distort/SceneDistort" (properties "_DistortTex", "_Alpha", "_Strength",
// "_Radius", "_Width"), the ripple growing over fadeInTime; FadeOut then fades the photograph away
// over fadeOutTime and puts the transition to rest.
//
// The component sits on the transition object, made once from the template
// "Base/Prefabs/SceneDistort" (found through ShaderCache::Find<ObjectTemplate>), named
// "SceneDistort" and kept across scene loads. The statics FadeIn and FadeOut prepare (and activate)
// that object; FadeInInternal and FadeOutInternal act on one instance only.
//
// States: None -> FadeIn -> None (complete: the photograph stays at full alpha) -> FadeOut -> None
// (the target's SceneDistortRenderer disabled, the object deactivated, the photograph destroyed). A
// FadeOut asked for during the fade-in waits for it to complete.
//
// Ownership: the component owns its material and the photograph (a render texture), and destroys
// both with itself; deactivation destroys the photograph. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"

namespace kestrel {
class Camera;
class GameObject;
class Material;
class RenderTexture;
}  // namespace kestrel

namespace ardenvale {

class SceneDistortRenderer;

class SceneDistort : public kestrel::Behaviour {
public:
    enum class FadeState { None = 0, FadeIn = 1, FadeOut = 2 };

    static constexpr const char* kTemplate = "Base/Prefabs/SceneDistort";
    static constexpr const char* kShader = "Hidden/Prismwork/FX/Distort/SceneDistort";

    SceneDistort();
    std::string TypeName() const override { return "SceneDistort"; }

    /// Photographs `source` and starts the fade-in over `target`. A null source is the main camera
    /// (failing that, the interface camera); a null target is the interface camera, the camera of
    /// the object named "UICamera" (looked up once, then kept). Does nothing without the template,
    /// without both cameras, or when the source's object is inactive.
    static void FadeIn(const std::shared_ptr<kestrel::Camera>& source,
                       const std::shared_ptr<kestrel::Camera>& target);
    /// Starts the fade-out of the transition (after the fade-in, when one is running).
    static void FadeOut();

    /// The transition object and its component (null before the first static call, or without the
    /// template).
    static std::shared_ptr<kestrel::GameObject> transitionObject();
    static std::shared_ptr<SceneDistort> instance();

    /// Finds or adds the SceneDistortRenderer of `target`, gives it the material and enables it (no
    /// target: no renderer); then "_Alpha" 1, progress 0, state FadeIn.
    void FadeInInternal(const std::shared_ptr<kestrel::Camera>& target);
    /// During a fade-in only notes the request; otherwise state FadeOut.
    void FadeOutInternal();
    /// Renders `camera` once into a new photograph (its pixel size, 24-bit depth) and makes it
    /// "_DistortTex". False (nothing changed) for a missing camera or one on an inactive object.
    bool Capture(const std::shared_ptr<kestrel::Camera>& camera);

    float fadeInTime = 1;   // seconds, 0.01 .. 4
    float fadeOutTime = 1;  // seconds, 0.01 .. 4
    /// "_Strength" and "_Radius" over the fade-in's progress 0 .. 1.
    kestrel::AnimationCurve distortStrength = kestrel::AnimationCurve::Linear(0, 0, 1, 0.1f);
    kestrel::AnimationCurve distortRadius = kestrel::AnimationCurve::Linear(0, 0, 1, 1);
    float width = 0.1f;  // "_Width"

    FadeState state() const { return state_; }
    float currentProgress() const { return currentProgress_; }
    bool delayFadeOut() const { return delayFadeOut_; }
    const std::shared_ptr<kestrel::Material>& material() const { return _material; }
    const std::shared_ptr<kestrel::RenderTexture>& photograph() const { return rt_; }
    const std::shared_ptr<SceneDistortRenderer>& renderer() const { return _renderer; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// Fields: "fadeInTime", "fadeOutTime" (0.01 .. 4), "distortStrength", "distortRadius" (curves),
    /// "width".
    void Serialize(kestrel::Serializer& s) override;

private:
    /// Makes the transition object when there is none, then activates it. False without it.
    static bool Prepare();
    void ReleasePhotograph();

    std::shared_ptr<kestrel::Material> _material;
    std::shared_ptr<SceneDistortRenderer> _renderer;
    FadeState state_ = FadeState::None;
    float currentProgress_ = 0;
    bool delayFadeOut_ = false;
    std::shared_ptr<kestrel::RenderTexture> rt_;

    static inline std::weak_ptr<kestrel::GameObject> distortGO_;
    static inline std::weak_ptr<SceneDistort> distort_;
    static inline std::weak_ptr<kestrel::Camera> uiCamera_;
};

}  // namespace ardenvale
