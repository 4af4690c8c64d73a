#pragma once
// An effect attached below a creature (wings, a glow) that follows the creature's AlphaModifier:
// its renderers take the creature's alpha through per-draw property sets, and it is hidden and
// shown with the creature (renderers off, particle systems paused). It finds the modifier when it
// is parented under the creature. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace kestrel {
class Renderer;
class ParticleSystem;
}  // namespace kestrel

namespace ardenvale {

class AlphaModifier;

class WingEffect : public kestrel::Behaviour {
public:
    WingEffect() { SetName("WingEffect"); }
    std::string TypeName() const override { return "WingEffect"; }

    bool visible = true;

    void Show();
    void Hide();
    /// Every renderer's "_Color" = its shared colour with `alpha`.
    void OnUpdate(float alpha);
    AlphaModifier* parent() const { return parent_; }

    void Awake() override;
    void Start() override { FindParent(); }
    void OnTransformParentChanged() override { FindParent(); }
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AlphaModifier;
    void FindParent();

    std::vector<std::shared_ptr<kestrel::Renderer>> renderers_;
    std::vector<kestrel::MaterialPropertyBlock> blocks_;
    std::vector<kestrel::Color> colors_;
    std::vector<std::shared_ptr<kestrel::ParticleSystem>> particleSystems_;
    AlphaModifier* parent_ = nullptr;
    std::weak_ptr<kestrel::Object> parentRef_;
};

}  // namespace ardenvale
