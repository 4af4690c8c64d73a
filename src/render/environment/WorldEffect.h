#pragma once
// Fades a large world effect in or out: every material of the active renderers of the object and
// its descendants (each renderer's own copies, collected when the object wakes) keeps its "_Color"
// red, green and blue and takes lerp(0, its alpha at waking, a) as alpha, a running 0 -> 1 over a
// FadeIn and 1 -> 0 over a FadeOut. A fade started from rest first sets every alpha to its start;
// one started during another restarts the progress only (applied the next frame). Disabling ends a
// fade where it stands.
//
// With `clone` set, moving the object under a new parent copies the settings of the render manager
// found on the new parent or its ancestors into the object's own render manager, when both exist.
// Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Material;
class Serializer;
}  // namespace kestrel

namespace ardenvale {

class WorldEffect : public kestrel::Behaviour {
public:
    enum class FadeState { None = 0, FadeIn = 1, FadeOut = 2 };

    WorldEffect() { SetName("WorldEffect"); }
    std::string TypeName() const override { return "WorldEffect"; }

    bool clone = false;

    /// Fades in over fadeTime seconds (0 or less: at the next frame).
    void FadeIn(float fadeTime);
    void FadeOut(float fadeTime);

    FadeState fadeState() const { return fadeState_; }
    float fadeProgress() const { return fadeProgress_; }
    const std::vector<std::shared_ptr<kestrel::Material>>& materials() const { return materials_; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    /// Fields: "clone".
    void Serialize(kestrel::Serializer& s) override;

private:
    void Apply(float a);
    static float SpeedFor(float fadeTime);

    std::vector<std::shared_ptr<kestrel::Material>> materials_;
    std::vector<kestrel::Color> colors_;
    FadeState fadeState_ = FadeState::None;
    float fadeSpeed_ = 0;
    float fadeProgress_ = 0;
    kestrel::Color tempCol_;
};

}  // namespace ardenvale
