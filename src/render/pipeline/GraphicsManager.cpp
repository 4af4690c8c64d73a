/*
 * Keeps a single active component that publishes player values to shaders and runs registered
 * callbacks once a frame. The instance pointer is set by Init or the first Awake and cleared by
 * OnDestroy, while the callback list is static and independent of it.
 */
#include "render/pipeline/GraphicsManager.h"

#include "engine/core/GameObject.h"
#include "engine/render/Shader.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

void GraphicsManager::Init() {
    if (instance_) return;
    auto holder = kestrel::GameObject::Find("TotalManager");
    if (!holder) return;
    instance_ = holder->AddComponent<GraphicsManager>().get();
}

void GraphicsManager::SetRolePosition(kestrel::Vector3 p) {
    rolePosition_ = p;
    kestrel::Shader::SetGlobalVector(ShaderID::RolePos, kestrel::Vector4(p.x, p.y, p.z, 0));
}

std::vector<GraphicsManager::FrameUpdate>& GraphicsManager::frameUpdates() {
    // Built on first use, so a registration made during static initialisation of another source
    // file finds a ready list.
    static std::vector<FrameUpdate> list;
    return list;
}

int GraphicsManager::AddFrameUpdate(std::function<void()> update) {
    // Ids only count up, so removing with an old id cannot hit a newer registration.
    int id = nextFrameUpdateId_++;
    frameUpdates().push_back({id, std::move(update)});
    return id;
}

void GraphicsManager::RemoveFrameUpdate(int id) {
    auto& list = frameUpdates();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->id == id) {
            list.erase(it);
            return;
        }
}

void GraphicsManager::Update() {
    // An additional component must not run the list, or each callback would run twice a frame.
    if (instance_ != this) return;
    // A copy: an update may add or remove registrations.
    auto list = frameUpdates();
    // Because of the copy, a callback added now first runs in the next frame, and one removed now
    // may still run in this one.
    for (auto& u : list)
        if (u.fn) u.fn();
}

void GraphicsManager::Awake() {
    if (!instance_) instance_ = this;
}

void GraphicsManager::OnDestroy() {
    if (instance_ == this) instance_ = nullptr;
}

}  // namespace ardenvale
