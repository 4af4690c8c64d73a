/*
 * Draws a planar reflection for a mirror surface, separately for the camera about to see it, and
 * hands it to the surface's material. OnEnable() must have made the texture before
 * OnWillRenderObject() can do any work; from there RenderReflect() fetches the viewer's mirror
 * camera, aligns it, renders with changed global state and sets the texture on the material kept
 * by Awake(). A static flag shared by all instances stops one mirror render from starting another.
 */
#include "render/environment/UIWater.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "render/environment/detail/Mirror.h"
#include "render/quality/ShaderQuality.h"

namespace ardenvale {

using kestrel::Camera;
using kestrel::Vector3;

namespace {
constexpr int kMaxEdge = 4096;
}

void UIWater::Awake() {
    if (auto r = gameObject()->GetComponent<kestrel::Renderer>()) material = r->sharedMaterial();
}

void UIWater::OnEnable() {
    if (m_ReflectionTexture) kestrel::Object::DestroyImmediate(m_ReflectionTexture);
    m_ReflectionTexture = detail::MakeReflectionTexture(reflectResolution, GetInstanceID());
}

void UIWater::OnDisable() {
    if (m_ReflectionTexture) kestrel::Object::DestroyImmediate(m_ReflectionTexture);
    // With the pointer empty, RenderReflect() returns at once until the next OnEnable().
    m_ReflectionTexture.reset();
    m_ReflectionCameras.DestroyAll();
}

void UIWater::OnWillRenderObject() {
    Camera* cam = Camera::current;
    if (!cam || s_InsideWater) return;
    s_InsideWater = true;
    // Clears the flag even if rendering throws; left set, it would stop the reflections of all
    // UIWater surfaces.
    struct Clear {
        ~Clear() { s_InsideWater = false; }
    } clear;
    RenderReflect(*cam);
}

void UIWater::RenderReflect(Camera& viewer) {
    if (!m_ReflectionTexture) return;
    Camera& mirror = m_ReflectionCameras.For(viewer, [&] {
        auto made = detail::MakeMirrorCamera(GetInstanceID(), viewer.GetInstanceID());
        made->clearFlags = kestrel::CameraClearFlags::SolidColor;
        made->useOcclusionCulling = false;
        return made;
    });
    // Every camera here is a game camera, so the mirror keeps its own clearing.
    mirror.backgroundColor = backgroundColor;
    detail::FollowViewerProjection(mirror, viewer, m_ReflectLayers);

    kestrel::Transform* tr = transform();
    detail::PlaceMirror(mirror, viewer, tr->position(), tr->up(), m_ClipPlaneOffset, m_ReflectionTexture);

    const int layer = gameObject()->layer();
    gameObject()->SetLayer(LayerUtil::Hide);
    {
        ScopedShaderQuality low(ShaderQuality::Quality::Low);
        // Declared after the quality scope, so it is destroyed first: culling and layer go back,
        // then the shader quality, also when Render() throws.
        struct Restore {
            kestrel::GameObject* go;
            int layer;
            bool inverted;
            ~Restore() {
                kestrel::GL::invertCulling = inverted;
                go->SetLayer(layer);
            }
        } restore{gameObject(), layer, kestrel::GL::invertCulling};
        // Mirroring reverses the winding of triangles, so the wrong faces would be culled without
        // this.
        kestrel::GL::invertCulling = true;
        mirror.Render();
    }
    if (!kestrel::IsNull(material)) material->SetTexture("_ReflectionTex", m_ReflectionTexture);
}

void UIWater::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("reflectResolution", reflectResolution);
    s.Field("m_ClipPlaneOffset", m_ClipPlaneOffset);
    s.Field("m_ReflectLayers", m_ReflectLayers);
    s.Field("backgroundColor", backgroundColor);
    // The field goes back to 256 before the throw, so a caller that catches it holds a usable
    // size; 5000 is reported, not kept.
    if (s.reading() && (reflectResolution < 1 || reflectResolution > kMaxEdge)) {
        const int v = reflectResolution;
        reflectResolution = 256;
        throw std::invalid_argument("UIWater.reflectResolution: " + std::to_string(v) +
                                    " is not a texture edge (1 to " + std::to_string(kMaxEdge) + ")");
    }
}

}  // namespace ardenvale
