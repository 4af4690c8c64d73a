#pragma once
// The occluder fader of a camera: scenery between the camera and the player character (the
// position GraphicsManager::RolePosition, raised by one unit) fades to targetAlpha so the character
// stays visible, and back to opaque once it no longer blocks the view. Blockers are found by a ray
// along the line of sight against layerMask, at most kMaxHits of them, and only when the camera or
// the player moved; alphas advance every frame. A faded renderer draws its own copies of its
// materials (Renderer::materials()), made transparent by MaterialUtil; when its alpha is back at 1
// its shared materials are put back and its copies are dropped. Owned by the RenderManager, which
// runs Step before the camera culls when sceneBlockEnabled. Thread: main.

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/Physics.h"

namespace kestrel {
class Material;
class Renderer;
}  // namespace kestrel

namespace ardenvale {

class SceneBlock {
public:
    static constexpr int kMaxHits = 8;

    struct TransparentData {
        std::vector<std::shared_ptr<kestrel::Material>> defaultMaterials;
        std::vector<std::shared_ptr<kestrel::Material>> materials;
        bool fadeOut = true;
        float alpha = 1;
    };

    int32_t layerMask;
    float fadeTime = 1;
    float targetAlpha = 0.2f;

    SceneBlock();
    /// NeedRayCast, FindTransparents when needed, then UpdateAlpha with `deltaTime`.
    void Step(kestrel::Vector3 cameraPos, float deltaTime);
    /// False when neither the camera nor the player moved since the last test (stores both).
    bool NeedRayCast(kestrel::Vector3 cameraPos);
    void FindTransparents(kestrel::Vector3 cameraPos);
    void UpdateAlpha(float deltaTime);
    /// Puts every tracked renderer's shared materials back and forgets them.
    void Clear();

    const std::unordered_map<std::shared_ptr<kestrel::Renderer>, TransparentData>& transparentRenderers()
        const {
        return transparentRenderers_;
    }
    kestrel::Vector3 origin() const { return origin_; }

private:
    void Track(const std::shared_ptr<kestrel::Renderer>& r);

    std::unordered_map<std::shared_ptr<kestrel::Renderer>, TransparentData> transparentRenderers_;
    std::vector<std::shared_ptr<kestrel::Renderer>> removedRenderers_;
    std::array<kestrel::RaycastHit, kMaxHits> hitResults_{};
    kestrel::Vector3 origin_{}, lastOrgin_{}, lastCamerPos_{};
    bool tested_ = false;
};

}  // namespace ardenvale
