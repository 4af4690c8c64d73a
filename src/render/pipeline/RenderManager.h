#pragma once
// The rendering framework's component on a camera's object: it owns the passes the framework adds
// to that camera and runs them around the camera's own rendering, every time the camera renders:
//
//   1. before culling:          the distance culler hides and shows the registered distance LODs;
//                               the shadow pass places its receivers' cut-off plane;
//   2. during culling:          visible CustomRenderers and RoleEffects register with the manager
//                               of the camera rendering now (RenderManager::Current());
//   3. after culling:           the shadow pass renders its map and fills "Shadow" when receivers
//                               registered; the depth pass draws when a depth texture was requested; the
//                               role-effect pass fills its command buffer; "OPTIMIZE_ON" is switched
//                               on globally (optimizeShader);
//   4. the camera renders, running "Shadow" after the opaque geometry and "RoleEffect Pass" before
//      the transparent geometry;
//   5. after rendering:         every pass forgets this rendering's registrations (the shadow map goes
//                               back to the pool); "OPTIMIZE_ON" goes off again.
//
// So "OPTIMIZE_ON" is on only from step 3 to step 5 of a managed camera; cameras rendered at other
// times (during another's culling, interface cameras) see it off.
//
// On waking the manager takes the camera of its object and removes the Displacement layer from its
// culling mask. The passes are plain members that live and die with the manager; destroying it
// releases their textures, materials and command buffers. A manager that is disabled takes no
// registrations (Of() does not find it). Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "render/pipeline/DepthPass.h"
#include "render/pipeline/DistanceCuller.h"
#include "render/pipeline/RoleEffectPass.h"
#include "render/pipeline/ShadowPass.h"

namespace ardenvale {

class CustomRenderer;
class RoleEffect;

class RenderManager : public kestrel::Behaviour, public kestrel::ICameraListener {
public:
    RenderManager() { SetName("RenderManager"); }
    std::string TypeName() const override { return "RenderManager"; }
    ~RenderManager() override;

    /// The enabled manager on the camera's object, or null (also for a null camera).
    static RenderManager* Of(const kestrel::Camera* camera);
    /// Of(Camera::current).
    static RenderManager* Current();

    /// The camera of this object (null before waking, or once the camera is destroyed).
    kestrel::Camera* camera() const;

    // ---- registrations of the current rendering (step 2) ----
    /// A receiver of the framework's shadows.
    void AddShadowReciever(CustomRenderer& r);
    /// Requests the custom depth texture for this rendering.
    void EnableDepthPass();
    /// A caster into the custom depth texture, for this rendering.
    void AddDepthRenderer(CustomRenderer& r);
    /// One more renderer that distorts what lies behind it, this rendering.
    void AddDistortRenderer();
    /// An extra character-effect draw, this rendering.
    void AddRoleEffect(RoleEffect& e);

    // ---- distance culling (kept until the manager is destroyed) ----
    void AddLOD(DistanceLOD& lod) { distanceCuller_.AddLOD(lod); }
    void AddLOD(const std::vector<std::shared_ptr<DistanceLOD>>& lods) { distanceCuller_.AddLOD(lods); }
    void AddLODGroups(DistanceLODGroup& group) { distanceCuller_.AddLODGroups(group); }
    void AddLODGroups(const std::vector<std::shared_ptr<DistanceLODGroup>>& groups) {
        distanceCuller_.AddLODGroups(groups);
    }

    /// Takes the other manager's settings (sceneBlockEnabled, optimizeShader, the shadow settings).
    void CopyFrom(const RenderManager& other);

    bool sceneBlockEnabled = false, optimizeShader = true;

    /// Whether a depth texture was requested for the coming rendering.
    bool renderDepth() const { return renderDepth_; }
    /// Distorting renderers registered for the current rendering.
    int distortRendererCount() const { return distortCount_; }
    ShadowPass& shadowPass() { return shadowPass_; }
    DistanceCuller& distanceCuller() { return distanceCuller_; }
    DepthPass& depthPass() { return depthPass_; }
    RoleEffectPass& roleEffectPass() { return roleEffectPass_; }

    /// Re-checks the settings after they were edited (reading them from a template does it).
    void OnValidate();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPreCull() override;
    void OnPreRender() override;
    void OnPostRender() override;
    /// Fields: "sceneBlockEnabled", "optimizeShader" and the shadow pass's settings (ShadowPass::Serialize).
    void Serialize(kestrel::Serializer& s) override;

private:
    void Teardown();

    std::weak_ptr<kestrel::Camera> camera_;
    DistanceCuller distanceCuller_;
    ShadowPass shadowPass_;
    DepthPass depthPass_;
    RoleEffectPass roleEffectPass_;
    bool renderDepth_ = false;
    int distortCount_ = 0;
    bool optimizeOn_ = false;  // this manager switched "OPTIMIZE_ON" on and has not switched it off
    bool awake_ = false;
    bool tornDown_ = false;
};

}  // namespace ardenvale
