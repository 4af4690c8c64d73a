#pragma once
// The distortion copy of a camera: when distorting renderers (heat haze, refractive water) were
// counted for the current rendering, the camera renders into an intermediate target and its command
// buffer "Bilt screen for distortion", run before the transparent geometry, copies the image so far
// into a half-size temporary "_ScreenCopyTexture" (bilinear, no depth) published as the global
// "_SceneTex". Without any the camera renders straight to its target and nothing is copied. The
// count lives for one rendering of one camera. Owned by the RenderManager. Thread: main.

#include <memory>

namespace kestrel {
class Camera;
class CommandBuffer;
}  // namespace kestrel

namespace ardenvale {

class DistortManager {
public:
    static constexpr const char* kBufferName = "Bilt screen for distortion";

    DistortManager() = default;
    ~DistortManager();
    DistortManager(const DistortManager&) = delete;
    DistortManager& operator=(const DistortManager&) = delete;

    /// Creates the command buffer and attaches it to the camera before the transparent geometry.
    void Init(kestrel::Camera& camera);
    void AddRenderer() { ++rendererNum; }
    /// After culling: forces the intermediate target and records the copy when renderers counted.
    void Prepare();
    /// Clears the commands and the count.
    void EndFrame();
    /// Detaches and releases the command buffer.
    void Teardown();

    const std::shared_ptr<kestrel::CommandBuffer>& commandBuffer() const { return commandBuffer_; }
    int rendererNum = 0;

private:
    std::weak_ptr<kestrel::Camera> camera_;
    std::shared_ptr<kestrel::CommandBuffer> commandBuffer_;
    bool forced_ = false;     // this manager set the camera's forceIntoRenderTexture
    bool wasForced_ = false;  // the camera's own setting before
};

}  // namespace ardenvale
