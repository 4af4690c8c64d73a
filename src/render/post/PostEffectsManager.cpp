/*
 * Drives one timed radial-blur fade for the process and passes per-camera switches on to the
 * camera's proxy. Instance hooks Update into the GraphicsManager's frame updates; StartRadialBlur
 * and EndRadialBlur only set the target time, reset the clock and choose the state, and
 * HandleRadialBlur does the stepping. The proxy is remembered from the start of a fade-in until
 * the fade-out completes, which is how EndRadialBlur needs no camera argument.
 */
#include "render/post/PostEffectsManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "render/pipeline/GraphicsManager.h"
#include "render/post/PostEffect.h"
#include "render/post/ZqPostEffectProxy.h"

namespace ardenvale {

using kestrel::IsNull;
using kestrel::Mathf;

PostEffectsManager* PostEffectsManager::Instance() {
    if (!_instance) {
        _instance.reset(new PostEffectsManager());
        GraphicsManager::AddFrameUpdate([] {
            // The callback looks the instance up at each call rather than capturing a pointer, so
            // it does nothing once the instance is gone.
            if (_instance) _instance->Update();
        });
    }
    // The driver may have gone since (its object destroyed): every access brings it back.
    GraphicsManager::Init();
    return _instance.get();
}

PostEffectsManager::PostEffectsManager() {
    _radialBlurFadeState = FadeState::None;
    GraphicsManager::Init();
}

std::shared_ptr<ZqPostEffectProxy> PostEffectsManager::CreatePostEffectProxy(
    const std::shared_ptr<kestrel::Camera>& camera) {
    if (IsNull(camera)) return nullptr;
    auto go = camera->gameObject();
    // Only PostEffect is added here; its set-up adds the proxy that the next line fetches.
    if (!go->GetComponent<PostEffect>()) go->AddComponent<PostEffect>();
    return go->GetComponent<ZqPostEffectProxy>();
}

std::shared_ptr<ZqPostEffectProxy> PostEffectsManager::GetPostEffectProxy(
    const std::shared_ptr<kestrel::Camera>& camera) const {
    if (IsNull(camera)) return nullptr;
    return camera->gameObject()->GetComponent<ZqPostEffectProxy>();
}

std::shared_ptr<ZqPostEffectProxy> PostEffectsManager::currentPostEffectProxy() const {
    auto p = _currentPostEffectProxy.lock();
    return IsNull(p) ? nullptr : p;
}

void PostEffectsManager::StartRadialBlur(const std::shared_ptr<kestrel::Camera>& camera, float fadeInTime) {
    // Returning before any state changes leaves a fade already running on another camera
    // untouched.
    if (IsNull(camera)) return;
    auto proxy = CreatePostEffectProxy(camera);
    // A camera whose blur was being faded out would keep it for good once forgotten: its ending
    // was asked for, so it ends now.
    auto previous = currentPostEffectProxy();
    if (previous && previous != proxy && _radialBlurFadeState == FadeState::FadeOut)
        previous->SetRadialBlurEnabled(false);
    _currentPostEffectProxy = proxy;
    if (proxy) {
        proxy->SetRadialBlurEnabled(true);
        // Width and range start at zero so that the blur just requested does not show old values
        // before the first Update.
        proxy->SetRadialBlurWidth(0);
        proxy->SetRadialBlurRange(0);
    }
    _radialBlurFadeTime = fadeInTime;
    _radialBlurCurrentTime = 0;
    _radialBlurFadeState = FadeState::FadeIn;
}

void PostEffectsManager::EndRadialBlur(float fadeOutTime) {
    _radialBlurFadeTime = fadeOutTime;
    _radialBlurCurrentTime = 0;
    _radialBlurFadeState = FadeState::FadeOut;
}

void PostEffectsManager::SetDOFEnabled(bool, const std::shared_ptr<kestrel::Camera>&, float, float, float) {}

void PostEffectsManager::SetVignettingEnabled(bool enable, const std::shared_ptr<kestrel::Camera>& camera) {
    if (enable) {
        if (auto proxy = CreatePostEffectProxy(camera)) proxy->SetVignettingEnabled(true);
    } else if (auto proxy = GetPostEffectProxy(camera)) {
        proxy->SetVignettingEnabled(false);
    }
}

void PostEffectsManager::DisableAllPostEffects(const std::shared_ptr<kestrel::Camera>& camera) {
    if (auto proxy = GetPostEffectProxy(camera)) proxy->DisableAllEffects();
}

void PostEffectsManager::RevertAllPostEffects(const std::shared_ptr<kestrel::Camera>& camera) {
    if (auto proxy = GetPostEffectProxy(camera)) proxy->RevertAllEffects();
}

void PostEffectsManager::Update() {
    HandleRadialBlur();
}

void PostEffectsManager::HandleRadialBlur() {
    auto proxy = currentPostEffectProxy();
    // After a completed fade-in the state is None but the proxy is kept, so the blur holds its
    // strength until EndRadialBlur.
    if (!proxy || _radialBlurFadeState == FadeState::None) return;
    // Comparing before dividing: a fade of no length (or a negative one) completes at once.
    bool running = _radialBlurCurrentTime < _radialBlurFadeTime;
    float u = running ? _radialBlurCurrentTime / _radialBlurFadeTime : 1.0f;
    if (_radialBlurFadeState == FadeState::FadeIn) {
        if (running) {
            proxy->SetRadialBlurWidth(Mathf::Lerp(0, MAX_RB_BLUR_SPREAD, u));
            proxy->SetRadialBlurRange(Mathf::Lerp(0, kFullRadialBlurRange, u));
        } else {
            _radialBlurFadeState = FadeState::None;
            proxy->SetRadialBlurWidth(MAX_RB_BLUR_SPREAD);
            proxy->SetRadialBlurRange(kFullRadialBlurRange);
        }
    } else {
        if (running) {
            // One quarter through a fade-out, u = 0.25 gives width 0.375 and range 1.5.
            proxy->SetRadialBlurWidth(Mathf::Lerp(MAX_RB_BLUR_SPREAD, 0, u));
            proxy->SetRadialBlurRange(Mathf::Lerp(kFullRadialBlurRange, 0, u));
        } else {
            _radialBlurFadeState = FadeState::None;
            proxy->SetRadialBlurEnabled(false);
            _currentPostEffectProxy.reset();
        }
    }
    // The clock advances after use, so the first Update draws the starting values. A 1 s fade-in
    // at 0.25 s per frame gives widths 0, 0.125, 0.25, 0.375 and, in the fifth Update, 0.5.
    _radialBlurCurrentTime += kestrel::Time::deltaTime;
}

}  // namespace ardenvale
