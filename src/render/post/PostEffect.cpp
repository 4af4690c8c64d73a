/*
 * Applies a camera's screen effects in one final composite, with keywords on a single material
 * choosing which effects take part. Each frame the enabled effects first set their parameters, and
 * bloom and sun shafts also render helper textures from the source; then pass 0 combines
 * everything. Helper textures the composite reads wait in _tempRTList and are released after it.
 * The flags outlive the material: switches made before it exists are applied when it is created.
 */
#include "render/post/PostEffect.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Graphics.h"
#include "render/pipeline/ShaderCache.h"
#include "render/pipeline/ShaderID.h"
#include "render/post/ZqPostEffectProxy.h"

namespace ardenvale {

namespace {
constexpr const char* kTonemap = "TONEMAP_ON";
constexpr const char* kBloom = "BLOOM_ON";
constexpr const char* kRadialBlur = "RB_ON";
constexpr const char* kLut = "LUT_ON";
constexpr const char* kVignetting = "VIGN_ON";
constexpr const char* kSaturation = "SAT_ON";
constexpr const char* kSunScreen = "SS_SCREEN";
constexpr const char* kSunAdd = "SS_ADD";
constexpr const char* kBadModel = "vivo V3M A";
}  // namespace

PostEffect::~PostEffect() = default;

// ---- flags ----

void PostEffect::SetTonemapEnabled(bool on) {
    if (_tonemapEnabled == on) return;
    _tonemapEnabled = on;
    EnableTonemapKeywords();
}

void PostEffect::SetSunShaftsEnabled(bool on) {
    if (_sunShaftsEnabled == on) return;
    _sunShaftsEnabled = on;
    EnableSunShaftsKeywords();
}

void PostEffect::SetBloomEnabled(bool on) {
    // The early return means that keywords are refreshed only on a real change, so code that
    // writes a flag directly must refresh them itself.
    if (_bloomEnabled == on) return;
    _bloomEnabled = on;
    EnableBloomKeywords();
    // Bloom is the one effect whose switch also changes the camera's HDR setting.
    ApplyHdrPermission();
}

void PostEffect::SetRadialBlurEnabled(bool on) {
    if (_radialBlurEnabled == on) return;
    _radialBlurEnabled = on;
    EnableRadialBlurKeywords();
}

void PostEffect::SetLutEnabled(bool on) {
    if (_lutEnabled == on) return;
    _lutEnabled = on;
    EnableLutKeywords();
}

void PostEffect::SetVignettingEnabled(bool on) {
    if (_vignettingEnabled == on) return;
    _vignettingEnabled = on;
    EnableVignettingKeywords();
}

void PostEffect::SetSaturationEnable(bool on) {
    if (_saturationEnable == on) return;
    _saturationEnable = on;
    EnableSaturationKeywords();
}

void PostEffect::ApplyHdrPermission() {
    if (auto* cam = camera()) cam->allowHDR = _bloomSupported && _bloomEnabled;
}

float PostEffect::Exp2(float x) {
    // The factor is ln 2, so this is 2 to the power x: an x of 1 gives 2, and 0 gives 1.
    return std::exp(x * 0.6931472f);
}

kestrel::Camera* PostEffect::camera() const {
    // The camera is held weakly and the locked pointer ends with this call. The raw pointer
    // therefore keeps nothing alive; fetch it afresh for each use and do not store it.
    auto c = _camera.lock();
    return kestrel::IsNull(c) ? nullptr : c.get();
}

// Counts occupied bloom slots in both chains. RunBloomPyramid empties them before it returns, so
// after a completed run the count is 0.
int PostEffect::pyramidSlotsInUse() const {
    int n = 0;
    for (auto* slots : {&m_BloomBuffer1, &m_BloomBuffer2})
        for (auto& slot : *slots)
            n += slot ? 1 : 0;
    return n;
}

// ---- set-up ----

void PostEffect::Awake() {
    Init();
}

void PostEffect::Init() {
    // Set-up runs once, however many callers ask for it.
    if (inited_) return;
    _tr = transform();
    _camera = GetComponent<kestrel::Camera>();
    if (auto* cam = camera()) cam->allowMSAA = false;
    // addingProxy_ stops the nested Init from adding a second proxy while the first is still being
    // added.
    if (!addingProxy_ && !GetComponent<ZqPostEffectProxy>() && gameObject()) {
        // The proxy's own waking calls Init again; that inner call completes the set-up.
        addingProxy_ = true;
        gameObject()->AddComponent<ZqPostEffectProxy>();
        addingProxy_ = false;
        // When the nested call has already finished the set-up, the outer one must not repeat it.
        if (inited_) return;
    }
    CheckBloomSupported();
    inited_ = true;
}

void PostEffect::CheckBloomSupported() {
    kestrel::Camera* cam = camera();
    if (!cam) return;
    // Either a missing target format or a matching device model turns bloom off. The model is
    // matched as a substring, so longer model names that contain it count too.
    if (!kestrel::RenderTexture::SupportsFormat(kestrel::RenderTextureFormat::RGB111110Float) ||
        kestrel::SystemInfo::deviceModel.find(kBadModel) != std::string::npos) {
        cam->allowHDR = false;
        _bloomSupported = false;
        return;
    }
    if (!_bloomEnabled) cam->allowHDR = false;
    // A material from an earlier check is kept, and the support flag with it.
    if (_bloomMaterial) return;
    auto shader = ShaderCache::Find(kBloomShaderName);
    // Support is declared only once the bloom material exists, so a shader that is not found
    // leaves the flag as it was.
    if (!shader) return;
    _bloomMaterial = std::make_shared<kestrel::Material>(shader);
    _bloomMaterial->SetName("PostEffect Bloom");
    _bloomSupported = true;
}

void PostEffect::Start() {
    // Replaces whatever name was held before. CreateMaterial fills in the same name if it runs
    // while the name is still empty.
    _shaderName = kShaderName;
    if (auto* cam = camera()) cam->targetTexture.reset();
}

void PostEffect::OnDestroy() {
    // Pooled targets go back to the pool, while the two materials were created here and are
    // destroyed outright.
    for (auto& t : _tempRTList)
        kestrel::RenderTexture::ReleaseTemporary(t);
    _tempRTList.clear();
    if (_material) kestrel::Object::DestroyImmediate(_material);
    if (_bloomMaterial) kestrel::Object::DestroyImmediate(_bloomMaterial);
    _material.reset();
    _bloomMaterial.reset();
}

// ---- resources ----

bool PostEffect::Supported() {
    // Only success is remembered; a failed check is repeated on the next call.
    if (_supported) return true;
    if (!kestrel::Graphics::supportsImageEffects()) return false;
    _supported = _shader && _shader->isSupported();
    return _supported;
}

bool PostEffect::CreateMaterial() {
    if (_shaderName.empty()) _shaderName = kShaderName;
    // The lookup is repeated on later calls until a shader is found.
    if (kestrel::IsNull(_shader)) _shader = ShaderCache::Find(_shaderName);
    // A shader found supported once stays so; only until then is each frame's check repeated.
    if (!_shader || (!_supported && !_shader->isSupported())) return false;
    if (kestrel::IsNull(_material)) {
        _material = std::make_shared<kestrel::Material>(_shader);
        _material->SetName("PostEffect");
        // SetKeyword ignored calls made while there was no material, so the full set is applied
        // now from the flags.
        EnableShaderKeywords();
    }
    return true;
}

bool PostEffect::CreateResources() {
    // The order matters: CreateMaterial finds the shader that Supported then examines.
    return CreateMaterial() && Supported();
}

// ---- keywords ----

void PostEffect::SetKeyword(const char* keyword, bool on) {
    // Nothing is lost by returning here, because the flag keeps the setting until the material is
    // created.
    if (!_material) return;
    if (on)
        _material->EnableKeyword(keyword);
    else
        _material->DisableKeyword(keyword);
}

void PostEffect::EnableShaderKeywords() {
    EnableTonemapKeywords();
    EnableSunShaftsKeywords();
    EnableBloomKeywords();
    EnableRadialBlurKeywords();
    EnableLutKeywords();
    EnableVignettingKeywords();
    EnableSaturationKeywords();
}

void PostEffect::EnableTonemapKeywords() {
    SetKeyword(kTonemap, _tonemapEnabled);
}
void PostEffect::EnableBloomKeywords() {
    SetKeyword(kBloom, _bloomEnabled);
}
void PostEffect::EnableRadialBlurKeywords() {
    SetKeyword(kRadialBlur, _radialBlurEnabled);
}
void PostEffect::EnableLutKeywords() {
    // Grading through a missing or misshapen strip would paint the frame one colour: without a
    // usable strip the composite leaves the colours alone.
    SetKeyword(kLut, _lutEnabled && LutUsable());
}

bool PostEffect::LutUsable() const {
    if (kestrel::IsNull(_lutTexture)) return false;
    // The strip holds N slices of N x N side by side, so its width must be the square of its
    // height: 1024 x 32 passes, while 512 x 32 does not.
    int n = _lutTexture->height();
    return n >= 2 && _lutTexture->width() == n * n;
}
void PostEffect::EnableVignettingKeywords() {
    SetKeyword(kVignetting, _vignettingEnabled);
}
void PostEffect::EnableSaturationKeywords() {
    SetKeyword(kSaturation, _saturationEnable);
}

void PostEffect::EnableSunShaftsKeywords() {
    // Without a material this returns before the switch, so an unknown blend mode is not logged at
    // that point.
    if (!_material) return;
    if (!_sunShaftsEnabled) {
        DisableSunShaftsKeywords();
        return;
    }
    // The two blend keywords exclude each other, so each case sets one and clears the other. An
    // unknown mode falls out of the switch, clears both and is logged.
    switch (_sunShaftsScreenBlendMode) {
        case ScreenBlendMode::Screen:
            SetKeyword(kSunScreen, true);
            SetKeyword(kSunAdd, false);
            return;
        case ScreenBlendMode::Add:
            SetKeyword(kSunAdd, true);
            SetKeyword(kSunScreen, false);
            return;
    }
    DisableSunShaftsKeywords();
    kestrel::Debug::LogError(std::to_string(static_cast<int>(_sunShaftsScreenBlendMode)) + " not released");
}

void PostEffect::DisableSunShaftsKeywords() {
    // Clears the keywords but not _sunShaftsEnabled, so SunShafts can bring them back in a later
    // frame.
    SetKeyword(kSunScreen, false);
    SetKeyword(kSunAdd, false);
}

// ---- the frame ----

void PostEffect::OnRenderImage(const std::shared_ptr<kestrel::RenderTexture>& source,
                               const std::shared_ptr<kestrel::RenderTexture>& destination) {
    // Without a usable shader the frame is copied unchanged, so the destination still receives an
    // image.
    if (!CreateResources()) {
        kestrel::Graphics::Blit(source, destination);
        return;
    }
    // The effect steps come before the composite because it reads the parameters and textures they
    // set. Sun shafts also draw with _material itself, through passes 1 and 2.
    if (_sunShaftsEnabled) SunShafts(source);
    if (_radialBlurEnabled) RadialBlur();
    if (_bloomEnabled) Bloom(source);
    if (_lutEnabled) Lut2D();
    if (_vignettingEnabled) Vignetting();
    if (_saturationEnable) Saturation();
    kestrel::Graphics::Blit(source, destination, _material.get(), 0);
    // Released only now, because the composite has just sampled these textures.
    for (auto& t : _tempRTList)
        kestrel::RenderTexture::ReleaseTemporary(t);
    _tempRTList.clear();
}

void PostEffect::RadialBlur() {
    radialBlurParam_ = {_radialBlurWidth, _radialBlurRange, 0, 0};
    _material->SetVector(ShaderID::RadialBlurParam, radialBlurParam_);
}

void PostEffect::Lut2D() {
    bool usable = LutUsable();
    // Logs once per bad spell rather than every frame. A usable strip resets the flag, so a later
    // failure is reported again.
    if (!usable && !lutWarned_) {
        kestrel::Debug::LogError(
            "PostEffect.Lut2D: the colour lookup texture is missing or not a strip of N slices "
            "of N x N texels; grading is skipped");
        lutWarned_ = true;
    }
    if (usable) lutWarned_ = false;
    _material->SetTexture(ShaderID::LutTex, _lutTexture);
    // Evaluated each frame because the texture can change without SetLutEnabled being called.
    EnableLutKeywords();
}

void PostEffect::Vignetting() {
    _material->SetFloat(ShaderID::VignettingIntensity, _vignettingIntensity * 0.1f);
}

void PostEffect::Saturation() {
    _material->SetFloat(ShaderID::Saturation, _saturation);
}

void PostEffect::Bloom(const std::shared_ptr<kestrel::Texture>& source) {
    kestrel::Camera* cam = camera();
    // Returns before any target is taken from the pool, so there is nothing to release on this
    // path.
    if (!_bloomSupported || !_bloomMaterial || !cam) return;
    BloomSettings settings{_bloomIntensity, _bloomThreshhold, _bloomSoftKnee, _bloomDiffusion};
    // The camera's halved size sets only the number of levels and the sample scale; the level
    // sizes themselves come from the source. A camera of 1920 x 1080 gives a base of 960 x 540.
    BloomResult r = RunBloomPyramid(source, static_cast<float>(cam->pixelWidth() / 2),
                                    static_cast<float>(cam->pixelHeight() / 2), settings, *_bloomMaterial,
                                    m_BloomBuffer1, m_BloomBuffer2);
    _material->SetTexture(ShaderID::BloomTex, r.bloomTex);
    // The intensity is mapped exponentially: 0 gives 0, 10 gives 2 - 1 = 1, and 20 gives 4 - 1 =
    // 3.
    bloomParam_ = {Exp2(_bloomIntensity / 10) - 1, r.sampleScale, 0, 0};
    _material->SetVector(ShaderID::BloomParam, bloomParam_);
    // The pyramid hands over ownership of this target, and the list keeps it until the composite
    // has run.
    if (r.bloomTex) _tempRTList.push_back(r.bloomTex);
}

void PostEffect::SunShafts(const std::shared_ptr<kestrel::Texture>& source) {
    kestrel::Camera* cam = camera();
    auto sun = _sunTransform;
    // With no camera or sun, the keywords left from an earlier frame must be cleared, or the
    // composite would still use the shaft variant.
    if (!cam || kestrel::IsNull(sun)) {
        DisableSunShaftsKeywords();
        return;
    }
    kestrel::Vector3 v = cam->WorldToViewportPoint(sun->transform()->position());
    // Half the diagonal of the unit viewport is about 0.707, so beyond this reach no corner lies
    // within the shaft radius. With a radius of 0.75 the reach is 1.46, and a sun at (2, 0.5), 1.5
    // from the centre, is skipped.
    float dx = v.x - 0.5f, dy = v.y - 0.5f, reach = _sunShaftsMaxRadius + 0.71f;
    // A negative z means that the sun is behind the camera.
    if (v.z < 0 || dx * dx + dy * dy > reach * reach) {
        DisableSunShaftsKeywords();
        return;
    }
    // An unknown blend mode was reported when it was set; the frame just goes without shafts.
    if (_sunShaftsScreenBlendMode != ScreenBlendMode::Screen &&
        _sunShaftsScreenBlendMode != ScreenBlendMode::Add) {
        DisableSunShaftsKeywords();
        return;
    }
    // Restores the keyword that an earlier frame may have cleared while the sun was out of reach.
    EnableSunShaftsKeywords();
    // Works at half the source size, with at least one texel each way.
    int w = std::max(source->width() / 2, 1), h = std::max(source->height() / 2, 1);
    auto a = kestrel::RenderTexture::GetTemporary(w, h, 0);
    auto b = kestrel::RenderTexture::GetTemporary(w, h, 0);
    a->wrapMode = b->wrapMode = kestrel::TextureWrapMode::Clamp;

    // The sky alone is drawn into a first, because pass 2 reads it along with the source to fill
    // b.
    kestrel::Graphics::SetRenderTarget(a);
    kestrel::GL::ClearWithSkybox(false, *cam);
    _material->SetTexture(ShaderID::Skybox, a);
    _material->SetVector(ShaderID::SunPosition, {v.x, v.y, v.z, _sunShaftsMaxRadius});

    b->DiscardContents();
    kestrel::Graphics::Blit(source, b, _material.get(), 2);
    const float r = _sunShaftsBlurRadius;
    _material->SetVector(ShaderID::BlurRadius4, {r / 768.0f, r / 768.0f, 0, 0});
    // The blur passes back and forth between a and b, widening each time: the four draws use r,
    // 6r, 12r and 18r over 768. Two draws per turn mean that the final image is in b.
    for (int i = 0; i < 2; ++i) {
        a->DiscardContents();
        kestrel::Graphics::Blit(b, a, _material.get(), 1);
        float step = (2 * i + 1) * 6 * r / 768.0f;
        _material->SetVector(ShaderID::BlurRadius4, {step, step, 0, 0});
        b->DiscardContents();
        kestrel::Graphics::Blit(a, b, _material.get(), 1);
        step = (2 * i + 2) * 6 * r / 768.0f;
        _material->SetVector(ShaderID::BlurRadius4, {step, step, 0, 0});
    }
    _material->SetColor(ShaderID::SunColor,
                        {_sunColor.r * _sunShaftsIntensity, _sunColor.g * _sunShaftsIntensity,
                         _sunColor.b * _sunShaftsIntensity, _sunColor.a * _sunShaftsIntensity});
    _material->SetTexture(ShaderID::ColorBuffer, b);
    // Unbinds a before it returns to the pool, so that the material does not keep pointing at a
    // target someone else may be given.
    _material->SetTexture(ShaderID::Skybox, nullptr);
    // The composite still samples b, so it is released with the frame's other targets, while a is
    // finished with here.
    _tempRTList.push_back(b);
    kestrel::RenderTexture::ReleaseTemporary(a);
}

// ---- scene data ----

void PostEffect::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    // The flags are read into copies. Read straight into the members, they would already equal the
    // new values and the setters would return without updating keywords or HDR.
    bool flags[7] = {_tonemapEnabled, _sunShaftsEnabled,  _bloomEnabled,    _radialBlurEnabled,
                     _lutEnabled,     _vignettingEnabled, _saturationEnable};
    s.Field("_tonemapEnabled", flags[0]);
    s.Field("_sunShaftsEnabled", flags[1]);
    s.Field("_sunShaftsScreenBlendMode", _sunShaftsScreenBlendMode);
    s.Field("_sunTransform", _sunTransform);
    s.Field("_sunColor", _sunColor);
    s.Field("_sunShaftsBlurRadius", _sunShaftsBlurRadius);
    s.Field("_sunShaftsIntensity", _sunShaftsIntensity);
    s.Field("_sunShaftsMaxRadius", _sunShaftsMaxRadius);
    s.Field("_bloomEnabled", flags[2]);
    s.Field("_bloomIntensity", _bloomIntensity);
    s.Field("_bloomThreshhold", _bloomThreshhold);
    s.Field("_bloomSoftKnee", _bloomSoftKnee);
    s.Field("_bloomDiffusion", _bloomDiffusion);
    s.Field("_radialBlurEnabled", flags[3]);
    s.Field("_radialBlurWidth", _radialBlurWidth);
    s.Field("_radialBlurRange", _radialBlurRange);
    s.Field("_lutEnabled", flags[4]);
    s.Asset("_lutTexture", _lutTexture);
    s.Field("_vignettingEnabled", flags[5]);
    s.Field("_vignettingIntensity", _vignettingIntensity);
    s.Field("_saturationEnable", flags[6]);
    s.Field("_saturation", _saturation);
    if (!s.reading()) return;
    auto refuse = [](const std::string& what) { throw std::invalid_argument("PostEffect." + what); };
    int mode = static_cast<int>(_sunShaftsScreenBlendMode);
    if (mode != 0 && mode != 1) {
        // The mode is put back to Screen before the throw, so the component is not left holding an
        // invalid one.
        _sunShaftsScreenBlendMode = ScreenBlendMode::Screen;
        refuse("_sunShaftsScreenBlendMode: " + std::to_string(mode) +
               " is not a blend mode (0 Screen, 1 Add)");
    }
    // Runs before the flags are applied, so a refused number leaves the switches as they were,
    // although the numeric fields already hold what was read.
    for (auto [name, value] : {std::pair{"_sunShaftsBlurRadius", _sunShaftsBlurRadius},
                               {"_sunShaftsIntensity", _sunShaftsIntensity},
                               {"_sunShaftsMaxRadius", _sunShaftsMaxRadius},
                               {"_bloomIntensity", _bloomIntensity},
                               {"_bloomThreshhold", _bloomThreshhold},
                               {"_bloomSoftKnee", _bloomSoftKnee},
                               {"_bloomDiffusion", _bloomDiffusion},
                               {"_radialBlurWidth", _radialBlurWidth},
                               {"_radialBlurRange", _radialBlurRange},
                               {"_vignettingIntensity", _vignettingIntensity},
                               {"_saturation", _saturation}})
        if (!std::isfinite(value)) refuse(std::string(name) + ": must be a finite number");
    // Flags read into a live component go through their setters, so keywords and HDR follow.
    SetTonemapEnabled(flags[0]);
    SetSunShaftsEnabled(flags[1]);
    SetBloomEnabled(flags[2]);
    SetRadialBlurEnabled(flags[3]);
    SetLutEnabled(flags[4]);
    SetVignettingEnabled(flags[5]);
    SetSaturationEnable(flags[6]);
    // The blend mode was written directly, and SetSunShaftsEnabled does nothing when its flag is
    // unchanged, so the shaft keywords are refreshed here in any case.
    EnableSunShaftsKeywords();
}

}  // namespace ardenvale
