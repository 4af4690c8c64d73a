#pragma once
// Bloom and tone mapping of a UIRenderTexture's picture. The camera draws into a high-range
// temporary target; Render() then runs the bloom pyramid on it (while bloom is on) and composes it
// into the element's texture with the interface pass (4) of "Hidden/Prismwork/Image Effects/Bloom",
// whose keywords "BLOOM_ON" and "TONEMAP_ON" follow the two flags.
//
// Supported when the bloom shader is present and runs on the device, the device renders R11G11B10
// floating-point targets and the device model is not a "vivo V3M A"; only then is the material made
// (never saved). Without support the owner skips post-processing. Thread: main. A plain member of
// its UIRenderTexture, which calls Release() when it is destroyed.

#include <memory>

#include "engine/math/Math.h"
#include "render/post/BloomPyramid.h"

namespace kestrel {
class Material;
class Serializer;
}  // namespace kestrel

namespace ardenvale {

class UIRenderTexture;

class UIPostProcess {
public:
    UIPostProcess() = default;
    UIPostProcess(const UIPostProcess&) = delete;
    UIPostProcess& operator=(const UIPostProcess&) = delete;
    ~UIPostProcess();

    /// Post-processing wanted.
    bool enabled = false;
    /// Bloom strength (0 to 100), threshold in gamma space (0 to 2), threshold softness (0 to 1),
    /// spread (1 to 10: each unit one more pyramid level).
    float intensity = 1, threshhold = 1, softKnee = 0.5f, diffusion = 7;

    /// Decides support and makes the material, which takes the keywords of the flags as they are.
    void Init(UIRenderTexture& parent);

    /// Writing a new value stores it and, once the material exists, switches "BLOOM_ON" /
    /// "TONEMAP_ON"; the same value changes nothing.
    bool BloomEnabled() const { return bloomEnabled_; }
    void SetBloomEnabled(bool on);
    bool ToneEnabled() const { return tonemapEnabled_; }
    void SetToneEnabled(bool on);
    /// Applies both keywords from the flags (nothing without the material).
    void UpdateKeywords();

    /// Bloom (when on) from `source`, then the composite of `source` into `target` (null: the
    /// screen). The pyramid's textures all go back to the pool before this returns.
    void Render(const std::shared_ptr<kestrel::RenderTexture>& source,
                const std::shared_ptr<kestrel::RenderTexture>& target);
    /// Destroys the material.
    void Release();

    /// e^(x * 0.6931472), 2 to the x.
    static float Exp2(float x);

    bool support() const { return support_; }
    const std::shared_ptr<kestrel::Material>& material() const { return material_; }
    /// The last "_BloomParam": (Exp2(intensity / 10) - 1, 0, 0, 0).
    kestrel::Vector4 bloomParam() const { return bloomParam_; }
    /// Pyramid levels held now (none outside Render).
    int heldLevels() const;

    /// Fields "enabled", "intensity", "threshhold", "softKnee", "diffusion", "bloomEnabled",
    /// "tonemapEnabled". Numbers that are not finite are refused (std::invalid_argument).
    void Serialize(kestrel::Serializer& s);

private:
    void ApplyKeyword(const char* keyword, bool on);

    std::shared_ptr<kestrel::Material> material_;
    bool support_ = false;
    bool bloomEnabled_ = false, tonemapEnabled_ = false;
    kestrel::Vector4 bloomParam_;
    // The pyramid's levels while Render runs (empty between renderings).
    BloomBuffers bloomBuffer1_, bloomBuffer2_;
};

}  // namespace ardenvale
