#pragma once
// SmoothYMove lifts its object by Curve(seconds × ScaleTime) above the local height it had on its
// first frame; SmoothYRotate turns it about its local y by 360 × Curve(seconds × ScaleTime) degrees
// from its first frame's angle. The curves keep their own wrap modes. Thread: main.

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"

namespace ardenvale {

class SmoothYMove : public kestrel::Behaviour {
public:
    SmoothYMove() { SetName("SmoothYMove"); }
    std::string TypeName() const override { return "SmoothYMove"; }

    kestrel::AnimationCurve Curve;
    float ScaleTime = 1;

    void Start() override;
    void Update() override;
    /// Fields: "Curve", "ScaleTime".
    void Serialize(kestrel::Serializer& s) override;

private:
    float startY_ = 0, _time = 0;
    bool started_ = false;
};

class SmoothYRotate : public kestrel::Behaviour {
public:
    SmoothYRotate() { SetName("SmoothYRotate"); }
    std::string TypeName() const override { return "SmoothYRotate"; }

    kestrel::AnimationCurve Curve;
    float ScaleTime = 1;

    void Start() override;
    void Update() override;
    /// Fields: "Curve", "ScaleTime".
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Vector3 startAngles_;
    float baseRoatateY = 0, _time = 0;
    bool started_ = false;
};

}  // namespace ardenvale
