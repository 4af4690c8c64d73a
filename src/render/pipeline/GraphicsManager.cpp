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

void GraphicsManager::Awake() {
    if (!instance_) instance_ = this;
}

void GraphicsManager::OnDestroy() {
    if (instance_ == this) instance_ = nullptr;
}

}  // namespace ardenvale
