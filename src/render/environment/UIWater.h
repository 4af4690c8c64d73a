#pragma once
// A mirror surface for 3D scenes shown inside the interface (character display and the like). On
// an object with a renderer; its up axis is the mirror's normal.
//
// For every camera about to draw it, a mirror camera of that viewing camera renders the reflection
// layers into the reflection texture, clearing to backgroundColor, with an oblique near plane on
// the surface; the material the renderer had when the component was created samples it as
// "_ReflectionTex". While the mirror renders, the surface's own object is on the Hide layer.
// Reflections of UIWater surfaces never nest (a guard of their own, apart from Water's). There is
// no height test, no quality mode and no refraction.
//
// Owns the reflection texture (enable to disable; reflectResolution counts from the next enable) and
// its mirror cameras' objects (made on first use, destroyed on disable). Thread: main.

#include <map>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Renderer.h"
#include "render/environment/detail/Mirror.h"
#include "render/pipeline/LayerUtil.h"

namespace kestrel {
class Camera;
class Material;
class RenderTexture;
}  // namespace kestrel

namespace ardenvale {

class UIWater : public kestrel::Behaviour, public kestrel::IWillRenderObject {
public:
    UIWater() { SetName("UIWater"); }
    std::string TypeName() const override { return "UIWater"; }

    /// Edge of the square reflection texture in pixels (1 .. 4096).
    int reflectResolution = 256;
    float m_ClipPlaneOffset = 0;
    int m_ReflectLayers = LayerUtil::GetMask(LayerUtil::Reflect);
    kestrel::Color backgroundColor{0.5f, 0.5f, 0.5f, 1};

    const std::shared_ptr<kestrel::RenderTexture>& reflectionTexture() const { return m_ReflectionTexture; }
    const std::map<int, std::shared_ptr<kestrel::Camera>>& reflectionCameras() const {
        return m_ReflectionCameras.cameras();
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    /// The per-camera step, for Camera::current.
    void OnWillRenderObject() override;
    /// Fields: "reflectResolution" (1 .. 4096), "m_ClipPlaneOffset", "m_ReflectLayers",
    /// "backgroundColor".
    void Serialize(kestrel::Serializer& s) override;

private:
    void RenderReflect(kestrel::Camera& viewer);

    detail::MirrorCameras m_ReflectionCameras;
    std::shared_ptr<kestrel::RenderTexture> m_ReflectionTexture;
    static inline bool s_InsideWater = false;
    std::shared_ptr<kestrel::Material> material;
};

}  // namespace ardenvale
