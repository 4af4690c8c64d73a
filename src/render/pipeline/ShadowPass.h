#pragma once
// Real-time shadows of selected casters onto selected receivers, for one camera (the main camera;
// owned by its RenderManager). Not the engine's own shadows.
//
// Each rendering of the camera in which at least one receiver registered (AddReceiver, during the
// camera's culling), Render() — after culling, before the camera draws — fits the shadow camera
// (a camera on the light object, made on the first such rendering and rendered by hand) around the
// slice [shadowStart, shadowDistance] of the camera's view, renders the casters (cullingMask)
// with the replacement shader "Hidden/Prismwork/Render Depth" into a pooled shadow map, publishes
// it as "_ShadowTex" and the world-to-map matrix as "_ShadowMatrix", and records into the "Shadow"
// command buffer (run after the opaque geometry) one draw of every receiver's sub-meshes with the
// material of "Hidden/Prismwork/Shadow". EndFrame() returns the map to the pool and empties the
// buffer. Renderings without receivers make no map and change no global.
//
// "_ShadowParam" (shadow colour rgb, shadowDistance) is published by Init and OnValidate only.
// Receivers are accepted only while a light object is set and when some part of their bounds lies
// closer than shadowDistance along the view (the clip plane of UpdateClipPlane, called before the
// camera culls). Thread: main.

#include <memory>
#include <vector>

#include "engine/math/Frustum.h"
#include "engine/math/Math.h"
#include "engine/render/RenderTexture.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/ShadowBuilder.h"

namespace kestrel {
class Camera;
class CommandBuffer;
class GameObject;
class Material;
class Serializer;
}  // namespace kestrel

namespace ardenvale {

class CustomRenderer;

enum class ShadowType { SSM = 0, PSM = 1, LiSPSM = 2, TSM = 3 };

class ShadowPass {
public:
    /// Also reachable as ShadowPass::ShadowType.
    using ShadowType = ardenvale::ShadowType;

    ShadowPass();
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;
    ~ShadowPass();

    // ---- settings (per scene, on the camera's RenderManager) ----
    /// The light object: its forward axis is the light direction. No shadows while unset.
    std::shared_ptr<kestrel::GameObject> shadowTransform;
    kestrel::Color shadowCol{0.5f, 0.5f, 0.5f, 1.0f};
    /// Layers drawn as casters.
    int cullingMask = LayerUtil::GetMask(LayerUtil::ShadowObject);
    ShadowType shadowType = ShadowType::LiSPSM;
    /// Near distance of the covered slice of the view; at least 0.1 once validated.
    float shadowStart = 10.0f;
    /// Far distance of the covered slice and the receivers' cut-off; at least 1 once validated.
    float shadowDistance = 30.0f;
    /// Depth bias of the map lookup (texture-space depth units).
    float bias = 0.0f;
    /// Width and height of the shadow map.
    int shadowMapResolution = 1024;

    // ---- the manager's calls ----
    /// Keeps the camera, applies the limits of shadowStart and shadowDistance, builds the
    /// clip-to-texture matrix, publishes "_ShadowParam" and picks the map's format: the device's
    /// shadow-map format, else a depth texture, else 8-bit colour (without a device yet, the
    /// first rendering with receivers picks it).
    void Init(kestrel::Camera& camera);
    /// Keeps `r` for this rendering when a light object is set and `r` passes the clip plane.
    void AddReceiver(CustomRenderer& r);
    /// The receivers' cut-off plane from the camera's pose (before it culls).
    void UpdateClipPlane();
    /// Renders the map and fills the "Shadow" buffer (after culling, before the camera draws).
    void Render();
    /// Returns this rendering's map to the pool and empties the buffer (after the camera drew).
    void EndFrame();
    /// Detaches and releases the command buffer.
    void Teardown();
    /// After the settings were edited: raises shadowStart and shadowDistance to their lower limits,
    /// applies cullingMask to the shadow camera, refreshes the bias and republishes "_ShadowParam".
    void OnValidate();
    /// Takes the other pass's settings (light, type, colour, start, distance, bias, mask); nothing
    /// is republished.
    void CopyFrom(const ShadowPass& other);
    /// Fields "shadowTransform" (an object of the same scene), "shadowCol", "cullingMask",
    /// "shadowType" (0 .. 3), "shadowStart", "shadowDistance", "bias" (finite numbers; the limits
    /// are applied by OnValidate). Values out of range are refused (std::invalid_argument).
    void Serialize(kestrel::Serializer& s);

    /// Clip space to map texture space: x, y and depth halved and shifted by a half; the depth
    /// shift is 0.5 - bias, or 0.5 + bias on a device with a reversed depth buffer.
    static kestrel::Matrix4x4 BiasMatrix(float bias, bool reversedZ);
    /// World to map texture space (published as "_ShadowMatrix"): bias x projection x
    /// world-to-camera, the projection's depth row negated on a device with a reversed depth buffer.
    static kestrel::Matrix4x4 WorldToMap(const kestrel::Matrix4x4& bias, kestrel::Matrix4x4 projection,
                                         const kestrel::Matrix4x4& worldToCamera, bool reversedZ);

    // ---- state ----
    kestrel::Camera* shadowCamera() const { return shadowCamera_.lock().get(); }
    ShadowBuilder& shadowBuilder() { return shadowBuilder_; }
    const kestrel::Matrix4x4& shadowBias() const { return shadowBias_; }
    kestrel::RenderTextureFormat shadowTexFormat() const { return shadowTexFormat_; }
    /// The map of the rendering in progress (null between renderings).
    const std::shared_ptr<kestrel::RenderTexture>& shadowTex() const { return shadowTex_; }
    const std::shared_ptr<kestrel::Material>& shadowMaterial() const { return shadowMaterial_; }
    /// The "Shadow" buffer (null until the first rendering with receivers).
    const std::shared_ptr<kestrel::CommandBuffer>& commandBuffer() const { return commandBuffer_; }
    const kestrel::Plane& clipPlane() const { return clipPlane_; }
    kestrel::Vector3 clipPlaneNormalAbs() const { return clipPlaneNormalAbs_; }
    kestrel::Vector4 shadowParam() const { return shadowParam_; }
    size_t receiverCount() const { return receivers_.size(); }

private:
    /// First rendering with receivers (or a new light object): the shadow camera, the buffer and
    /// the material. False when a shader is missing.
    bool Prepare(kestrel::Camera& camera);
    void PublishParam();
    /// Raises shadowStart and shadowDistance to their lower limits.
    void ApplyLimits();
    /// The map's format from what the current device offers.
    void ChooseFormat();
    void UpdateBias();

    std::weak_ptr<kestrel::Camera> camera_;
    std::weak_ptr<kestrel::Camera> shadowCamera_;
    ShadowBuilder shadowBuilder_;
    kestrel::Matrix4x4 shadowBias_ = kestrel::Matrix4x4::identity();
    std::shared_ptr<kestrel::RenderTexture> shadowTex_;
    kestrel::RenderTextureFormat shadowTexFormat_ = kestrel::RenderTextureFormat::ARGB32;
    bool formatChosen_ = false;  // asked of a device (Init had one, or a later rendering)
    std::shared_ptr<kestrel::Material> shadowMaterial_;
    std::shared_ptr<kestrel::CommandBuffer> commandBuffer_;
    std::weak_ptr<kestrel::Camera> attachedTo_;  // the camera the buffer is attached to
    kestrel::Plane clipPlane_{};
    kestrel::Vector3 clipPlaneNormalAbs_{0, 0, 1};
    kestrel::Vector4 shadowParam_{};
    std::vector<std::weak_ptr<CustomRenderer>> receivers_;
};

}  // namespace ardenvale
