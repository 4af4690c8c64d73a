// Post-processing: the camera's post-effect stack and its proxy; the UI render texture and its
// post-processing.

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "render/post/PostEffect.h"
#include "render/post/UIRenderTexture.h"
#include "render/post/ZqPostEffectProxy.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// ---- the UI render texture (UIRenderTexture, UIPostProcess) ----

namespace {

// The interface elements the UI render texture takes. The engine's interface bindings export
// them when they have them; until then they are exported here with what these calls need.
bool HasGlobal(lua_State* L, const char* name) {
    // lua_getglobal pushes a value even when the name is undefined, in which case that value is
    // nil, and it returns the type of what it pushed.
    bool has = lua_getglobal(L, name) != LUA_TNIL;
    // The pop is needed on both outcomes; without it each check would leave one extra slot on the
    // caller's stack.
    lua_pop(L, 1);
    return has;
}

// The checks see just what is registered at this moment, so any fuller export of these two classes
// has to run earlier to be kept. Each name is tested separately: if Image exists and RawImage does
// not, RawImage alone is added.
void ExportUiElementsIfMissing(lua_State* L) {
    // The fallback declares the base class and no members of its own, enough for a script to hold
    // the element and pass it on.
    if (!HasGlobal(L, "RawImage"))
        lua::ClassBuilder<kestrel::RawImage>(L, "RawImage").Base<kestrel::Behaviour>();
    if (!HasGlobal(L, "Image")) lua::ClassBuilder<kestrel::Image>(L, "Image").Base<kestrel::Behaviour>();
}

void ExportUiRenderTexture(lua_State* L) {
    // Element classes come first so that they exist before the texture class that takes them is
    // exported.
    ExportUiElementsIfMissing(L);
    // The numeric settings are plain fields, written without running any code of the class. The
    // bloom and tone switches go through setters, so keep them as properties if a setter does more
    // than store the flag.
    lua::ClassBuilder<UIPostProcess>(L, "UIPostProcess")
        .Field("enabled", &UIPostProcess::enabled)
        .Field("intensity", &UIPostProcess::intensity)
        .Field("threshhold", &UIPostProcess::threshhold)
        .Field("softKnee", &UIPostProcess::softKnee)
        .Field("diffusion", &UIPostProcess::diffusion)
        .Property("BloomEnabled", &UIPostProcess::BloomEnabled, &UIPostProcess::SetBloomEnabled)
        .Property("ToneEnabled", &UIPostProcess::ToneEnabled, &UIPostProcess::SetToneEnabled)
        .Method("UpdateKeywords", &UIPostProcess::UpdateKeywords);
    lua::ClassBuilder<UIRenderTexture>(L, "UIRenderTexture")
        .Base<kestrel::Behaviour>()
        .Method("SetTarget", &UIRenderTexture::SetTarget)
        .Method("AddImage", &UIRenderTexture::AddImage)
        .Method("ClearImages", &UIRenderTexture::ClearImages)
        .Method("Clear", &UIRenderTexture::Clear)
        .Property("GrayEnabled", &UIRenderTexture::GrayEnabled, &UIRenderTexture::SetGrayEnabled)
        // The settings live inside the component: the scripts' reference keeps it (not its object).
        .Property("postProcess", [](UIRenderTexture& c) {
            // shared_from_this requires the component to be owned by a shared_ptr already. The
            // cast is unchecked but sound, since the object was received as a UIRenderTexture.
            auto self = std::static_pointer_cast<UIRenderTexture>(c.shared_from_this());
            // The aliasing constructor shares the component's reference count while pointing at
            // its member. If one owner holds the component, reading postProcess makes the count
            // two, and dropping that owner leaves the settings valid until Lua releases its
            // reference. A separate shared_ptr to the member would try to delete memory it does
            // not own.
            return std::shared_ptr<UIPostProcess>(self, &self->postProcess);
        });
}

}  // namespace

void ExportPost(lua_State* L) {
    using P = PostEffect;
    // Effect switches are properties with setters, while tuning values are raw fields, so
    // assigning _bloomIntensity runs no PostEffect code. ScreenBlendMode gives scripts the named
    // values for _sunShaftsScreenBlendMode.
    lua::ClassBuilder<P>(L, "PostEffect")
        .Base<kestrel::Behaviour>()
        .Enum<P::ScreenBlendMode>("ScreenBlendMode",
                                  {{"Screen", P::ScreenBlendMode::Screen}, {"Add", P::ScreenBlendMode::Add}})
        .Property("TonemapEnabled", &P::TonemapEnabled, &P::SetTonemapEnabled)
        .Property("SunShaftsEnabled", &P::SunShaftsEnabled, &P::SetSunShaftsEnabled)
        .Property("BloomEnabled", &P::BloomEnabled, &P::SetBloomEnabled)
        .Property("RadialBlurEnabled", &P::RadialBlurEnabled, &P::SetRadialBlurEnabled)
        .Property("LutEnabled", &P::LutEnabled, &P::SetLutEnabled)
        .Property("VignettingEnabled", &P::VignettingEnabled, &P::SetVignettingEnabled)
        .Property("SaturationEnable", &P::SaturationEnable, &P::SetSaturationEnable)
        .Field("_sunShaftsScreenBlendMode", &P::_sunShaftsScreenBlendMode)
        .Field("_sunTransform", &P::_sunTransform)
        .Field("_sunColor", &P::_sunColor)
        .Field("_sunShaftsBlurRadius", &P::_sunShaftsBlurRadius)
        .Field("_sunShaftsIntensity", &P::_sunShaftsIntensity)
        .Field("_sunShaftsMaxRadius", &P::_sunShaftsMaxRadius)
        .Field("_bloomIntensity", &P::_bloomIntensity)
        .Field("_bloomThreshhold", &P::_bloomThreshhold)
        .Field("_bloomSoftKnee", &P::_bloomSoftKnee)
        .Field("_bloomDiffusion", &P::_bloomDiffusion)
        .Field("_radialBlurWidth", &P::_radialBlurWidth)
        .Field("_radialBlurRange", &P::_radialBlurRange)
        .Field("_vignettingIntensity", &P::_vignettingIntensity)
        .Field("_saturation", &P::_saturation)
        .Method("Init", &P::Init)
        .Method("EnableShaderKeywords", &P::EnableShaderKeywords)
        .Static("Exp2", &P::Exp2);

    using X = ZqPostEffectProxy;
    // Six effects have two independent accessor pairs, one plain and one with the Optn prefix, for
    // example BloomEnabled and OptnBloomEnabled. Binding both to the same pair would merge two
    // settings. Blur and vignetting values go through setters here, unlike the matching fields on
    // PostEffect.
    lua::ClassBuilder<X>(L, "ZqPostEffectProxy")
        .Base<kestrel::Behaviour>()
        .Property("Enabled", &X::Enabled, &X::SetEnabled)
        .Property("SunShaftsEnabled", &X::SunShaftsEnabled, &X::SetSunShaftsEnabled)
        .Property("BloomEnabled", &X::BloomEnabled, &X::SetBloomEnabled)
        .Property("RadialBlurEnabled", &X::RadialBlurEnabled, &X::SetRadialBlurEnabled)
        .Property("LutEnabled", &X::LutEnabled, &X::SetLutEnabled)
        .Property("VignettingEnabled", &X::VignettingEnabled, &X::SetVignettingEnabled)
        .Property("SaturationEnable", &X::SaturationEnable, &X::SetSaturationEnable)
        .Property("OptnSunShaftsEnabled", &X::OptnSunShaftsEnabled, &X::SetOptnSunShaftsEnabled)
        .Property("OptnBloomEnabled", &X::OptnBloomEnabled, &X::SetOptnBloomEnabled)
        .Property("OptnRadialBlurEnabled", &X::OptnRadialBlurEnabled, &X::SetOptnRadialBlurEnabled)
        .Property("OptnLutEnabled", &X::OptnLutEnabled, &X::SetOptnLutEnabled)
        .Property("OptnVignettingEnabled", &X::OptnVignettingEnabled, &X::SetOptnVignettingEnabled)
        .Property("OptnSaturationEnable", &X::OptnSaturationEnable, &X::SetOptnSaturationEnable)
        .Property("RadialBlurWidth", &X::RadialBlurWidth, &X::SetRadialBlurWidth)
        .Property("RadialBlurRange", &X::RadialBlurRange, &X::SetRadialBlurRange)
        .Property("VignettingIntensity", &X::VignettingIntensity, &X::SetVignettingIntensity)
        .Method("OnChangeQualityLevel", &X::OnChangeQualityLevel)
        .Method("DisableAllEffects", &X::DisableAllEffects)
        .Method("RevertAllEffects", &X::RevertAllEffects);

    // The UI classes are registered from here, so callers of ExportPost need no second call for
    // them.
    ExportUiRenderTexture(L);
}

}  // namespace ardenvale::bindings
