/*
 * Renders a reflection of the scene for a camera at or above the water and tells the render
 * manager what refraction needs. Awake() caches the transform and renderer and registers with
 * WaterQuality; OnEnable() makes the texture and sets the shader keywords; OnWillRenderObject()
 * then does the work for the current camera. A shared flag keeps one reflection from starting
 * another.
 */
#include "render/environment/Water.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "render/environment/detail/Mirror.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/ShaderCache.h"
#include "render/quality/ShaderQuality.h"

namespace ardenvale {

using kestrel::Camera;
using kestrel::Vector3;

Water::~Water() {
    // Covers destruction without OnDestroy(), which clears registered_ after unregistering.
    if (registered_) WaterQuality::UnregisterWaterObject(this);
}

void Water::SetCurrentMode(WaterMode mode) {
    m_WaterMode = mode;
    UpdateKeywords();
}

void Water::SetWaterMode(WaterQuality::Quality mode) {
    m_WaterMode = mode == WaterQuality::Quality::Low ? WaterMode::Low : WaterMode::High;
}

void Water::UpdateKeywords() {
    auto r = _renderer.lock();
    if (kestrel::IsNull(r)) return;
    if (kestrel::IsNull(r->sharedMaterial())) return;
    auto m = r->material();  // the renderer's own copy: the authored asset stays as it is
    if (IsRefractive) {
        m->EnableKeyword("REFRACTIVE");
        // The same condition guards the depth pass in OnWillRenderObject(); change both together,
        // or the shader variant and the pass no longer match.
        if (useDepth && m_WaterMode == WaterMode::High)
            m->EnableKeyword("USE_DEPTH");
        else
            m->DisableKeyword("USE_DEPTH");
    } else {
        m->DisableKeyword("REFRACTIVE");
        m->DisableKeyword("USE_DEPTH");
    }
}

void Water::Awake() {
    _tr = transform();
    _renderer = gameObject()->GetComponent<kestrel::Renderer>();
    WaterQuality::RegisterWaterObject(this);
    registered_ = true;
}

void Water::OnEnable() {
    if (m_ReflectionTexture) kestrel::Object::DestroyImmediate(m_ReflectionTexture);
    // The enum value counts steps of 256 pixels: 1 gives 256, 2 gives 512. A value changed later
    // takes effect at the next enable.
    m_ReflectionTexture =
        detail::MakeReflectionTexture(static_cast<int>(reflectResolution) * 256, GetInstanceID());
    UpdateKeywords();
}

void Water::Start() {
    gameObject()->SetLayer(LayerUtil::Water);
    auto r = _renderer.lock();
    auto shader = ShaderCache::Find(kShaderName);
    if (kestrel::IsNull(shader) || kestrel::IsNull(r) || kestrel::IsNull(r->sharedMaterial())) return;
    auto copy = r->material();  // the renderer's own copy
    copy->SetRenderQueue(copy->renderQueue());
    copy->SetShader(shader);
}

void Water::ReleaseReflection() {
    if (m_ReflectionTexture) kestrel::Object::DestroyImmediate(m_ReflectionTexture);
    m_ReflectionTexture.reset();
    m_ReflectionCameras.DestroyAll();
}

void Water::OnDisable() {
    ReleaseReflection();
}

void Water::OnDestroy() {
    WaterQuality::UnregisterWaterObject(this);
    registered_ = false;
}

void Water::OnWillRenderObject() {
    Camera* cam = Camera::current;
    if (!cam || !_tr) return;
    // A camera below the surface gets no reflection and requests no passes: with water at 61, a
    // camera at 60.5 is skipped and one at 61 is served.
    if (cam->transform()->position().y < _tr->position().y) return;
    if (s_InsideWater) return;
    s_InsideWater = true;
    struct Clear {
        ~Clear() { s_InsideWater = false; }
    } clear;

    RenderManager* manager = RenderManager::Of(cam);
    if (IsRefractive && useDepth && m_WaterMode == WaterMode::High && manager) manager->EnableDepthPass();
    RenderReflect(*cam);
    if (IsRefractive && manager) manager->AddDistortRenderer();
}

Camera& Water::MirrorFor(Camera& viewer) {
    // The lambda supplies a mirror camera when this viewer has none yet. It starts at the water's
    // own pose; RenderReflect() places it for the viewer afterwards.
    return m_ReflectionCameras.For(viewer, [&] {
        auto mirror = detail::MakeMirrorCamera(GetInstanceID(), viewer.GetInstanceID());
        mirror->transform()->SetPosition(_tr->position());
        mirror->transform()->SetRotation(_tr->rotation());
        mirror->fieldOfView = viewer.fieldOfView;
        return mirror;
    });
}

void Water::RenderReflect(Camera& viewer) {
    if (!m_ReflectionTexture) return;  // disabled: nothing to draw into
    Camera& mirror = MirrorFor(viewer);
    // Copied again for each reflection, so changes to the viewer's clearing carry over; UIWater
    // clears to its own colour instead.
    mirror.clearFlags = viewer.clearFlags;
    mirror.backgroundColor = viewer.backgroundColor;
    detail::FollowViewerProjection(mirror, viewer, m_ReflectLayers);

    // World up is the mirror normal, so tilting the water object does not tilt the reflection
    // plane, unlike UIWater.
    detail::PlaceMirror(mirror, viewer, _tr->position(), Vector3::up(), m_ClipPlaneOffset,
                        m_ReflectionTexture);

    // Every camera here is a game camera: the reflection is drawn without fog.
    const bool fog = kestrel::RenderSettings::fog;
    kestrel::RenderSettings::fog = false;
    {
        // The braces bound the temporary state: leaving them restores culling first and shader
        // quality second, before fog is set back.
        ScopedShaderQuality low(ShaderQuality::Quality::Low);
        const bool inverted = kestrel::GL::invertCulling;
        kestrel::GL::invertCulling = true;
        struct Restore {
            bool inverted;
            ~Restore() { kestrel::GL::invertCulling = inverted; }
        } restore{inverted};
        mirror.Render();
    }
    kestrel::RenderSettings::fog = fog;

    auto r = _renderer.lock();
    if (!kestrel::IsNull(r) && !kestrel::IsNull(r->sharedMaterial()))
        r->sharedMaterial()->SetTexture("_ReflectionTex", m_ReflectionTexture);
}

void Water::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("reflectResolution", reflectResolution);
    s.Field("m_ClipPlaneOffset", m_ClipPlaneOffset);
    s.Field("m_ReflectLayers", m_ReflectLayers);
    s.Field("IsRefractive", IsRefractive);
    s.Field("useDepth", useDepth);
    if (s.reading() && reflectResolution != ReflectResolution::Size256 &&
        reflectResolution != ReflectResolution::Size512) {
        const int v = static_cast<int>(reflectResolution);
        // Falls back to a valid size before throwing, so a loaded 3 is reported while 256 stays in
        // the field.
        reflectResolution = ReflectResolution::Size256;
        throw std::invalid_argument("Water.reflectResolution: " + std::to_string(v) +
                                    " is not a reflection size (1: 256, 2: 512)");
    }
    // Before Awake() no renderer is cached, and OnEnable() sets the keywords later; data loaded
    // after Awake() has to refresh them here.
    if (s.reading() && registered_) UpdateKeywords();
}

}  // namespace ardenvale
