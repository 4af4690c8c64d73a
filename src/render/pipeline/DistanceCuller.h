#pragma once
// Distance culling of scene decoration. Objects beyond their visibility distance from the camera
// are moved to the layer Hide (31), which the scene cameras do not draw, and their particle
// systems pause; they come back to the layer they had on their first frame, and play again, once
// the camera is near enough.
//
//   DistanceLOD       one object (and the particle system on that object, not its children);
//   DistanceLODGroup  every active renderer and particle system at or below its object;
//   DistanceCuller    owned by a camera's RenderManager; tests every registered component before
//                     the camera culls, once the camera has moved one unit or more since the last
//                     test (the first test happens when it is a unit away from the origin).
//
// Positions are taken on the first frame and never again. Registrations are never removed; the
// culler holds them weakly and skips components that were destroyed. A component tested before
// its first frame sets itself up first. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Camera;
class ParticleSystem;
class Renderer;
class Transform;
}  // namespace kestrel

namespace ardenvale {

class DistanceLOD : public kestrel::Behaviour {
public:
    DistanceLOD() { SetName("DistanceLOD"); }
    std::string TypeName() const override { return "DistanceLOD"; }

    /// Hides or shows the object for a camera at `cameraPos`; touches the object only when its
    /// state changes. Exactly at `distance` the object is visible.
    virtual void Cull(const kestrel::Vector3& cameraPos);

    /// Fields: "distance".
    void Serialize(kestrel::Serializer& s) override;

    float distance = 100;
    float sqrDistance = 0;
    kestrel::Vector3 position{};
    std::weak_ptr<kestrel::ParticleSystem> ps;
    int layer = 0;
    int currentLayer = 0;

    bool started() const { return started_; }

protected:
    /// First-frame set-up: squared distance, world position, particle system, own layer.
    void Start() override;

private:
    bool started_ = false;
};

class DistanceLODGroup : public kestrel::Behaviour {
public:
    DistanceLODGroup() { SetName("DistanceLODGroup"); }
    std::string TypeName() const override { return "DistanceLODGroup"; }

    /// Hides or shows the whole group for a camera at `cameraPos`. Only the objects of the
    /// collected renderers change layers; each returns to the layer recorded on the first frame.
    virtual void Cull(const kestrel::Vector3& cameraPos);

    /// Fields: "distance".
    void Serialize(kestrel::Serializer& s) override;

    float distance = 100;
    float sqrDistance = 0;
    kestrel::Vector3 position{};
    std::vector<std::weak_ptr<kestrel::Renderer>> renderers;
    std::vector<std::weak_ptr<kestrel::ParticleSystem>> particleSystems;
    bool isVisible = true;
    std::vector<int> layers;  // the own layer of each renderer's object, same order as renderers

    bool started() const { return started_; }

protected:
    /// First-frame set-up: squared distance, world position, the renderers and particle systems
    /// below the object and the layers of the renderers' objects.
    void Start() override;

private:
    bool started_ = false;
};

class DistanceCuller {
public:
    /// Keeps the camera's transform (held weakly).
    void Init(kestrel::Camera& camera);

    void AddLOD(DistanceLOD& lod);
    void AddLOD(const std::vector<std::shared_ptr<DistanceLOD>>& lods);
    void AddLODGroups(DistanceLODGroup& group);
    void AddLODGroups(const std::vector<std::shared_ptr<DistanceLODGroup>>& groups);

    /// Runs the test for every registration (the single ones first, each in registration order)
    /// when the camera is one unit or more from the last tested position.
    void DoCull();

    std::vector<std::weak_ptr<DistanceLOD>> LODs;
    std::vector<std::weak_ptr<DistanceLODGroup>> LODGroups;
    std::weak_ptr<kestrel::Transform> cameraTransform;
    kestrel::Vector3 lastCameraPos{0, 0, 0};
};

}  // namespace ardenvale
