#pragma once
// Stands between requests (scripts, fades, quality changes) and the PostEffect of the same camera.
// It remembers the camera's authored state (enabled, and the six effect flags, captured once when
// the proxy is made) and which effects the post-effect quality tier permits. A request switches an
// effect on only where it is permitted; when the last of sun shafts, bloom, LUT, radial blur and
// vignetting goes off the whole PostEffect is disabled, so the camera renders without
// post-processing (saturation alone does not keep it on). Raising the tier brings back only what
// the camera was authored with.
//
// A proxy on an object without a PostEffect destroys itself when it wakes. It listens to
// PostEffectsQuality (tier and View3D changes) while enabled. Nothing of it is stored in scene
// data. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "render/quality/PostEffectsQuality.h"

namespace ardenvale {

class PostEffect;

class ZqPostEffectProxy : public kestrel::Behaviour, public IPostEffectsQualityListener {
public:
    ZqPostEffectProxy() { SetName("ZqPostEffectProxy"); }
    ~ZqPostEffectProxy() override;
    std::string TypeName() const override { return "ZqPostEffectProxy"; }

    /// The PostEffect component's enabled state (false without one).
    bool Enabled() const;
    void SetEnabled(bool on);

    // ---- effect requests: reading returns the PostEffect's flag ----
    bool SunShaftsEnabled() const;
    void SetSunShaftsEnabled(bool on);
    bool BloomEnabled() const;
    void SetBloomEnabled(bool on);
    bool RadialBlurEnabled() const;
    void SetRadialBlurEnabled(bool on);
    bool LutEnabled() const;
    void SetLutEnabled(bool on);
    bool VignettingEnabled() const;
    void SetVignettingEnabled(bool on);
    bool SaturationEnable() const;
    void SetSaturationEnable(bool on);

    // ---- permissions of the quality tier ----
    bool OptnSunShaftsEnabled() const { return _optnSunShaftsEnabled; }
    void SetOptnSunShaftsEnabled(bool on);
    bool OptnBloomEnabled() const { return _optnBloomEnabled; }
    void SetOptnBloomEnabled(bool on);
    bool OptnRadialBlurEnabled() const { return _optnRadialBlurEnabled; }
    void SetOptnRadialBlurEnabled(bool on);
    bool OptnLutEnabled() const { return _optnLutEnabled; }
    void SetOptnLutEnabled(bool on);
    bool OptnVignettingEnabled() const { return _optnVignettingEnabled; }
    void SetOptnVignettingEnabled(bool on);
    bool OptnSaturationEnable() const { return _optnSaturationEnable; }
    void SetOptnSaturationEnable(bool on);

    // ---- parameters of the PostEffect, passed through unchecked (0 without one) ----
    float RadialBlurWidth() const;
    void SetRadialBlurWidth(float v);
    float RadialBlurRange() const;
    void SetRadialBlurRange(float v);
    float VignettingIntensity() const;
    void SetVignettingIntensity(float v);

    /// Rewrites the permissions from PostEffectsQuality's tier and GraphicsSetup::View3D.
    void OnChangeQualityLevel() override;
    /// Switches every effect off (which leaves the PostEffect disabled); nothing when it is disabled.
    void DisableAllEffects();
    /// Back to the authored state, within the permissions.
    void RevertAllEffects();

    /// The PostEffect of this object (null without one, or once it is destroyed).
    PostEffect* postEffect() const;
    bool rawEnabled() const { return _rawEnabled; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    enum class Effect { SunShafts, Bloom, RadialBlur, Lut, Vignetting, Saturation };
    void Switch(Effect e, bool on);
    void Request(Effect e, bool on);
    void Permit(Effect e, bool on);
    void TidyUp();
    bool& Permission(Effect e);
    bool Raw(Effect e) const;

    std::weak_ptr<PostEffect> _postEffect;
    bool _rawEnabled = false;
    bool _rawSunShaftsEnabled = false, _rawBloomEnabled = false, _rawRadialBlurEnabled = false,
         _rawLutEnabled = false, _rawVignettingEnabled = false, _rawSaturationEnable = false;
    bool _optnSunShaftsEnabled = false, _optnBloomEnabled = false, _optnRadialBlurEnabled = false,
         _optnLutEnabled = false, _optnVignettingEnabled = false, _optnSaturationEnable = false;
    bool listening_ = false;
};

}  // namespace ardenvale
