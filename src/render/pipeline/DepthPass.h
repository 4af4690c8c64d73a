#pragma once
// The custom depth texture: the depth of selected meshes (depth casters) as a camera sees them, at a
// third of the camera's size, published to every shader as "_CustomDepthTex". Owned by the camera's
// RenderManager, which calls Render() only in renderings where the texture was requested. It
// draws only when the camera moved or turned since its last drawing; otherwise the texture keeps
// its content. The texture is made once, at the camera's size of that moment. Thread: main.

#include <memory>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {
class Camera;
class Material;
class RenderTexture;
}  // namespace kestrel

namespace ardenvale {

class CustomRenderer;

class DepthPass {
public:
    DepthPass() = default;
    DepthPass(const DepthPass&) = delete;
    DepthPass& operator=(const DepthPass&) = delete;
    ~DepthPass();

    /// Keeps the camera and makes the material of "Hidden/Prismwork/Render Depth".
    void Init(kestrel::Camera& camera);
    /// A depth caster for the current rendering.
    void AddRenderer(CustomRenderer& r);
    /// Draws the casters' meshes into the texture when the camera moved or turned (beyond 0.00001).
    void Render();
    /// Forgets this rendering's casters (drawn or not).
    void EndFrame();
    /// Destroys the texture and the material.
    void Teardown();

    /// Divisor of the camera's pixel size.
    int resolutionScale = 3;

    const std::shared_ptr<kestrel::RenderTexture>& depthTexture() const { return depthTexture_; }
    const std::shared_ptr<kestrel::Material>& material() const { return material_; }
    size_t rendererCount() const { return renderers_.size(); }
    /// Drawings so far (renderings that re-drew the texture).
    int drawings() const { return drawings_; }

private:
    std::weak_ptr<kestrel::Camera> camera_;
    std::shared_ptr<kestrel::Material> material_;
    std::shared_ptr<kestrel::RenderTexture> depthTexture_;
    std::vector<std::weak_ptr<CustomRenderer>> renderers_;
    kestrel::Vector3 lastCameraPos_{}, lastCameraDir_{};
    int drawings_ = 0;
};

}  // namespace ardenvale
