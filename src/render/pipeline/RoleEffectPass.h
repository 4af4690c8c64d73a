#pragma once
// Extra draws of character renderers with effect materials: the RoleEffects registered during a
// camera's culling append their draws, in registration order, to the command buffer "RoleEffect
// Pass", which the camera runs before its transparent geometry. Owned by the camera's
// RenderManager; registrations and the recorded draws last one rendering. Thread: main.

#include <memory>
#include <vector>

namespace kestrel {
class Camera;
class CommandBuffer;
}  // namespace kestrel

namespace ardenvale {

class RoleEffect;

class RoleEffectPass {
public:
    RoleEffectPass() = default;
    RoleEffectPass(const RoleEffectPass&) = delete;
    RoleEffectPass& operator=(const RoleEffectPass&) = delete;
    ~RoleEffectPass();

    /// Makes the command buffer and attaches it to the camera before the transparent geometry.
    void Init(kestrel::Camera& camera);
    void AddEffect(RoleEffect& e);
    /// Each registered effect appends its draws.
    void Render();
    /// Clears the command buffer and forgets the effects.
    void EndFrame();
    /// Clears the command buffer and detaches it from the camera.
    void Teardown();

    const std::shared_ptr<kestrel::CommandBuffer>& commandBuffer() const { return commandBuffer_; }
    size_t effectCount() const { return effects_.size(); }

private:
    std::weak_ptr<kestrel::Camera> camera_;
    std::shared_ptr<kestrel::CommandBuffer> commandBuffer_;
    std::vector<std::weak_ptr<RoleEffect>> effects_;
};

}  // namespace ardenvale
