/*
 * Keeps a process-wide table from camera to enabled manager and drives the passes from the
 * camera's callbacks. Objects being culled find their manager through Current and only queue
 * themselves; OnPreRender turns the queues into draws and OnPostRender empties them. Awake has to
 * run before OnEnable, which can enter the manager in the table only once camera_ is set. The
 * optimize keyword is global shader state, so optimizeOn_ records whether this manager still owes
 * the switch-off.
 */
#include "render/pipeline/RenderManager.h"

#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/render/Shader.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/RoleEffect.h"

namespace ardenvale {

namespace {
constexpr const char* kOptimizeKeyword = "OPTIMIZE_ON";

// The enabled managers by their camera.
std::unordered_map<const kestrel::Camera*, RenderManager*>& managers() {
    static std::unordered_map<const kestrel::Camera*, RenderManager*> m;
    return m;
}
}  // namespace

// Searches by manager, not by camera, because the camera may already be gone by now. An entry left
// behind would let Of follow a pointer to a destroyed manager.
RenderManager::~RenderManager() {
    for (auto it = managers().begin(); it != managers().end();)
        it = it->second == this ? managers().erase(it) : std::next(it);
}

RenderManager* RenderManager::Of(const kestrel::Camera* camera) {
    if (!camera) return nullptr;
    auto& m = managers();
    auto it = m.find(camera);
    // A manager whose camera went is not the manager of a new camera at the same address.
    return it == m.end() || it->second->camera() != camera ? nullptr : it->second;
}

RenderManager* RenderManager::Current() {
    return Of(kestrel::Camera::current);
}

kestrel::Camera* RenderManager::camera() const {
    // The lock ends on return, so the raw pointer is good only while something else owns the
    // camera. Fetch it anew for each use.
    auto c = camera_.lock();
    return kestrel::IsNull(c) ? nullptr : c.get();
}

void RenderManager::AddShadowReciever(CustomRenderer& r) {
    shadowPass_.AddReceiver(r);
}

void RenderManager::EnableDepthPass() {
    renderDepth_ = true;
}

void RenderManager::AddDepthRenderer(CustomRenderer& r) {
    depthPass_.AddRenderer(r);
}

void RenderManager::AddDistortRenderer() {
    ++distortCount_;
}

void RenderManager::AddRoleEffect(RoleEffect& e) {
    roleEffectPass_.AddEffect(e);
}

// Copies settings only: the camera, the queued registrations and optimizeOn_ stay this manager's
// own.
void RenderManager::CopyFrom(const RenderManager& other) {
    sceneBlockEnabled = other.sceneBlockEnabled;
    optimizeShader = other.optimizeShader;
    shadowPass_.CopyFrom(other.shadowPass_);
}

void RenderManager::OnValidate() {
    shadowPass_.OnValidate();
}

void RenderManager::Awake() {
    // Set even when no camera is found, so that settings read later are still validated. Without a
    // camera, camera_ stays empty, OnEnable enters nothing in the table, and OnPreCull and
    // OnPreRender return early.
    awake_ = true;
    auto cam = GetComponent<kestrel::Camera>();
    if (!cam) {
        kestrel::Debug::LogError("RenderManager: the object \"" + gameObject()->name() +
                                 "\" has no camera; the manager stays idle");
        return;
    }
    camera_ = cam;
    distanceCuller_.Init(*cam);
    shadowPass_.Init(*cam);
    depthPass_.Init(*cam);
    roleEffectPass_.Init(*cam);
    cam->cullingMask &= ~LayerUtil::GetMask(LayerUtil::Displacement);
}

void RenderManager::OnEnable() {
    if (auto* cam = camera()) managers().emplace(cam, this);
}

void RenderManager::OnDisable() {
    auto& m = managers();
    for (auto it = m.begin(); it != m.end();)
        it = it->second == this ? m.erase(it) : std::next(it);
    // Registrations made for a rendering this manager will not finish are dropped.
    shadowPass_.EndFrame();
    depthPass_.EndFrame();
    roleEffectPass_.EndFrame();
    renderDepth_ = false;
    distortCount_ = 0;
    // A manager disabled in the middle of a rendering may get no OnPostRender, and the keyword
    // would then stay on for other cameras.
    if (optimizeOn_) {
        kestrel::Shader::DisableKeyword(kOptimizeKeyword);
        optimizeOn_ = false;
    }
}

void RenderManager::OnDestroy() {
    Teardown();
}

void RenderManager::Teardown() {
    // Makes a repeated call harmless.
    if (tornDown_) return;
    tornDown_ = true;
    shadowPass_.Teardown();
    depthPass_.Teardown();
    roleEffectPass_.Teardown();
    if (optimizeOn_) {
        kestrel::Shader::DisableKeyword(kOptimizeKeyword);
        optimizeOn_ = false;
    }
}

void RenderManager::OnPreCull() {
    // A rendering that failed before its end left the keyword on.
    if (optimizeOn_) {
        kestrel::Shader::DisableKeyword(kOptimizeKeyword);
        optimizeOn_ = false;
    }
    if (!camera()) return;
    distanceCuller_.DoCull();
    shadowPass_.UpdateClipPlane();
}

// The order matters: the keyword goes on last, so this manager's passes run before it takes
// effect. The depth request is used up here, which means each rendering has to ask again during
// its culling.
void RenderManager::OnPreRender() {
    if (!camera()) return;
    shadowPass_.Render();
    if (renderDepth_) {
        depthPass_.Render();
        renderDepth_ = false;
    }
    roleEffectPass_.Render();
    // Only switched off again by the manager that switched it on, so that a keyword set by
    // somebody else survives.
    if (optimizeShader && !kestrel::Shader::IsKeywordEnabled(kOptimizeKeyword)) {
        kestrel::Shader::EnableKeyword(kOptimizeKeyword);
        optimizeOn_ = true;
    }
}

// There is no camera test here, so queues and keyword are reset even if the camera went away
// during the rendering.
void RenderManager::OnPostRender() {
    shadowPass_.EndFrame();
    depthPass_.EndFrame();
    distortCount_ = 0;
    roleEffectPass_.EndFrame();
    if (optimizeOn_) {
        kestrel::Shader::DisableKeyword(kOptimizeKeyword);
        optimizeOn_ = false;
    }
}

void RenderManager::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("sceneBlockEnabled", sceneBlockEnabled);
    s.Field("optimizeShader", optimizeShader);
    shadowPass_.Serialize(s);
    // Values read into a waking or awake manager are checked at once; writing, or reading before
    // Awake, runs no check.
    if (s.reading() && awake_) OnValidate();
}

}  // namespace ardenvale
