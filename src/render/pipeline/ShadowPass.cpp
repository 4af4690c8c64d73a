/*
 * Gathers the renderers that should show shadows while a camera culls, draws a depth map from the
 * light, and queues an extra draw of those renderers that reads the map. Within a frame the order
 * is UpdateClipPlane, AddReceiver, Render, EndFrame. receivers_ carries the work between these
 * steps: AddReceiver fills it and Render consumes it, doing nothing when it is empty. Prepare
 * makes the shadow camera, buffer and material on demand. The bias matrix and the parameter vector
 * are derived from the settings, and an edit reaches them only through Init or OnValidate.
 */
#include "render/pipeline/ShadowPass.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/ShaderCache.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

using kestrel::Camera;
using kestrel::Matrix4x4;
using kestrel::RenderTexture;
using kestrel::RenderTextureFormat;
using kestrel::Vector3;
using kestrel::Vector4;

namespace {

// A start above zero also keeps the LiSPSM warp usable: with a start of 0, OptimalNear gives (0 +
// sqrt(0)) / sinGamma = 0, a perspective near plane at the centre of projection.
constexpr float kMinShadowStart = 0.1f;
constexpr float kMinShadowDistance = 1.0f;
// Used both to query format support and to allocate the map, so the two must stay in step.
constexpr int kShadowMapDepthBits = 16;
const char* const kRenderDepthShader = "Hidden/Prismwork/Render Depth";
const char* const kShadowShader = "Hidden/Prismwork/Shadow";

}  // namespace

ShadowPass::ShadowPass() {
    receivers_.reserve(64);
}

ShadowPass::~ShadowPass() {
    Teardown();
}

void ShadowPass::Init(Camera& camera) {
    camera_ = std::static_pointer_cast<Camera>(camera.shared_from_this());
    ApplyLimits();  // settings read before the manager woke were not validated
    UpdateBias();
    PublishParam();
    ChooseFormat();
}

void ShadowPass::ChooseFormat() {
    // Without a device yet nothing can be asked: the first rendering with receivers asks again.
    formatChosen_ = kestrel::Graphics::hasDevice();
    // Tried in order of preference; ARGB32 is the fallback and is not queried. The result also
    // decides which keyword Prepare sets on the material.
    if (RenderTexture::SupportsFormat(RenderTextureFormat::Shadowmap, kShadowMapDepthBits))
        shadowTexFormat_ = RenderTextureFormat::Shadowmap;
    else if (RenderTexture::SupportsFormat(RenderTextureFormat::Depth, kShadowMapDepthBits))
        shadowTexFormat_ = RenderTextureFormat::Depth;
    else
        shadowTexFormat_ = RenderTextureFormat::ARGB32;
}

// Maps clip range -1..1 to texture range 0..1: with no bias, -1 gives -0.5 + 0.5 = 0 and 1 gives
// 1. The bias moves the looked-up depth towards the light, whose side is 0 normally and 1 when
// reversed. With a bias of 0.01, clip depth 0 becomes 0.49, or 0.51 reversed.
Matrix4x4 ShadowPass::BiasMatrix(float bias, bool reversedZ) {
    Matrix4x4 m = Matrix4x4::identity();
    m(0, 0) = m(1, 1) = m(2, 2) = 0.5f;
    m(0, 3) = m(1, 3) = 0.5f;
    m(2, 3) = reversedZ ? 0.5f + bias : 0.5f - bias;
    return m;
}

// The projection is taken by value, so negating its row leaves the caller's matrix alone. On a
// reversed device a clip depth of -1 turns into 1 and ends at texture depth 1 + bias.
Matrix4x4 ShadowPass::WorldToMap(const Matrix4x4& bias, Matrix4x4 projection, const Matrix4x4& worldToCamera,
                                 bool reversedZ) {
    if (reversedZ) projection.SetRow(2, projection.GetRow(2) * -1.0f);
    return bias * projection * worldToCamera;
}

void ShadowPass::UpdateBias() {
    shadowBias_ = BiasMatrix(bias, kestrel::Graphics::usesReversedZBuffer());
}

void ShadowPass::PublishParam() {
    shadowParam_ = {shadowCol.r, shadowCol.g, shadowCol.b, shadowDistance};
    kestrel::Shader::SetGlobalVector(ShaderID::ShadowParam, shadowParam_);
}

void ShadowPass::AddReceiver(CustomRenderer& r) {
    if (kestrel::IsNull(shadowTransform)) return;
    kestrel::Bounds b = r.bounds();
    // The reach is the box's half size projected on the plane normal, so a box is dropped only
    // when it lies wholly beyond the plane. With the plane at 30, a centre at depth 32 and a half
    // depth of 3 give -2 + 3 = 1, which is kept; a centre at 35 gives -5 + 3 = -2, which is
    // dropped.
    float reach = Vector3::Dot(b.extents, clipPlaneNormalAbs_);
    if (clipPlane_.GetDistanceToPoint(b.center) + reach < 0) return;
    receivers_.push_back(std::static_pointer_cast<CustomRenderer>(r.shared_from_this()));
}

void ShadowPass::UpdateClipPlane() {
    auto camera = camera_.lock();
    if (!camera) return;
    kestrel::Transform* t = camera->transform();
    // The normal points back at the viewer, so the signed distance is shadowDistance minus the
    // depth along the view: at 30, a point at depth 20 scores 10 and one at depth 35 scores -5.
    Vector3 n = -t->forward();
    clipPlane_.normal = n;
    clipPlane_.distance = shadowDistance + Vector3::Dot(n, -t->position());
    clipPlaneNormalAbs_ = {std::abs(n.x), std::abs(n.y), std::abs(n.z)};
}

// Looks up both shaders before touching anything, so a missing one leaves the light object and the
// camera unchanged. Needs shadowTransform to be set, which Render checks first.
bool ShadowPass::Prepare(Camera& camera) {
    auto depth = ShaderCache::Find(kRenderDepthShader);
    auto shadow = ShaderCache::Find(kShadowShader);
    if (!depth || !shadow) return false;
    if (!formatChosen_) ChooseFormat();

    auto shadowCamera = shadowTransform->GetComponent<Camera>();
    if (!shadowCamera) shadowCamera = shadowTransform->AddComponent<Camera>();
    shadowCamera->clearFlags = kestrel::CameraClearFlags::SolidColor;
    // Far depth where nothing was drawn, also for a map packed into colour.
    shadowCamera->backgroundColor = kestrel::Color::white();
    shadowCamera->cullingMask = cullingMask;
    shadowCamera->orthographic = true;
    shadowCamera->allowHDR = false;
    shadowCamera->allowMSAA = false;
    shadowCamera->useOcclusionCulling = false;
    // Render() draws this camera explicitly, so it must not also take part in the engine's own
    // camera rendering.
    shadowCamera->SetEnabled(false);
    shadowCamera->SetReplacementShader(depth, "RenderType");
    shadowCamera_ = shadowCamera;

    if (!commandBuffer_) commandBuffer_ = std::make_shared<kestrel::CommandBuffer>("Shadow");
    auto attached = attachedTo_.lock();
    // The buffer may be attached to one camera at a time; it is taken off the previous one first,
    // or the receivers would be drawn there as well.
    if (attached.get() != &camera) {
        if (attached) attached->RemoveCommandBuffer(kestrel::CameraEvent::AfterForwardOpaque, commandBuffer_);
        camera.AddCommandBuffer(kestrel::CameraEvent::AfterForwardOpaque, commandBuffer_);
        attachedTo_ = std::static_pointer_cast<Camera>(camera.shared_from_this());
    }

    if (!shadowMaterial_ || shadowMaterial_->shader() != shadow) {
        shadowMaterial_ = std::make_shared<kestrel::Material>(shadow);
        shadowMaterial_->SetName("Shadow");
    }
    // The material is reused across calls, so both keywords are cleared before at most one is set.
    // The Shadowmap format uses neither.
    shadowMaterial_->DisableKeyword("SHADOW_DEPTH_TEXTURE");
    shadowMaterial_->DisableKeyword("SHADOW_COLOR_TEXTURE");
    if (shadowTexFormat_ == RenderTextureFormat::Depth)
        shadowMaterial_->EnableKeyword("SHADOW_DEPTH_TEXTURE");
    else if (shadowTexFormat_ != RenderTextureFormat::Shadowmap)
        shadowMaterial_->EnableKeyword("SHADOW_COLOR_TEXTURE");
    return true;
}

void ShadowPass::Render() {
    if (receivers_.empty()) return;
    auto camera = camera_.lock();
    if (!camera || kestrel::IsNull(shadowTransform) || !kestrel::Graphics::hasDevice()) {
        receivers_.clear();
        return;
    }
    auto shadowCamera = shadowCamera_.lock();
    // The light object may have changed (settings edited or copied): the camera moves with it.
    if (!shadowCamera || shadowCamera->IsDestroyed() || shadowCamera->gameObject() != shadowTransform.get()) {
        if (!Prepare(*camera)) {
            receivers_.clear();
            return;
        }
        shadowCamera = shadowCamera_.lock();
    }

    switch (shadowType) {
        case ShadowType::SSM:
            shadowBuilder_.BuildSSM(*camera, *shadowCamera, shadowStart, shadowDistance);
            break;
        case ShadowType::LiSPSM:
            shadowBuilder_.BuildLiSPSM(*camera, *shadowCamera, shadowStart, shadowDistance);
            break;
        case ShadowType::TSM:
            shadowBuilder_.BuildTSM(*camera, *shadowCamera, shadowStart, shadowDistance);
            break;
        case ShadowType::PSM:
            break;
    }

    // A map still held from an earlier Render() without an EndFrame() is reused, so one is never
    // overwritten and lost to the pool.
    if (!shadowTex_) {
        shadowTex_ =
            RenderTexture::GetTemporary(shadowMapResolution, shadowMapResolution, kShadowMapDepthBits,
                                        shadowTexFormat_, kestrel::FilterMode::Bilinear);
        shadowTex_->wrapMode = kestrel::TextureWrapMode::Clamp;
    }
    kestrel::Shader::SetGlobalTexture(ShaderID::ShadowTex, shadowTex_);
    shadowCamera->targetTexture = shadowTex_;
    shadowCamera->Render();
    // EndFrame() gives the texture back to the pool, so the camera must not keep it as its target.
    shadowCamera->targetTexture = nullptr;

    // The matrices are read after the fit, so receivers are looked up with the same placement the
    // map was drawn with.
    kestrel::Shader::SetGlobalMatrix(
        ShaderID::ShadowMatrix,
        WorldToMap(shadowBias_, shadowCamera->projectionMatrix(), shadowCamera->worldToCameraMatrix(),
                   kestrel::Graphics::usesReversedZBuffer()));

    for (auto& weak : receivers_) {
        // Receivers are held weakly: one destroyed since culling is skipped.
        auto r = weak.lock();
        if (!r) continue;
        auto renderer = r->renderer();
        if (kestrel::IsNull(renderer)) continue;
        for (int i = 0; i < r->subMeshCount; ++i)
            commandBuffer_->DrawRenderer(renderer, shadowMaterial_, i, -1);
    }
    receivers_.clear();
}

// The buffer is emptied once the camera has drawn, otherwise the next frame's draws would be
// appended to these. Clearing the receivers here also covers a frame in which Render() did not
// run.
void ShadowPass::EndFrame() {
    if (shadowTex_) {
        RenderTexture::ReleaseTemporary(shadowTex_);
        shadowTex_ = nullptr;
    }
    if (commandBuffer_) commandBuffer_->Clear();
    receivers_.clear();
}

void ShadowPass::Teardown() {
    if (shadowTex_) {
        RenderTexture::ReleaseTemporary(shadowTex_);
        shadowTex_ = nullptr;
    }
    // The buffer must come off the camera before the pointer to it is dropped below, as it is
    // needed to name what to remove.
    if (auto attached = attachedTo_.lock())
        attached->RemoveCommandBuffer(kestrel::CameraEvent::AfterForwardOpaque, commandBuffer_);
    attachedTo_.reset();
    if (commandBuffer_) commandBuffer_->Clear();
    commandBuffer_ = nullptr;
    receivers_.clear();
}

void ShadowPass::ApplyLimits() {
    // Written as a negated >= so that NaN, which fails every comparison, is replaced by the limit
    // too.
    if (!(shadowStart >= kMinShadowStart)) shadowStart = kMinShadowStart;
    if (!(shadowDistance >= kMinShadowDistance)) shadowDistance = kMinShadowDistance;
}

void ShadowPass::OnValidate() {
    // Limits come first because PublishParam() copies shadowDistance into the global vector.
    ApplyLimits();
    if (auto shadowCamera = shadowCamera_.lock()) shadowCamera->cullingMask = cullingMask;
    UpdateBias();
    PublishParam();
}

// shadowMapResolution keeps this pass's own value. Limits, bias matrix and global vector follow at
// the next OnValidate().
void ShadowPass::CopyFrom(const ShadowPass& other) {
    shadowTransform = other.shadowTransform;
    shadowType = other.shadowType;
    shadowCol = other.shadowCol;
    shadowStart = other.shadowStart;
    shadowDistance = other.shadowDistance;
    bias = other.bias;
    cullingMask = other.cullingMask;
}

void ShadowPass::Serialize(kestrel::Serializer& s) {
    s.Field("shadowTransform", shadowTransform);
    s.Field("shadowCol", shadowCol);
    s.Field("cullingMask", cullingMask);
    // The type passes through an int, so shadowType changes only after the range check below.
    int type = static_cast<int>(shadowType);
    s.Field("shadowType", type);
    s.Field("shadowStart", shadowStart);
    s.Field("shadowDistance", shadowDistance);
    s.Field("bias", bias);
    // Saving ends here; the checks below apply to values just read.
    if (!s.reading()) return;
    auto refuse = [](const std::string& what) { throw std::invalid_argument("RenderManager: " + what); };
    if (type < 0 || type > 3) refuse("shadowType: must be 0 (SSM), 1 (PSM), 2 (LiSPSM) or 3 (TSM)");
    shadowType = static_cast<ShadowType>(type);
    if (!std::isfinite(shadowStart)) refuse("shadowStart: must be a finite number");
    if (!std::isfinite(shadowDistance)) refuse("shadowDistance: must be a finite number");
    if (!std::isfinite(bias)) refuse("bias: must be a finite number");
    for (float c : {shadowCol.r, shadowCol.g, shadowCol.b, shadowCol.a})
        if (!std::isfinite(c)) refuse("shadowCol: must be finite numbers");
}

}  // namespace ardenvale
