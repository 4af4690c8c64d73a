#pragma once
// A water surface with a planar reflection and, optionally, refraction. On the surface's object,
// which has a renderer.
//
// For every camera about to draw the surface from above (or at its height), a mirror camera of
// that viewing camera renders the reflection layers into the surface's square reflection texture,
// with an oblique near plane on the water line so nothing below it is reflected; the surface's
// material samples it as "_ReflectionTex". Refractive surfaces ask the viewing camera's render
// manager for the screen copy, and, with useDepth in the High mode, for the custom depth texture.
// Reflections never nest: while one surface renders its reflection, every surface drawn by the
// mirror camera keeps the texture it has.
//
// The surface registers with WaterQuality when created, which sets its mode. It owns the
// reflection texture (from enable to disable) and its mirror cameras' objects (made on first use
// per viewing camera, destroyed on disable, or when a new one is made after its viewer is gone). On its first
// frame the object moves to the Water layer and its renderer gets its own material of
// "Hidden/Prismwork/Nature/Water" (the authored one stays when that shader is missing). Thread: main.

#include <map>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderer.h"
#include "render/environment/detail/Mirror.h"
#include "render/pipeline/LayerUtil.h"
#include "render/quality/WaterQuality.h"

namespace kestrel {
class Camera;
class RenderTexture;
class Transform;
}  // namespace kestrel

namespace ardenvale {

class Water : public kestrel::Behaviour, public kestrel::IWillRenderObject, public IWaterObject {
public:
    enum class WaterMode { Low = 0, High = 1 };
    enum class ReflectResolution { Size256 = 1, Size512 = 2 };

    static constexpr const char* kShaderName = "Hidden/Prismwork/Nature/Water";

    Water() { SetName("Water"); }
    ~Water() override;
    std::string TypeName() const override { return "Water"; }

    ReflectResolution reflectResolution = ReflectResolution::Size256;
    float m_ClipPlaneOffset = 0;
    int m_ReflectLayers = LayerUtil::GetMask(LayerUtil::Reflect);
    bool IsRefractive = false;
    bool useDepth = false;

    WaterMode CurrentMode() const { return m_WaterMode; }
    /// Stores the mode and applies the keywords.
    void SetCurrentMode(WaterMode mode);
    /// "REFRACTIVE" with IsRefractive; "USE_DEPTH" with IsRefractive, useDepth and the High mode.
    /// Nothing without a renderer or material.
    void UpdateKeywords() override;
    void SetWaterMode(WaterQuality::Quality mode) override;

    /// The reflection texture (null while disabled).
    const std::shared_ptr<kestrel::RenderTexture>& reflectionTexture() const { return m_ReflectionTexture; }
    /// Mirror cameras by the instance id of their viewing camera.
    const std::map<int, std::shared_ptr<kestrel::Camera>>& reflectionCameras() const {
        return m_ReflectionCameras.cameras();
    }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// The per-camera step: runs for the camera rendering now (Camera::current).
    void OnWillRenderObject() override;
    /// Fields: "reflectResolution" (1 or 2), "m_ClipPlaneOffset", "m_ReflectLayers", "IsRefractive",
    /// "useDepth".
    void Serialize(kestrel::Serializer& s) override;

private:
    void RenderReflect(kestrel::Camera& viewer);
    kestrel::Camera& MirrorFor(kestrel::Camera& viewer);
    void ReleaseReflection();

    WaterMode m_WaterMode = WaterMode::High;
    detail::MirrorCameras m_ReflectionCameras;
    std::shared_ptr<kestrel::RenderTexture> m_ReflectionTexture;
    static inline bool s_InsideWater = false;
    kestrel::Transform* _tr = nullptr;
    std::weak_ptr<kestrel::Renderer> _renderer;
    bool registered_ = false;
};

}  // namespace ardenvale
