#pragma once
// A top-down camera that renders cut marks into a one-channel texture ("_GrassCutterTex", named
// "GrassCutter", textureSize square, no depth, R8 where the device has it and RGBA otherwise, point
// filtered and clamped). After each render "_GrassCutterParam" = (camera position, orthographic
// size) and "_GrassCutterHeight" = height; the camera clears to its background for the first render
// after each enabling only, so the marks accumulate from the second render on.
// "GRASSCUTTER" is on while enabled. Owns its texture (destroyed with the component). Thread: main.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"

namespace kestrel {
class RenderTexture;
class Serializer;
}  // namespace kestrel

namespace ardenvale {

class GrassCutter : public kestrel::Behaviour, public kestrel::ICameraListener {
public:
    static constexpr const char* kKeyword = "GRASSCUTTER";

    GrassCutter() { SetName("GrassCutter"); }
    std::string TypeName() const override { return "GrassCutter"; }

    int textureSize = 512;  // 256 to 1024
    float height = 0;

    const std::shared_ptr<kestrel::RenderTexture>& rt() const { return rt_; }
    kestrel::Vector4 grassCutterParam() const { return grassCutterParam_; }
    /// The frame in which the component was last enabled.
    int64_t frameCount() const { return frameCount_; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPostRender() override;
    /// Fields: "textureSize" (256 to 1024), "height".
    void Serialize(kestrel::Serializer& s) override;

private:
    std::weak_ptr<kestrel::Camera> camera_;  // the object's camera, which may go first
    std::shared_ptr<kestrel::RenderTexture> rt_;
    int64_t frameCount_ = 0;
    kestrel::Vector4 grassCutterParam_{0, 0, 0, 0};
};

}  // namespace ardenvale
