#pragma once
// The appearance fade of a creature: the alpha of its skinned mesh's own, transparent material
// copies follows alphaCurve (looping) from the moment it is enabled. Below 1/255 the creature is
// hidden (renderer off, animation stopped, attached effects hidden); when the curve rises again it
// is shown and plays "born" from the start, switching to "idle1" once "born" has run its length.
// Attached WingEffects follow its alpha. Disabling gives the renderer its shared materials back.
// Owns the material copies. Thread: main.

#include <memory>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace kestrel {
class Material;
class SkinnedMeshRenderer;
}  // namespace kestrel

namespace ardenvale {

class WingEffect;

class AlphaModifier : public kestrel::Behaviour {
public:
    AlphaModifier() { SetName("AlphaModifier"); }
    std::string TypeName() const override { return "AlphaModifier"; }

    /// Below this alpha the creature is hidden.
    static constexpr float kMinAlpha = 1.0f / 255.0f;

    kestrel::AnimationCurve alphaCurve = kestrel::AnimationCurve::Constant(0, 1, 1);
    float lastAlpha = 0;
    float currentTime = 0;
    bool visible = true;

    /// Attaches an effect (once) and brings it to the creature's state at once.
    void AddEffect(WingEffect* effect);
    void RemoveEffect(WingEffect* effect);
    const std::vector<WingEffect*>& effects() const { return effects_; }
    const std::shared_ptr<kestrel::SkinnedMeshRenderer>& renderer() const { return renderer_; }
    const std::vector<std::shared_ptr<kestrel::Material>>& materials() const { return materials_; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// Fields: "alphaCurve".
    void Serialize(kestrel::Serializer& s) override;

private:
    void PrepareMaterials();
    void Hide();
    void Show();

    std::shared_ptr<kestrel::SkinnedMeshRenderer> renderer_;
    std::vector<std::shared_ptr<kestrel::Material>> defaultMaterials_, materials_;
    std::vector<kestrel::Color> colors_;
    std::vector<float> defaultAlphas_;
    std::vector<WingEffect*> effects_;  // each removes itself when it is disabled or destroyed
    std::shared_ptr<kestrel::Animation> animation_;
    std::shared_ptr<kestrel::AnimationState> bornState_, idleState_;
    float playIdleTime_ = 0;
};

}  // namespace ardenvale
