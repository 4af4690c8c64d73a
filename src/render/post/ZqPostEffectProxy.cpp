/*
 * Drives the effect flags of the PostEffect on the same object through two gates. Effect setters
 * end in Request, which obeys the stored permission; permission setters end in Permit, which
 * stores the permission and applies it at once. Both change flags through Switch and call TidyUp
 * after switching something off. Awake has to come first, since it finds the PostEffect and
 * records the authored flags that Permit and RevertAllEffects consult later. Quality notifications
 * arrive at OnChangeQualityLevel, which feeds Permit for five of the effects.
 */
#include "render/post/ZqPostEffectProxy.h"

#include "engine/core/GameObject.h"
#include "render/post/PostEffect.h"
#include "render/quality/GraphicsSetup.h"

namespace ardenvale {

ZqPostEffectProxy::~ZqPostEffectProxy() {
    // The listener is registered as a raw pointer, so a proxy that dies while still registered has
    // to take itself off the list.
    if (listening_) PostEffectsQuality::RemoveListener(this);
}

PostEffect* ZqPostEffectProxy::postEffect() const {
    // The owning pointer locked here ends with the call, so the result is for immediate use and
    // must not be stored.
    auto p = _postEffect.lock();
    return kestrel::IsNull(p) ? nullptr : p.get();
}

void ZqPostEffectProxy::Awake() {
    auto pe = GetComponent<PostEffect>();
    if (!pe) {
        // _postEffect stays empty on this path, which keeps OnEnable from registering and makes
        // postEffect() return null until the proxy is gone.
        kestrel::Object::Destroy(shared_from_this());
        return;
    }
    _postEffect = pe;
    pe->Init();
    // The authored state is copied before OnChangeQualityLevel below, because that call may switch
    // flags off and disable the PostEffect. Copied afterwards, an effect denied by the starting
    // tier would count as not authored and would not return with a higher tier.
    _rawEnabled = pe->enabled();
    _rawSunShaftsEnabled = pe->SunShaftsEnabled();
    _rawBloomEnabled = pe->BloomEnabled();
    _rawRadialBlurEnabled = pe->RadialBlurEnabled();
    _rawLutEnabled = pe->LutEnabled();
    _rawVignettingEnabled = pe->VignettingEnabled();
    _rawSaturationEnable = pe->SaturationEnable();
    OnChangeQualityLevel();
}

void ZqPostEffectProxy::OnEnable() {
    if (_postEffect.expired()) return;
    PostEffectsQuality::AddListener(this);
    listening_ = true;
}

void ZqPostEffectProxy::OnDisable() {
    PostEffectsQuality::RemoveListener(this);
    listening_ = false;
}

bool ZqPostEffectProxy::Enabled() const {
    auto* pe = postEffect();
    return pe && pe->enabled();
}

// Bypasses the permissions and leaves _rawEnabled as it was, so RevertAllEffects can undo it.
void ZqPostEffectProxy::SetEnabled(bool on) {
    if (auto* pe = postEffect()) pe->SetEnabled(on);
}

// ---- effects ----

void ZqPostEffectProxy::Switch(Effect e, bool on) {
    PostEffect* pe = postEffect();
    if (!pe) return;
    // Writes the flag alone: checking the permission and enabling the PostEffect are left to the
    // caller.
    switch (e) {
        case Effect::SunShafts:
            pe->SetSunShaftsEnabled(on);
            break;
        case Effect::Bloom:
            pe->SetBloomEnabled(on);
            break;
        case Effect::RadialBlur:
            pe->SetRadialBlurEnabled(on);
            break;
        case Effect::Lut:
            pe->SetLutEnabled(on);
            break;
        case Effect::Vignetting:
            pe->SetVignettingEnabled(on);
            break;
        case Effect::Saturation:
            pe->SetSaturationEnable(on);
            break;
    }
}

void ZqPostEffectProxy::TidyUp() {
    PostEffect* pe = postEffect();
    if (!pe) return;
    if (!pe->SunShaftsEnabled() && !pe->BloomEnabled() && !pe->LutEnabled() && !pe->RadialBlurEnabled() &&
        !pe->VignettingEnabled())
        pe->SetEnabled(false);
}

void ZqPostEffectProxy::Request(Effect e, bool on) {
    PostEffect* pe = postEffect();
    if (!pe) return;
    if (!on) {
        Switch(e, false);
        TidyUp();
        return;
    }
    // A refused request is dropped, not remembered: when the permission comes later, Permit turns
    // the effect on only if it was authored.
    if (!Permission(e)) return;
    pe->SetEnabled(true);
    Switch(e, true);
}

// Withdrawing a permission switches the effect off even if a request had turned it on. Granting
// one acts only on authored effects: with bloom authored off, Permit(Bloom, true) just opens the
// way for a later SetBloomEnabled(true).
void ZqPostEffectProxy::Permit(Effect e, bool on) {
    Permission(e) = on;
    PostEffect* pe = postEffect();
    if (!pe) return;
    if (!on) {
        Switch(e, false);
        TidyUp();
    } else if (_rawEnabled && Raw(e)) {
        pe->SetEnabled(true);
        Switch(e, true);
    }
}

// Returns a reference because Permit assigns through it. Saturation leaves the switch and is
// served by the final return, so there is a result on every path.
bool& ZqPostEffectProxy::Permission(Effect e) {
    switch (e) {
        case Effect::SunShafts:
            return _optnSunShaftsEnabled;
        case Effect::Bloom:
            return _optnBloomEnabled;
        case Effect::RadialBlur:
            return _optnRadialBlurEnabled;
        case Effect::Lut:
            return _optnLutEnabled;
        case Effect::Vignetting:
            return _optnVignettingEnabled;
        case Effect::Saturation:
            break;
    }
    return _optnSaturationEnable;
}

bool ZqPostEffectProxy::Raw(Effect e) const {
    switch (e) {
        case Effect::SunShafts:
            return _rawSunShaftsEnabled;
        case Effect::Bloom:
            return _rawBloomEnabled;
        case Effect::RadialBlur:
            return _rawRadialBlurEnabled;
        case Effect::Lut:
            return _rawLutEnabled;
        case Effect::Vignetting:
            return _rawVignettingEnabled;
        case Effect::Saturation:
            break;
    }
    return _rawSaturationEnable;
}

bool ZqPostEffectProxy::SunShaftsEnabled() const {
    auto* pe = postEffect();
    return pe && pe->SunShaftsEnabled();
}
void ZqPostEffectProxy::SetSunShaftsEnabled(bool on) {
    Request(Effect::SunShafts, on);
}
bool ZqPostEffectProxy::BloomEnabled() const {
    auto* pe = postEffect();
    return pe && pe->BloomEnabled();
}
void ZqPostEffectProxy::SetBloomEnabled(bool on) {
    Request(Effect::Bloom, on);
}
bool ZqPostEffectProxy::RadialBlurEnabled() const {
    auto* pe = postEffect();
    return pe && pe->RadialBlurEnabled();
}
void ZqPostEffectProxy::SetRadialBlurEnabled(bool on) {
    Request(Effect::RadialBlur, on);
}
bool ZqPostEffectProxy::LutEnabled() const {
    auto* pe = postEffect();
    return pe && pe->LutEnabled();
}
void ZqPostEffectProxy::SetLutEnabled(bool on) {
    Request(Effect::Lut, on);
}
bool ZqPostEffectProxy::VignettingEnabled() const {
    auto* pe = postEffect();
    return pe && pe->VignettingEnabled();
}
void ZqPostEffectProxy::SetVignettingEnabled(bool on) {
    Request(Effect::Vignetting, on);
}
bool ZqPostEffectProxy::SaturationEnable() const {
    auto* pe = postEffect();
    return pe && pe->SaturationEnable();
}
void ZqPostEffectProxy::SetSaturationEnable(bool on) {
    Request(Effect::Saturation, on);
}

void ZqPostEffectProxy::SetOptnSunShaftsEnabled(bool on) {
    Permit(Effect::SunShafts, on);
}
void ZqPostEffectProxy::SetOptnBloomEnabled(bool on) {
    Permit(Effect::Bloom, on);
}
void ZqPostEffectProxy::SetOptnRadialBlurEnabled(bool on) {
    Permit(Effect::RadialBlur, on);
}
void ZqPostEffectProxy::SetOptnLutEnabled(bool on) {
    Permit(Effect::Lut, on);
}
void ZqPostEffectProxy::SetOptnVignettingEnabled(bool on) {
    Permit(Effect::Vignetting, on);
}
void ZqPostEffectProxy::SetOptnSaturationEnable(bool on) {
    Permit(Effect::Saturation, on);
}

// ---- parameters ----

float ZqPostEffectProxy::RadialBlurWidth() const {
    auto* pe = postEffect();
    return pe ? pe->_radialBlurWidth : 0.0f;
}
// Takes effect whether or not radial blur is on or permitted. Awake does not record the value, so
// RevertAllEffects does not restore it.
void ZqPostEffectProxy::SetRadialBlurWidth(float v) {
    if (auto* pe = postEffect()) pe->_radialBlurWidth = v;
}
float ZqPostEffectProxy::RadialBlurRange() const {
    auto* pe = postEffect();
    return pe ? pe->_radialBlurRange : 0.0f;
}
void ZqPostEffectProxy::SetRadialBlurRange(float v) {
    if (auto* pe = postEffect()) pe->_radialBlurRange = v;
}
float ZqPostEffectProxy::VignettingIntensity() const {
    auto* pe = postEffect();
    return pe ? pe->_vignettingIntensity : 0.0f;
}
void ZqPostEffectProxy::SetVignettingIntensity(float v) {
    if (auto* pe = postEffect()) pe->_vignettingIntensity = v;
}

// ---- quality and bulk switches ----

void ZqPostEffectProxy::OnChangeQualityLevel() {
    if (!postEffect()) return;
    int tier = static_cast<int>(PostEffectsQuality::QualityLevel());
    // A tier outside 0 to 3 leaves the permissions as they are.
    if (tier < 0 || tier > 3) return;
    bool view3D = GraphicsSetup::View3D();
    // Each call takes effect immediately. Tier 2 with View3D permits sun shafts, radial blur, LUT
    // and vignetting but not bloom; without View3D it loses sun shafts too. Tier 1 leaves LUT and
    // vignetting, and tier 0 denies these five, so TidyUp disables the PostEffect.
    SetOptnSunShaftsEnabled(tier >= 2 && view3D);
    SetOptnBloomEnabled(tier >= 3);
    SetOptnRadialBlurEnabled(tier >= 2);
    SetOptnLutEnabled(tier >= 1);
    SetOptnVignettingEnabled(tier >= 1);
}

void ZqPostEffectProxy::DisableAllEffects() {
    PostEffect* pe = postEffect();
    if (!pe || !pe->enabled()) return;
    // The PostEffect goes off inside the loop, at the request that clears the last of the five
    // flags TidyUp checks. The remaining turns still run, so no flag is left set for the next time
    // it is enabled.
    for (Effect e : {Effect::SunShafts, Effect::Bloom, Effect::RadialBlur, Effect::Lut, Effect::Vignetting,
                     Effect::Saturation})
        Request(e, false);
}

void ZqPostEffectProxy::RevertAllEffects() {
    PostEffect* pe = postEffect();
    if (!pe) return;
    // The enabled state is set first because the loop may change it: a denied effect can make
    // TidyUp disable the PostEffect, and a later permitted one enables it again through Request.
    // With only LUT authored and everything off, the sun shafts turn disables it and the LUT turn
    // brings it back.
    pe->SetEnabled(_rawEnabled);
    if (!_rawEnabled) return;
    for (Effect e : {Effect::SunShafts, Effect::Bloom, Effect::RadialBlur, Effect::Lut, Effect::Vignetting,
                     Effect::Saturation})
        Request(e, Permission(e) && Raw(e));
}

}  // namespace ardenvale
