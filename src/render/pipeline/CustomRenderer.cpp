/*
 * Turns an object's flags into registrations with the current camera's manager just before the
 * object is drawn. Awake and OnValidate fetch the renderer and mesh that the flags need, and
 * OnWillRenderObject retries whichever is still missing. DepthPass later reads a depth caster back
 * through mesh() and worldMatrix().
 */
#include "render/pipeline/CustomRenderer.h"

#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "render/pipeline/RenderManager.h"
#include "render/quality/GraphicsDetails.h"

namespace ardenvale {

namespace {
constexpr int kMaxSubMeshes = 64;
}

std::shared_ptr<kestrel::Renderer> CustomRenderer::renderer() const {
    auto r = renderer_.lock();
    // The lock can succeed on a renderer that was destroyed while something still holds a
    // reference, so it is tested again and callers get plain null.
    return kestrel::IsNull(r) ? nullptr : r;
}

std::shared_ptr<kestrel::Mesh> CustomRenderer::mesh() const {
    return kestrel::IsNull(mesh_) ? nullptr : mesh_;
}

kestrel::Bounds CustomRenderer::bounds() const {
    if (auto r = renderer()) return r->bounds();
    kestrel::Bounds b;
    if (transform()) b.center = transform()->position();
    return b;
}

kestrel::Matrix4x4 CustomRenderer::worldMatrix() const {
    return transform() ? transform()->localToWorldMatrix() : kestrel::Matrix4x4::identity();
}

bool CustomRenderer::IsValid() const {
    return receiveShadow || renderDepth || useDepthTexture;
}

void CustomRenderer::TakeRenderer() {
    renderer_ = GetComponent<kestrel::Renderer>();
}

void CustomRenderer::TakeMesh() {
    auto filter = GetComponent<kestrel::MeshFilter>();
    mesh_ = filter ? filter->sharedMesh : nullptr;
}

void CustomRenderer::Awake() {
    awake_ = true;
    if (receiveShadow) TakeRenderer();
    if (renderDepth) TakeMesh();
}

void CustomRenderer::OnValidate() {
    if (receiveShadow && !renderer()) TakeRenderer();
    if (renderDepth && !mesh()) TakeMesh();
}

void CustomRenderer::OnWillRenderObject() {
    if (GraphicsDetails::QualityLevel() == GraphicsDetails::Quality::Low) return;
    RenderManager* manager = RenderManager::Current();
    if (!manager) return;
    if (receiveShadow) {
        if (!renderer()) TakeRenderer();  // the flag was set by code after waking
        manager->AddShadowReciever(*this);
    }
    if (renderDepth) {
        // Retried at each draw while there is no mesh, so a mesh given to the filter after waking
        // is still picked up.
        if (!mesh()) TakeMesh();
        manager->AddDepthRenderer(*this);
    }
    if (useDepthTexture) manager->EnableDepthPass();
}

void CustomRenderer::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("receiveShadow", receiveShadow);
    s.Field("renderDepth", renderDepth);
    s.Field("useDepthTexture", useDepthTexture);
    s.Field("subMeshCount", subMeshCount);
    if (!s.reading()) return;
    // Both ends are allowed: 0 and 64 pass, -1 and 65 throw. The field already holds the bad value
    // when this throws.
    if (subMeshCount < 0 || subMeshCount > kMaxSubMeshes)
        throw std::invalid_argument(TypeName() + ".subMeshCount: " + std::to_string(subMeshCount) +
                                    " is not a sub-mesh count (0 to " + std::to_string(kMaxSubMeshes) + ")");
    // Before waking, Awake does the fetching. The call is virtual, so a DepthRenderer also puts
    // its fixed flags back after a read.
    if (awake_) OnValidate();
}

}  // namespace ardenvale
