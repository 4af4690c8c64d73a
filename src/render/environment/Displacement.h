#pragma once
// A top-down camera that renders how moving things push the grass aside into a two-channel
// half-float texture ("_DisplaceTex", named "Displacement", textureSize square, no depth) that the
// grass shaders read with "_DisplaceParam" = (camera position, orthographic size), written after
// each render. With followPlayer the camera keeps `offset` above the player before each render.
// On a device without two-channel half-float targets the object switches itself off on its first
// frame. "DISPLACEMENT" is on while enabled. Owns its texture (destroyed with the component).
// Thread: main.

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

class Displacement : public kestrel::Behaviour, public kestrel::ICameraListener {
public:
    static constexpr const char* kKeyword = "DISPLACEMENT";

    Displacement() { SetName("Displacement"); }
    std::string TypeName() const override { return "Displacement"; }

    int textureSize = 512;  // 256 to 1024
    bool followPlayer = false;

    const std::shared_ptr<kestrel::RenderTexture>& rt() const { return rt_; }
    kestrel::Vector3 offset() const { return offset_; }
    kestrel::Vector4 displaceParam() const { return displaceParam_; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPreRender() override;
    void OnPostRender() override;
    /// Fields: "textureSize" (256 to 1024), "followPlayer".
    void Serialize(kestrel::Serializer& s) override;

private:
    std::weak_ptr<kestrel::Camera> camera_;  // the object's camera, which may go first
    std::shared_ptr<kestrel::RenderTexture> rt_;
    kestrel::Vector3 offset_{0, 20, 0};
    kestrel::Vector4 displaceParam_{0, 0, 0, 0};
};

}  // namespace ardenvale
