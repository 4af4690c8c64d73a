/*
 * Draws the registered casters' meshes with a depth-only view of the camera into one texture and
 * publishes it as a global shader texture. Init must come first, since Render does nothing without
 * a camera. Casters are added before Render and dropped by EndFrame, while the texture and the
 * last camera pose carry over between renderings and let Render skip a camera that stands still.
 */
#include "render/pipeline/DepthPass.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/ShaderCache.h"

namespace ardenvale {

namespace {
// The engine's vector equality: closer than 0.00001.
bool Same(kestrel::Vector3 a, kestrel::Vector3 b) {
    kestrel::Vector3 d = a - b;
    // Squared lengths are compared, which saves a square root: a difference of (0.000006,
    // 0.000006, 0) gives 7.2e-11, below 1e-10, and counts as equal.
    return d.x * d.x + d.y * d.y + d.z * d.z < 1e-5f * 1e-5f;
}

constexpr const char* kDepthShader = "Hidden/Prismwork/Render Depth";

int CustomDepthTexId() {
    static const int id = kestrel::Shader::PropertyToID("_CustomDepthTex");
    return id;
}
}  // namespace

// Without a teardown the texture and material go with their last reference.
DepthPass::~DepthPass() = default;

void DepthPass::Init(kestrel::Camera& camera) {
    camera_ = std::static_pointer_cast<kestrel::Camera>(camera.shared_from_this());
    // The lookup may find no shader yet; Render asks again before it draws.
    material_ = std::make_shared<kestrel::Material>(ShaderCache::Find(kDepthShader));
}

void DepthPass::AddRenderer(CustomRenderer& r) {
    renderers_.push_back(std::static_pointer_cast<CustomRenderer>(r.shared_from_this()));
}

void DepthPass::Render() {
    auto cam = camera_.lock();
    if (kestrel::IsNull(cam) || !kestrel::Graphics::hasDevice()) return;
    kestrel::Transform* t = cam->transform();
    kestrel::Vector3 pos = t->position(), dir = t->forward();
    // The stored direction starts as the zero vector, which no unit forward vector matches, so the
    // first call draws even for a camera at the origin.
    if (Same(pos, lastCameraPos_) && Same(dir, lastCameraDir_)) return;

    if (!depthTexture_) {
        // A scale of 0 or less counts as 1, which avoids a division by zero. At scale 3 a 1920 by
        // 1080 camera gets 640 by 360, and a camera 2 pixels wide gets 1 instead of 0.
        int scale = std::max(1, resolutionScale);
        int w = std::max(1, cam->pixelWidth() / scale), h = std::max(1, cam->pixelHeight() / scale);
        depthTexture_ =
            std::make_shared<kestrel::RenderTexture>(w, h, 24, kestrel::RenderTextureFormat::Depth);
        depthTexture_->SetName("CustomDepth");
        kestrel::Shader::SetGlobalTexture(CustomDepthTexId(), depthTexture_);
    }
    kestrel::Graphics::SetRenderTarget(depthTexture_);
    kestrel::GL::Clear(true, true, kestrel::Color(0, 0, 0, 1));
    // The matrices are global drawing state, so they are saved here and restored by PopMatrix
    // after the casters are drawn.
    kestrel::GL::PushMatrix();
    kestrel::GL::modelview = cam->worldToCameraMatrix();
    kestrel::GL::LoadProjectionMatrix(cam->projectionMatrix());
    // The depth shader may have come (with the scripts' shader bundle) after the manager woke; while
    // it is missing the texture stays cleared, as the casters cannot be drawn without it.
    if (material_ && !material_->shader()) material_->SetShader(ShaderCache::Find(kDepthShader));
    // SetPass must succeed before the loop, because DrawMeshNow draws at once with whatever pass
    // is active.
    if (material_ && material_->shader() && material_->SetPass(0)) {
        for (auto& weak : renderers_) {
            auto r = weak.lock();
            if (!r || r->IsDestroyed()) continue;
            if (auto mesh = r->mesh()) kestrel::Graphics::DrawMeshNow(*mesh, r->worldMatrix());
        }
    }
    kestrel::GL::PopMatrix();
    kestrel::Graphics::SetRenderTarget(nullptr);
    // Stored only after a drawing, so moves too small to count add up against the last drawn pose
    // until they pass the threshold.
    lastCameraPos_ = pos;
    lastCameraDir_ = dir;
    ++drawings_;
}

void DepthPass::EndFrame() {
    renderers_.clear();
}

void DepthPass::Teardown() {
    renderers_.clear();
    if (depthTexture_) {
        // The global slot is shared by all passes, so it is emptied only while it still holds this
        // texture; another camera's pass may have published its own since.
        if (kestrel::Shader::GetGlobalTexture(CustomDepthTexId()) == depthTexture_)
            kestrel::Shader::SetGlobalTexture(CustomDepthTexId(), nullptr);
        kestrel::Object::DestroyImmediate(depthTexture_);
        depthTexture_ = nullptr;
    }
    if (material_) {
        kestrel::Object::DestroyImmediate(material_);
        material_ = nullptr;
    }
}

}  // namespace ardenvale
