#pragma once
// A timed fade-out of an effect: SetAlpha(time) runs the "_Color" alpha of the own material of
// every renderer below this object (inactive ones included) from its value at creation down to 0
// over `time` seconds. Disabling stops the fade and gives every material its colour back. The
// materials are the renderers' own copies, made at creation. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Material;
}

namespace ardenvale {

class EffectRendererAlpha : public kestrel::Behaviour {
public:
    EffectRendererAlpha() { SetName("EffectRendererAlpha"); }
    std::string TypeName() const override { return "EffectRendererAlpha"; }

    /// Starts a fade lasting `time` seconds (none for 0 or less).
    void SetAlpha(float time);
    bool isFading() const { return _time > 0; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override { _renderers.clear(); }

private:
    std::vector<std::shared_ptr<kestrel::Material>> _renderers;  // each renderer's own material
    std::vector<float> _alphaValue;
    std::vector<kestrel::Color> _colorValue;
    float _alpha = 0;   // progress 0 .. 1
    float _time = 0;    // duration; 0: not fading
    float _lsTime = 0;  // elapsed
};

}  // namespace ardenvale
