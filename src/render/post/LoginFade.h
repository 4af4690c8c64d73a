#pragma once
// The hand-over from the login view to the character-selection view of the same scene. On the
// login camera's object, beside its PostEffect. FadeToLogin puts the login look in place at once:
// the main light at its login orientation, the water's distortion settings at their login values and
// the camera's bloom on at loginBloomInstensity. FadeToSelect then blends, over `length` seconds
// (after every frame's updates), the light towards its authored orientation (the selection view's),
// the water towards the values its material had on creation, and the bloom intensity down to 0,
// switching bloom off once the intensity is below 1. Each blend factor is its curve at the time
// since the hand-over began, clamped to 0 .. 1.
//
// The water's settings are written to the renderer's own material (a copy made for it), never to
// the shared asset. Nothing here is owned beyond the references. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace kestrel {
class MeshRenderer;
class Material;
class Transform;
}  // namespace kestrel

namespace ardenvale {

class PostEffect;

class LoginFade : public kestrel::Behaviour {
public:
    LoginFade() { SetName("LoginFade"); }
    std::string TypeName() const override { return "LoginFade"; }

    void FadeToLogin();
    void FadeToSelect();

    float length = 2;  // seconds
    std::shared_ptr<kestrel::Transform> mainLight;
    kestrel::AnimationCurve lightCurve = kestrel::AnimationCurve::Linear(0, 0, 2, 1);
    kestrel::Vector3 loginLightEulerAngle{0, 0, 0};
    std::shared_ptr<kestrel::MeshRenderer> water;
    kestrel::AnimationCurve waterCurve = kestrel::AnimationCurve::Linear(0, 0, 2, 1);
    float loginReflectDistort = 0.5f, loginRefractDistort = 0.5f, loginRefraction = 0.5f;
    kestrel::AnimationCurve postEffectCurve = kestrel::AnimationCurve::Linear(0, 0, 2, 1);
    float loginBloomInstensity = 0;

    bool fading() const { return fading_; }
    float currentTime() const { return currentTime_; }
    kestrel::Quaternion selectLightRotation() const { return selectLightRotation_; }
    float selectReflectDistort() const { return selectReflectDistort_; }
    float selectRefractDistort() const { return selectRefractDistort_; }
    float selectRefraction() const { return selectRefraction_; }

    /// Reads the selection view's light and water values, takes the PostEffect, then FadeToLogin.
    void Awake() override;
    void LateUpdate() override;
    /// Fields: "length" (not negative), "mainLight" (a Transform of the tree), "lightCurve",
    /// "loginLightEulerAngle", "water" (a MeshRenderer of the tree), "waterCurve",
    /// "loginReflectDistort", "loginRefractDistort", "loginRefraction", "postEffectCurve",
    /// "loginBloomInstensity".
    void Serialize(kestrel::Serializer& s) override;

private:
    std::shared_ptr<kestrel::Material> WaterMaterial() const;
    PostEffect* Effect();
    void ApplyWater(float reflect, float refract, float refraction);

    kestrel::Quaternion selectLightRotation_ = kestrel::Quaternion::identity();
    kestrel::Quaternion loginLightRotation_ = kestrel::Quaternion::identity();
    float selectReflectDistort_ = 0.5f, selectRefractDistort_ = 0.5f, selectRefraction_ = 0.5f;
    std::shared_ptr<PostEffect> postEffect_;
    bool fading_ = false;
    float currentTime_ = 0;
};

}  // namespace ardenvale
