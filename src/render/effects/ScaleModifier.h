#pragma once
// Scales its object by three curves over `life` seconds from the scale it had on its first frame
// (each curve read at currentLife / life). It stops at the end of its life unless a curve loops.
// A life under 0.01 s does nothing. Thread: main.

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace ardenvale {

class ScaleModifier : public kestrel::Behaviour {
public:
    ScaleModifier() { SetName("ScaleModifier"); }
    std::string TypeName() const override { return "ScaleModifier"; }

    kestrel::AnimationCurve scaleX = kestrel::AnimationCurve::Constant(0, 1, 1);
    kestrel::AnimationCurve scaleY = kestrel::AnimationCurve::Constant(0, 1, 1);
    kestrel::AnimationCurve scaleZ = kestrel::AnimationCurve::Constant(0, 1, 1);
    float life = 1;

    void Start() override;
    void OnEnable() override { currentLife_ = 0; }
    void Update() override;
    /// Fields: "scaleX", "scaleY", "scaleZ" (curves), "life" (seconds).
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Vector3 startScale_{1, 1, 1};
    float currentLife_ = 0;
    bool isLoop_ = false, started_ = false;
};

}  // namespace ardenvale
