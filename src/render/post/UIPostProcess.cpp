/*
 * Turns a rendered interface picture into its final form by running an optional bloom pyramid and
 * one composite pass. Init decides whether the device can do this and makes the material; Render
 * then uses that material for both steps. The two effect flags live apart from the material's
 * keywords, so they can be set or read from a scene before Init, and UpdateKeywords brings the
 * keywords in line afterwards.
 */
#include "render/post/UIPostProcess.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Serializer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "render/pipeline/ShaderCache.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

using kestrel::RenderTexture;

namespace {
const char* const kBloomShader = "Hidden/Prismwork/Image Effects/Bloom";
constexpr int kInterfaceCompositePass = 4;
}  // namespace

UIPostProcess::~UIPostProcess() {
    Release();
}

float UIPostProcess::Exp2(float x) {
    return std::exp(x * 0.6931472f);
}

void UIPostProcess::Init(UIRenderTexture&) {
    // Starts from unsupported, so each early return below leaves the owner on its plain path.
    // Running Init again keeps a material that already exists.
    support_ = false;
    auto shader = ShaderCache::Find(kBloomShader);
    if (!shader || !shader->isSupported()) return;
    if (!RenderTexture::SupportsFormat(kestrel::RenderTextureFormat::RGB111110Float)) return;
    if (kestrel::SystemInfo::deviceModel.find("vivo V3M A") != std::string::npos) return;
    support_ = true;
    if (!material_) {
        material_ = std::make_shared<kestrel::Material>(shader);
        material_->SetName("UIPostProcess");
        // Flags read with the scene before the material existed must not leave the composite
        // without the keywords the pyramid runs for.
        UpdateKeywords();
    }
}

void UIPostProcess::ApplyKeyword(const char* keyword, bool on) {
    // Without a material only the flag remembers the choice, and Init applies it later.
    if (!material_) return;
    if (on)
        material_->EnableKeyword(keyword);
    else
        material_->DisableKeyword(keyword);
}

void UIPostProcess::SetBloomEnabled(bool on) {
    if (bloomEnabled_ == on) return;
    bloomEnabled_ = on;
    ApplyKeyword("BLOOM_ON", on);
}

void UIPostProcess::SetToneEnabled(bool on) {
    if (tonemapEnabled_ == on) return;
    tonemapEnabled_ = on;
    ApplyKeyword("TONEMAP_ON", on);
}

void UIPostProcess::UpdateKeywords() {
    ApplyKeyword("BLOOM_ON", bloomEnabled_);
    ApplyKeyword("TONEMAP_ON", tonemapEnabled_);
}

void UIPostProcess::Render(const std::shared_ptr<RenderTexture>& source,
                           const std::shared_ptr<RenderTexture>& target) {
    if (!source) return;
    // No material means no composite pass, so the picture is passed on unchanged.
    if (kestrel::IsNull(material_)) {
        kestrel::Graphics::Blit(source, target);
        return;
    }
    std::shared_ptr<RenderTexture> bloomTex;
    if (bloomEnabled_) {
        BloomSettings settings{intensity, threshhold, softKnee, diffusion};
        // The pyramid is given half the source's size: a 1920 by 1080 picture gives 960 by 540.
        BloomResult result = RunBloomPyramid(source, static_cast<float>(source->width()) * 0.5f,
                                             static_cast<float>(source->height()) * 0.5f, settings,
                                             *material_, bloomBuffer1_, bloomBuffer2_);
        bloomTex = result.bloomTex;
        material_->SetTexture(ShaderID::BloomTex, bloomTex);
        // Intensity 0 gives 2^0 - 1 = 0, so no bloom is added; 10 gives 2^1 - 1 = 1, and 100 gives
        // 2^10 - 1 = 1023.
        bloomParam_ = {Exp2(intensity / 10.0f) - 1.0f, 0, 0, 0};
        material_->SetVector(ShaderID::BloomParam, bloomParam_);
    }
    kestrel::Graphics::Blit(source, target, material_.get(), kInterfaceCompositePass);
    // The result belongs to this method once the pyramid returns. It is taken off the material
    // before going back to the pool, where another user may receive the same texture.
    if (bloomTex) {
        material_->SetTexture(ShaderID::BloomTex, nullptr);
        RenderTexture::ReleaseTemporary(bloomTex);
    }
}

int UIPostProcess::heldLevels() const {
    int n = 0;
    for (const auto* buffers : {&bloomBuffer1_, &bloomBuffer2_})
        for (const auto& t : *buffers)
            n += t ? 1 : 0;
    return n;
}

void UIPostProcess::Release() {
    if (material_) {
        kestrel::Object::DestroyImmediate(material_);
        material_ = nullptr;
    }
    support_ = false;
}

void UIPostProcess::Serialize(kestrel::Serializer& s) {
    s.Field("enabled", enabled);
    s.Field("intensity", intensity);
    s.Field("threshhold", threshhold);
    s.Field("softKnee", softKnee);
    s.Field("diffusion", diffusion);
    s.Field("bloomEnabled", bloomEnabled_);
    s.Field("tonemapEnabled", tonemapEnabled_);
    if (!s.reading()) return;
    // Only finiteness is checked, not the ranges, and the values are already stored when this
    // throws.
    for (auto [name, v] : {std::pair<const char*, float>{"intensity", intensity},
                           {"threshhold", threshhold},
                           {"softKnee", softKnee},
                           {"diffusion", diffusion}})
        if (!std::isfinite(v))
            throw std::invalid_argument(std::string("UIRenderTexture.postProcess: ") + name +
                                        ": must be a finite number");
    // Reading writes the flags directly, past the setters, so the keywords have to be brought in
    // line here.
    UpdateKeywords();
}

}  // namespace ardenvale
