/*
 * Hides far objects by switching their layer and pausing their particles, and undoes both when the
 * camera returns. DoCull passes the camera position to each live registration, whose Cull compares
 * squared distances and acts only on a change of state. The components cache position, squared
 * distance and original layers in Start, so later changes to those are not noticed.
 */
#include "render/pipeline/DistanceCuller.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "render/pipeline/LayerUtil.h"

namespace ardenvale {

namespace {

// A visibility distance read from scene data: a finite number, 0 or more.
void CheckDistance(const std::string& type, float distance) {
    // The finite test is needed for NaN, which passes a plain comparison with 0 because NaN < 0 is
    // false.
    if (!std::isfinite(distance) || distance < 0)
        throw std::invalid_argument(type + ".distance: " + std::to_string(distance) +
                                    " is not a distance (a finite number, 0 or more)");
}

template <class T>
std::weak_ptr<T> WeakOf(T& component) {
    return std::static_pointer_cast<T>(component.shared_from_this());
}

}  // namespace

// ---- DistanceLOD ----

void DistanceLOD::Start() {
    // Cull may have run this before the engine does. A second run could record Hide as the
    // object's own layer, and the object would then never come back.
    if (started_) return;
    started_ = true;
    sqrDistance = distance * distance;
    position = transform()->position();
    ps = GetComponent<kestrel::ParticleSystem>();
    // layer keeps the value to restore, while currentLayer follows what Cull last set.
    layer = currentLayer = gameObject()->layer();
}

void DistanceLOD::Cull(const kestrel::Vector3& cameraPos) {
    if (IsDestroyed() || !gameObject()) return;
    if (!started_) Start();
    float d2 = (cameraPos - position).sqrMagnitude();
    auto system = ps.lock();
    // A destroyed system may still be reachable through the weak pointer; it is dropped here so
    // that only the layer changes.
    if (system && system->IsDestroyed()) system = nullptr;
    // With distance 100 the limit is 10000: a camera 100 units away gives 10000 and the object
    // stays visible, one 101 away gives 10201 and it is hidden.
    if (d2 > sqrDistance) {
        if (currentLayer == LayerUtil::Hide) return;
        gameObject()->SetLayer(LayerUtil::Hide);
        currentLayer = LayerUtil::Hide;
        if (system) system->Pause(false);
    } else if (currentLayer == LayerUtil::Hide) {
        gameObject()->SetLayer(layer);
        currentLayer = layer;
        if (system) system->Play(false);
    }
}

void DistanceLOD::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("distance", distance);
    if (s.reading()) CheckDistance(TypeName(), distance);
}

// ---- DistanceLODGroup ----

void DistanceLODGroup::Start() {
    if (started_) return;
    started_ = true;
    sqrDistance = distance * distance;
    position = transform()->position();
    renderers.clear();
    layers.clear();
    for (auto& r : gameObject()->GetComponentsInChildren<kestrel::Renderer>()) {
        // Renderers disabled at this moment are left out for good, so enabling one later does not
        // bring it under the group's control.
        if (!r->enabled()) continue;
        renderers.push_back(r);
        // Must grow together with renderers, since Cull uses one index for both lists.
        layers.push_back(r->gameObject()->layer());
    }
    particleSystems.clear();
    for (auto& p : gameObject()->GetComponentsInChildren<kestrel::ParticleSystem>())
        particleSystems.push_back(p);
}

void DistanceLODGroup::Cull(const kestrel::Vector3& cameraPos) {
    if (IsDestroyed() || !gameObject()) return;
    if (!started_) Start();
    float d2 = (cameraPos - position).sqrMagnitude();
    bool show = d2 <= sqrDistance;
    // isVisible starts true, so a group first tested within range is left untouched.
    if (show == isVisible) return;
    for (size_t i = 0; i < renderers.size(); ++i) {
        auto r = renderers[i].lock();
        // Dead entries are skipped and not erased, which keeps the indices of renderers and layers
        // matched.
        if (kestrel::IsNull(r) || !r->gameObject()) continue;
        r->gameObject()->SetLayer(show ? layers[i] : LayerUtil::Hide);
    }
    for (auto& weak : particleSystems) {
        auto p = weak.lock();
        if (kestrel::IsNull(p)) continue;
        // Each system of the group is in the list itself, so the call does not need to reach child
        // systems.
        if (show)
            p->Play(false);
        else
            p->Pause(false);
    }
    isVisible = show;
}

void DistanceLODGroup::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("distance", distance);
    if (s.reading()) CheckDistance(TypeName(), distance);
}

// ---- DistanceCuller ----

void DistanceCuller::Init(kestrel::Camera& camera) {
    cameraTransform = camera.gameObject() ? camera.gameObject()->transformRef() : nullptr;
}

void DistanceCuller::AddLOD(DistanceLOD& lod) {
    LODs.push_back(WeakOf(lod));
}

void DistanceCuller::AddLOD(const std::vector<std::shared_ptr<DistanceLOD>>& lods) {
    for (auto& lod : lods)
        if (lod) LODs.push_back(lod);
}

void DistanceCuller::AddLODGroups(DistanceLODGroup& group) {
    LODGroups.push_back(WeakOf(group));
}

void DistanceCuller::AddLODGroups(const std::vector<std::shared_ptr<DistanceLODGroup>>& groups) {
    for (auto& g : groups)
        if (g) LODGroups.push_back(g);
}

void DistanceCuller::DoCull() {
    auto t = cameraTransform.lock();
    if (!t) return;
    kestrel::Vector3 p = t->position();
    // Measured from the last tested position and not from the last frame, so slow motion adds up:
    // at 0.4 units a frame the squares are 0.16, 0.64 and 1.44, and the third frame tests.
    if ((p - lastCameraPos).sqrMagnitude() < 1) return;
    // Index loops: a Cull may register more components (scripts), which appends.
    for (size_t i = 0; i < LODs.size(); ++i)
        if (auto lod = LODs[i].lock(); !kestrel::IsNull(lod)) lod->Cull(p);
    for (size_t i = 0; i < LODGroups.size(); ++i)
        if (auto g = LODGroups[i].lock(); !kestrel::IsNull(g)) g->Cull(p);
    lastCameraPos = p;
}

}  // namespace ardenvale
