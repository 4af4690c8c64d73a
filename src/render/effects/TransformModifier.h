#pragma once
// Moves and turns its object by curves over `life` seconds (at least 0.01) from where it stood on its
// first frame: position offsets in units, rotations in turns (× 360 degrees). With an alpha curve
// that leaves 1, the transparent materials of its renderer (render queue 3000 and above) take the
// curve as the alpha of "_Color", or of "_RimColor" when they have no "_Color". It plays once
// (holding the end) unless a curve loops; enabling plays it again. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace kestrel {
class Renderer;
}

namespace ardenvale {

class TransformModifier : public kestrel::Behaviour {
public:
    TransformModifier() { SetName("TransformModifier"); }
    std::string TypeName() const override { return "TransformModifier"; }

    kestrel::AnimationCurve positionX = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve positionY = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve positionZ = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve rotationX = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve rotationY = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve rotationZ = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve alpha = kestrel::AnimationCurve::Constant(0, 1, 1);
    float life = 1;

    bool isPlaying() const { return isPlaying_; }

    void Start() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override { renderer_.reset(); }
    /// Fields: the seven curves by name, "life" (seconds).
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Vector3 startPosition_, startAngles_;
    float currentLife_ = 0;
    bool isLoop_ = false, isPlaying_ = true, bUpdateAlpha_ = false, started_ = false;
    std::vector<std::string> colorPropertyIDs_;  // per material: the property, or empty
    std::shared_ptr<kestrel::Renderer> renderer_;
};

}  // namespace ardenvale
