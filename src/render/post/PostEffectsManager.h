#pragma once
// The scripts' control of post-processing, process wide: attaches post-processing to cameras, runs
// timed radial-blur fades, and switches vignetting and all effects per camera, always through the
// camera's ZqPostEffectProxy (so that a request is honoured only where the quality tier permits it).
//
// The radial-blur fade: StartRadialBlur (state FadeIn) raises the width from 0 to 0.5 and the range
// from 0 to 2 over its time and leaves the blur at that full strength (state None); EndRadialBlur
// (state FadeOut) lowers both to 0 over its time, then requests the blur off and forgets the camera.
// A new StartRadialBlur during a fade-out starts again from 0, possibly on another camera (whose
// predecessor's blur, being faded out, is then switched off at once); an
// EndRadialBlur during a fade-in starts the fade-out at once. Update advances the fade by the frame's
// delta time; the GraphicsManager instance calls it once a frame.
//
// Created on first access and kept for the process; it holds no object beyond a weak reference to
// the proxy being faded. Thread: main.

#include <memory>

namespace kestrel {
class Camera;
}

namespace ardenvale {

class ZqPostEffectProxy;

class PostEffectsManager {
public:
    enum class FadeState { FadeIn = 0, FadeOut = 1, None = 2 };
    /// The radial blur at full strength.
    static constexpr float MAX_RB_BLUR_SPREAD = 0.5f;
    static constexpr float kFullRadialBlurRange = 2.0f;

    /// The manager, made on first access, when it registers Update with the GraphicsManager. Every
    /// access makes sure the GraphicsManager exists (GraphicsManager::Init).
    static PostEffectsManager* Instance();

    PostEffectsManager(const PostEffectsManager&) = delete;
    PostEffectsManager& operator=(const PostEffectsManager&) = delete;

    /// The camera's proxy, adding a PostEffect (whose set-up adds the proxy) when the camera's
    /// object has none. Null for a missing camera.
    std::shared_ptr<ZqPostEffectProxy> CreatePostEffectProxy(const std::shared_ptr<kestrel::Camera>& camera);
    /// The proxy on the camera's object, or null.
    std::shared_ptr<ZqPostEffectProxy> GetPostEffectProxy(
        const std::shared_ptr<kestrel::Camera>& camera) const;

    /// Starts a fade-in of the camera's radial blur over `fadeInTime` seconds (0: full strength at
    /// the next Update): requests the blur on, sets width and range to 0. Nothing without a camera.
    void StartRadialBlur(const std::shared_ptr<kestrel::Camera>& camera, float fadeInTime);
    /// Starts the fade-out of the camera last given to StartRadialBlur over `fadeOutTime` seconds.
    void EndRadialBlur(float fadeOutTime);
    /// Offered to the scripts; changes nothing: the stack has no depth-of-field effect.
    void SetDOFEnabled(bool enable, const std::shared_ptr<kestrel::Camera>& camera, float focalDistance,
                       float Smoothness, float BlurWidth);
    /// On: requests vignetting on the camera's proxy (made when missing). Off: requests it off on
    /// the camera's proxy when there is one.
    void SetVignettingEnabled(bool enable, const std::shared_ptr<kestrel::Camera>& camera);
    /// The proxy's DisableAllEffects / RevertAllEffects; nothing for a camera without a proxy.
    void DisableAllPostEffects(const std::shared_ptr<kestrel::Camera>& camera);
    void RevertAllPostEffects(const std::shared_ptr<kestrel::Camera>& camera);

    /// Advances the radial-blur fade by Time::deltaTime.
    void Update();

    FadeState radialBlurFadeState() const { return _radialBlurFadeState; }
    float radialBlurFadeTime() const { return _radialBlurFadeTime; }
    float radialBlurCurrentTime() const { return _radialBlurCurrentTime; }
    /// The proxy being faded, or null (none, or destroyed).
    std::shared_ptr<ZqPostEffectProxy> currentPostEffectProxy() const;

private:
    PostEffectsManager();
    void HandleRadialBlur();

    static inline std::unique_ptr<PostEffectsManager> _instance;
    std::weak_ptr<ZqPostEffectProxy> _currentPostEffectProxy;
    float _radialBlurFadeTime = 0;
    float _radialBlurCurrentTime = 0;
    FadeState _radialBlurFadeState = FadeState::None;
};

}  // namespace ardenvale
