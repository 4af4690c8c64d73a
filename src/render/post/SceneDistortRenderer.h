#pragma once
// The drawing side of a screen transition: a component on the target camera's object that, once
// the camera has rendered its image, draws its material once over the whole image (the full-screen
// triangle, pass 0, no source texture). SceneDistort adds it, gives it the material and disables it
// when the transition is over. The material is not owned beyond the reference. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"

namespace kestrel {
class Material;
}

namespace ardenvale {

class SceneDistortRenderer : public kestrel::Behaviour, public kestrel::IRenderImage {
public:
    SceneDistortRenderer() { SetName("SceneDistortRenderer"); }
    std::string TypeName() const override { return "SceneDistortRenderer"; }

    std::shared_ptr<kestrel::Material> material;

    /// Copies the image to `destination`, then draws `material` over it (nothing more without one).
    void OnRenderImage(const std::shared_ptr<kestrel::RenderTexture>& source,
                       const std::shared_ptr<kestrel::RenderTexture>& destination) override;
};

/// Draws pass 0 of `material` over the whole of `destination` (null: the screen) with the full-screen
/// triangle, without a source texture. Shared by the transitions.
void DrawOverImage(kestrel::Material& material, const std::shared_ptr<kestrel::RenderTexture>& destination);

}  // namespace ardenvale
