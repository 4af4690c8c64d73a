#pragma once
// The post-processing of a scene camera: on its object, it turns the camera's rendered image into
// the frame with one composite pass of "Hidden/Prismwork/Image Effects/PostEffect", whose features
// (tone mapping, bloom, radial blur, LUT grading, vignetting, saturation, sun shafts) are switched
// by the composite material's keywords. Bloom is prepared before the composite by the pyramid of
// "Hidden/Prismwork/Image Effects/Bloom" (RunBloomPyramid); sun shafts, when on, by two blurred
// half-size images of the sun's neighbourhood.
//
// Every frame (OnRenderImage): the composite material is made when the shader is found and
// supported (else the image is copied unchanged), the values of the effects that are on are
// uploaded, the composite is drawn into the destination, and every temporary target taken for the
// frame goes back to the pool before it returns.
//
// Waking runs Init: the camera's multisampling goes off, a ZqPostEffectProxy is added when the
// object has none (the proxy decides which effects the quality tier permits), and bloom support is
// checked: no R11G11B10 float targets, or a device model containing "vivo V3M A", means no bloom and
// never HDR. The camera's HDR permission follows (bloom supported and on). Destroying the component
// destroys both materials at once. Thread: main.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/post/BloomPyramid.h"

namespace ardenvale {

class PostEffect : public kestrel::Behaviour, public kestrel::IRenderImage {
public:
    enum class ScreenBlendMode { Screen = 0, Add = 1 };

    static constexpr const char* kShaderName = "Hidden/Prismwork/Image Effects/PostEffect";
    static constexpr const char* kBloomShaderName = "Hidden/Prismwork/Image Effects/Bloom";
    static constexpr int maxPyramidBlurLevel = BloomLevels::kMaxLevels;

    PostEffect() { SetName("PostEffect"); }
    ~PostEffect() override;
    std::string TypeName() const override { return "PostEffect"; }

    // ---- the seven flags: reading returns the flag; writing a new value applies its keywords ----
    bool TonemapEnabled() const { return _tonemapEnabled; }
    void SetTonemapEnabled(bool on);
    bool SunShaftsEnabled() const { return _sunShaftsEnabled; }
    void SetSunShaftsEnabled(bool on);
    /// Also sets the camera's HDR permission to (bloom supported and on).
    bool BloomEnabled() const { return _bloomEnabled; }
    void SetBloomEnabled(bool on);
    bool RadialBlurEnabled() const { return _radialBlurEnabled; }
    void SetRadialBlurEnabled(bool on);
    bool LutEnabled() const { return _lutEnabled; }
    void SetLutEnabled(bool on);
    bool VignettingEnabled() const { return _vignettingEnabled; }
    void SetVignettingEnabled(bool on);
    bool SaturationEnable() const { return _saturationEnable; }
    void SetSaturationEnable(bool on);

    // ---- public parameters ----
    ScreenBlendMode _sunShaftsScreenBlendMode = ScreenBlendMode::Screen;
    /// The object whose position is the sun (none: no sun shafts).
    std::shared_ptr<kestrel::GameObject> _sunTransform;
    kestrel::Color _sunColor{1, 1, 1, 1};
    float _sunShaftsBlurRadius = 2.5f, _sunShaftsIntensity = 1.15f, _sunShaftsMaxRadius = 0.75f;
    float _bloomIntensity = 0, _bloomThreshhold = 1, _bloomSoftKnee = 0.5f, _bloomDiffusion = 7;
    float _radialBlurWidth = 0.5f, _radialBlurRange = 5;
    float _vignettingIntensity = 5, _saturation = 1;

    /// The grading strip: N slices of N x N texels side by side (N^2 x N), blue by slice, red to the
    /// right, green upwards. While it is missing or of another shape, LUT_ON stays off.
    void SetLutTexture(std::shared_ptr<kestrel::Texture2D> t) {
        _lutTexture = std::move(t);
        EnableLutKeywords();
    }
    std::shared_ptr<kestrel::Texture2D> lutTexture() const { return _lutTexture; }

    /// The set-up (once): caches transform and camera, switches multisampling off, adds the proxy
    /// when missing, checks bloom support.
    void Init();
    /// Applies the keywords of all seven flags (tone mapping, sun shafts, bloom, radial blur, LUT,
    /// vignetting, saturation).
    void EnableShaderKeywords();
    /// e^(x * ln 2).
    static float Exp2(float x);

    // ---- state, for the proxy, the scripts and tests ----
    bool inited() const { return inited_; }
    bool bloomSupported() const { return _bloomSupported; }
    bool supported() const { return _supported; }
    kestrel::Camera* camera() const;
    /// The composite material (null until a frame found the shader) and the bloom material.
    const std::shared_ptr<kestrel::Material>& material() const { return _material; }
    const std::shared_ptr<kestrel::Material>& bloomMaterial() const { return _bloomMaterial; }
    /// Values last uploaded as "_BloomParam" and "_RadialBlurParam".
    kestrel::Vector4 bloomParam() const { return bloomParam_; }
    kestrel::Vector4 radialBlurParam() const { return radialBlurParam_; }
    /// Occupied pyramid slots and held temporaries (all zero between frames).
    int pyramidSlotsInUse() const;
    size_t tempTargetCount() const { return _tempRTList.size(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnRenderImage(const std::shared_ptr<kestrel::RenderTexture>& source,
                       const std::shared_ptr<kestrel::RenderTexture>& destination) override;
    /// Fields: the seven flags, the parameters above and "_lutTexture" (a texture asset). A blend
    /// mode other than 0 or 1, or a number that is not finite, is refused (std::invalid_argument).
    void Serialize(kestrel::Serializer& s) override;

private:
    bool Supported();
    bool CreateMaterial();
    bool CreateResources();
    void CheckBloomSupported();
    void Bloom(const std::shared_ptr<kestrel::Texture>& source);
    void RadialBlur();
    void Lut2D();
    void Vignetting();
    void Saturation();
    void SunShafts(const std::shared_ptr<kestrel::Texture>& source);

    void EnableTonemapKeywords();
    void EnableSunShaftsKeywords();
    void EnableBloomKeywords();
    void EnableRadialBlurKeywords();
    void EnableLutKeywords();
    void EnableVignettingKeywords();
    void EnableSaturationKeywords();
    void DisableSunShaftsKeywords();
    bool LutUsable() const;
    void SetKeyword(const char* keyword, bool on);
    void ApplyHdrPermission();

    bool _tonemapEnabled = true;
    bool _sunShaftsEnabled = false;
    bool _bloomEnabled = false;
    bool _radialBlurEnabled = false;
    bool _lutEnabled = false;
    std::shared_ptr<kestrel::Texture2D> _lutTexture;
    bool _vignettingEnabled = false;
    bool _saturationEnable = false;

    std::string _shaderName;
    std::shared_ptr<kestrel::Shader> _shader;
    std::shared_ptr<kestrel::Material> _material;
    bool _supported = false;
    kestrel::Transform* _tr = nullptr;
    std::weak_ptr<kestrel::Camera> _camera;
    bool inited_ = false;
    bool addingProxy_ = false;
    bool lutWarned_ = false;
    bool _bloomSupported = false;
    std::shared_ptr<kestrel::Material> _bloomMaterial;
    BloomBuffers m_BloomBuffer1, m_BloomBuffer2;
    kestrel::Vector4 bloomParam_, radialBlurParam_;
    std::vector<std::shared_ptr<kestrel::RenderTexture>> _tempRTList;
};

}  // namespace ardenvale
