/*
 * Blends the scene's light, water and bloom from a login look to a selection look. Awake records
 * the authored light and water values as the end points, then applies the login look over them.
 * FadeToSelect only starts the clock; LateUpdate does the blending, recomputing each value from
 * the fixed end points instead of from the previous frame.
 */
#include "render/post/LoginFade.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/post/PostEffect.h"

namespace ardenvale {

using kestrel::IsNull;
using kestrel::Mathf;

namespace {
constexpr const char* kReflDistort = "_ReflDistort";
constexpr const char* kRefrDistort = "_RefrDistort";
constexpr const char* kMinRefraction = "_MinRefraction";
}  // namespace

std::shared_ptr<kestrel::Material> LoginFade::WaterMaterial() const {
    if (IsNull(water)) return nullptr;
    // Tested before material() is called, since that call is what gives the renderer its own copy.
    if (IsNull(water->sharedMaterial())) return nullptr;
    auto m = water->material();
    return IsNull(m) ? nullptr : m;
}

void LoginFade::Awake() {
    if (!IsNull(mainLight)) {
        // Must be read before FadeToLogin below overwrites the rotation, or the fade would end on
        // the login orientation. The water values are read early for the same reason.
        selectLightRotation_ = mainLight->localRotation();
        loginLightRotation_ = kestrel::Quaternion::Euler(loginLightEulerAngle);
    }
    if (auto m = WaterMaterial()) {
        selectReflectDistort_ = m->GetFloat(kReflDistort);
        selectRefractDistort_ = m->GetFloat(kRefrDistort);
        selectRefraction_ = m->GetFloat(kMinRefraction);
    }
    postEffect_ = gameObject()->GetComponent<PostEffect>();
    FadeToLogin();
}

PostEffect* LoginFade::Effect() {
    // A PostEffect added after this component is taken when it is first needed.
    if (IsNull(postEffect_)) postEffect_ = gameObject()->GetComponent<PostEffect>();
    return IsNull(postEffect_) ? nullptr : postEffect_.get();
}

void LoginFade::ApplyWater(float reflect, float refract, float refraction) {
    auto m = WaterMaterial();
    if (!m) return;
    m->SetFloat(kReflDistort, reflect);
    m->SetFloat(kRefrDistort, refract);
    m->SetFloat(kMinRefraction, refraction);
}

void LoginFade::FadeToLogin() {
    currentTime_ = 0;
    // Stops a running fade, which would otherwise overwrite the login look on the next LateUpdate.
    fading_ = false;
    if (!IsNull(mainLight)) mainLight->SetLocalRotation(loginLightRotation_);
    ApplyWater(loginReflectDistort, loginRefractDistort, loginRefraction);
    if (auto* pe = Effect()) {
        pe->_bloomIntensity = loginBloomInstensity;
        pe->SetBloomEnabled(true);
    }
}

void LoginFade::FadeToSelect() {
    // Calling this during a fade restarts it from the login values, because the clock returns to
    // 0.
    fading_ = true;
    currentTime_ = 0;
}

void LoginFade::LateUpdate() {
    if (!fading_) return;
    currentTime_ += kestrel::Time::deltaTime;
    if (!IsNull(mainLight)) {
        // With the default curve, 0.5 seconds gives a factor of 0.25. The clamp keeps a curve that
        // overshoots from turning the light past either end.
        float t = Mathf::Clamp01(lightCurve.Evaluate(currentTime_));
        mainLight->SetLocalRotation(kestrel::Quaternion::Slerp(loginLightRotation_, selectLightRotation_, t));
    }
    float w = Mathf::Clamp01(waterCurve.Evaluate(currentTime_));
    ApplyWater(Mathf::Lerp(loginReflectDistort, selectReflectDistort_, w),
               Mathf::Lerp(loginRefractDistort, selectRefractDistort_, w),
               Mathf::Lerp(loginRefraction, selectRefraction_, w));
    if (auto* pe = Effect()) {
        float intensity =
            Mathf::Lerp(loginBloomInstensity, 0, Mathf::Clamp01(postEffectCurve.Evaluate(currentTime_)));
        pe->_bloomIntensity = intensity;
        // With a login intensity of 4 and the default curve, bloom goes off just after 1.5
        // seconds, when the factor passes 0.75. A login intensity below 1 switches it off on the
        // first fading frame.
        if (intensity < 1) pe->SetBloomEnabled(false);
    }
    // Checked after the values are written, so the frame that passes length still applies its
    // blend. The curves run on seconds and are not scaled by length: one that has not reached 1 by
    // then leaves the blend part way.
    if (currentTime_ > length) fading_ = false;
}

void LoginFade::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("length", length);
    s.Ref("mainLight", mainLight, "Transform");
    s.Field("lightCurve", lightCurve);
    s.Field("loginLightEulerAngle", loginLightEulerAngle);
    s.Ref("water", water, "MeshRenderer");
    s.Field("waterCurve", waterCurve);
    s.Field("loginReflectDistort", loginReflectDistort);
    s.Field("loginRefractDistort", loginRefractDistort);
    s.Field("loginRefraction", loginRefraction);
    s.Field("postEffectCurve", postEffectCurve);
    s.Field("loginBloomInstensity", loginBloomInstensity);
    // The negated test also refuses NaN, for which length >= 0 is false.
    if (s.reading() && !(length >= 0 && std::isfinite(length)))
        throw std::invalid_argument("LoginFade.length: " + std::to_string(length) +
                                    " is not a time in seconds");
}

}  // namespace ardenvale
