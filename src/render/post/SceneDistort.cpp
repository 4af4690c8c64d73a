/*
 * Photographs one camera's view and lets a renderer on another camera draw it, first distorting it
 * and then fading it out. The static FadeIn and FadeOut work on a single shared object that
 * Prepare creates or reactivates. FadeIn captures the source camera, then gives the material to
 * the target's SceneDistortRenderer; from there Update only changes material values. Progress runs
 * from 0 to 1 through the two curves while fading in, and back down as the alpha while fading out.
 * The end of the fade-out deactivates the object.
 */
#include "render/post/SceneDistort.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/ShaderCache.h"
#include "render/post/SceneDistortRenderer.h"

namespace ardenvale {

using kestrel::Camera;
using kestrel::GameObject;
using kestrel::IsNull;

namespace {

constexpr float kMinFadeTime = 0.01f, kMaxFadeTime = 4.0f;

// Progress per frame of a fade lasting `seconds`; a fade of no length completes at once.
float ProgressStep(float dt, float seconds) {
    // A 0.02 s frame of a 0.5 s fade gives 0.04. Infinity carries the progress past either end in
    // one Update, even when dt is 0, where a division would give NaN.
    return seconds > 0 ? dt / seconds : std::numeric_limits<float>::infinity();
}

std::shared_ptr<Camera> Shared(Camera* c) {
    // shared_from_this returns a pointer to a base type, so the cast restores Camera.
    return IsNull(c) ? nullptr : std::static_pointer_cast<Camera>(c->shared_from_this());
}

std::shared_ptr<Camera> UiCamera(std::weak_ptr<Camera>& cache) {
    // The search by name runs only when no live camera is cached.
    if (auto c = cache.lock(); !IsNull(c)) return c;
    auto go = GameObject::Find("UICamera");
    if (!go) return nullptr;
    auto c = go->GetComponent<Camera>();
    cache = c;
    return c;
}

void CheckFadeTime(const char* name, float v) {
    // Written as a negated range so that NaN is refused too.
    if (!(v >= kMinFadeTime && v <= kMaxFadeTime))
        throw std::invalid_argument(std::string("SceneDistort.") + name + ": " + std::to_string(v) +
                                    " is not a fade time (0.01 to 4 seconds)");
}

}  // namespace

SceneDistort::SceneDistort() {
    SetName("SceneDistort");
}

std::shared_ptr<GameObject> SceneDistort::transitionObject() {
    auto go = distortGO_.lock();
    return IsNull(go) ? nullptr : go;
}

std::shared_ptr<SceneDistort> SceneDistort::instance() {
    auto d = distort_.lock();
    return IsNull(d) ? nullptr : d;
}

bool SceneDistort::Prepare() {
    auto go = transitionObject();
    if (!go) {
        auto tmpl = ShaderCache::Find<kestrel::ObjectTemplate>(kTemplate);
        if (!tmpl) return false;
        go = kestrel::Instantiate(tmpl);
        go->SetName("SceneDistort");
        // The object must outlive scene changes, since a transition may span one; the static
        // references to it are weak and do not keep it alive.
        GameObject::DontDestroyOnLoad(go);
        distortGO_ = go;
        auto d = go->GetComponent<SceneDistort>();
        distort_ = d;
        if (d) {
            // Clamping makes a curve whose last key lies before 1 hold that key's value for the
            // rest of the fade.
            for (auto* curve : {&d->distortStrength, &d->distortRadius})
                curve->preWrapMode = curve->postWrapMode = kestrel::WrapMode::Clamp;
        }
    }
    // A finished fade-out leaves the object inactive, and Update would not run again without this.
    go->SetActive(true);
    return true;
}

void SceneDistort::FadeIn(const std::shared_ptr<Camera>& source, const std::shared_ptr<Camera>& target) {
    if (!Prepare()) return;
    auto d = instance();
    if (!d) return;
    // A missing source falls back to the main camera and then to the UI camera; a missing target
    // falls back to the UI camera alone.
    auto from = IsNull(source) ? Shared(Camera::main()) : source;
    if (!from) from = UiCamera(uiCamera_);
    auto to = IsNull(target) ? UiCamera(uiCamera_) : target;
    if (!from || !to) return;
    // Capturing comes first, so a failed capture leaves the renderer, progress and state as they
    // were.
    if (!d->Capture(from)) return;
    d->FadeInInternal(to);
}

void SceneDistort::FadeOut() {
    if (!Prepare()) return;
    if (auto d = instance()) d->FadeOutInternal();
}

void SceneDistort::Awake() {
    // Without the shader the material stays null, which is why its uses are guarded; the fade
    // states still run their course.
    if (auto shader = ShaderCache::Find(kShader)) _material = std::make_shared<kestrel::Material>(shader);
}

bool SceneDistort::Capture(const std::shared_ptr<Camera>& camera) {
    if (IsNull(camera) || !camera->gameObject()->activeInHierarchy()) return false;
    int w = camera->pixelWidth(), h = camera->pixelHeight();
    if (w < 1 || h < 1) return false;
    // The new photograph is rendered before the old one goes: a transition still on screen draws
    // its photograph into the new one, as the player sees it.
    auto photo = std::make_shared<kestrel::RenderTexture>(w, h, 24);
    // The camera's own target is put back after the render, so the camera goes on drawing where it
    // did before.
    auto previousTarget = camera->targetTexture;
    camera->targetTexture = photo;
    camera->Render();
    camera->targetTexture = previousTarget;
    // This also clears the material's texture slot, so the new photograph has to be bound after
    // it.
    ReleasePhotograph();
    rt_ = photo;
    if (_material) _material->SetTexture("_DistortTex", rt_);
    return true;
}

void SceneDistort::FadeInInternal(const std::shared_ptr<Camera>& target) {
    if (!IsNull(target)) {
        auto go = target->gameObject();
        auto r = go->GetComponent<SceneDistortRenderer>();
        if (!r) r = go->AddComponent<SceneDistortRenderer>();
        // A renderer left on another camera by an earlier transition stops drawing.
        if (!IsNull(_renderer) && _renderer != r) _renderer->SetEnabled(false);
        _renderer = r;
        // The renderer shares this material, so the values Update sets reach it without further
        // calls.
        r->material = _material;
        r->SetEnabled(true);
    }
    // An earlier fade-out ends with alpha 0, which would leave the new photograph invisible.
    if (_material) _material->SetFloat("_Alpha", 1);
    currentProgress_ = 0;
    state_ = FadeState::FadeIn;
}

void SceneDistort::FadeOutInternal() {
    // A request during the fade-in is only noted; Update starts the fade-out once the distortion
    // has reached its end.
    if (state_ == FadeState::FadeIn) {
        delayFadeOut_ = true;
        return;
    }
    state_ = FadeState::FadeOut;
    delayFadeOut_ = false;
}

void SceneDistort::Update() {
    float dt = kestrel::Time::deltaTime;
    switch (state_) {
        case FadeState::FadeIn:
            currentProgress_ += ProgressStep(dt, fadeInTime);
            // The comparison is strict: with fadeInTime 0.5 and 0.25 s frames, progress goes 0.5,
            // 1, and the third Update ends the fade-in.
            if (currentProgress_ > 1) {
                currentProgress_ = 1;
                state_ = FadeState::None;
                if (delayFadeOut_) {
                    // Progress is 1 at this point, so the fade-out starts from full alpha in the
                    // next Update.
                    state_ = FadeState::FadeOut;
                    delayFadeOut_ = false;
                }
            }
            if (_material) {
                _material->SetFloat("_Strength", distortStrength.Evaluate(currentProgress_));
                _material->SetFloat("_Radius", distortRadius.Evaluate(currentProgress_));
                _material->SetFloat("_Width", width);
            }
            break;
        case FadeState::FadeOut:
            currentProgress_ -= ProgressStep(dt, fadeOutTime);
            if (currentProgress_ < 0) {
                state_ = FadeState::None;
                currentProgress_ = 0;
                if (!IsNull(_renderer)) _renderer->SetEnabled(false);
                _renderer = nullptr;
                if (_material) _material->SetFloat("_Alpha", 0);
                // Deactivation leads to OnDisable, which frees the photograph, so the renderer is
                // switched off and forgotten first.
                gameObject()->SetActive(false);
                return;
            }
            if (_material) _material->SetFloat("_Alpha", currentProgress_);
            break;
        case FadeState::None:
            break;
    }
}

void SceneDistort::ReleasePhotograph() {
    // The texture is unbound before it is destroyed, so the material never refers to a destroyed
    // one.
    if (_material) _material->SetTexture("_DistortTex", nullptr);
    if (rt_) kestrel::Object::DestroyImmediate(rt_);
    rt_ = nullptr;
}

void SceneDistort::OnDisable() {
    ReleasePhotograph();
    delayFadeOut_ = false;
}

void SceneDistort::OnDestroy() {
    ReleasePhotograph();
    // The renderer sits on the target camera's object and can outlive this one, so it must let go
    // of the material before that is destroyed.
    if (!IsNull(_renderer)) _renderer->material = nullptr;
    if (_material) kestrel::Object::DestroyImmediate(_material);
    _material = nullptr;
}

void SceneDistort::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("fadeInTime", fadeInTime);
    s.Field("fadeOutTime", fadeOutTime);
    s.Field("distortStrength", distortStrength);
    s.Field("distortRadius", distortRadius);
    s.Field("width", width);
    if (s.reading()) {
        CheckFadeTime("fadeInTime", fadeInTime);
        CheckFadeTime("fadeOutTime", fadeOutTime);
    }
}

}  // namespace ardenvale
