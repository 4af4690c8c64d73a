#pragma once
// A box in the scene that gives the main camera other bloom values while the camera is inside it.
// On its first frame the box is fixed (centre: the object's position, half-size: extends; moving
// the object later does not move it) and, when the main camera's PostEffect has bloom on, the
// camera's own bloom values are kept as the backups. After every frame's updates: entering the box
// writes the volume's four bloom values into the camera's PostEffect, leaving it writes the backups
// back; either only while the camera's bloom is on, but the camera counts as inside (or outside)
// either way. Points on the faces are inside. Thread: main.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace ardenvale {

class PostEffectVolume : public kestrel::Behaviour {
public:
    PostEffectVolume() { SetName("PostEffectVolume"); }
    std::string TypeName() const override { return "PostEffectVolume"; }

    kestrel::Vector3 extends{10, 10, 10};  // half-size along x, y, z
    float bloomIntensity = 0;              // 0 .. 100
    float bloomThreshhold = 1;             // 0 .. 8
    float bloomSoftKnee = 0.5f;            // 0 .. 1
    float bloomDiffusion = 7;              // 1 .. 10

    kestrel::Bounds bounds;
    float bloomIntensityBackup = 0, bloomThreshholdBackup = 1, bloomSoftKneeBackup = 0.5f,
          bloomDiffusionBackup = 7;
    bool inside = false;

    void Start() override;
    void LateUpdate() override;
    /// Fields: "extends" (not negative), "bloomIntensity", "bloomThreshhold", "bloomSoftKnee",
    /// "bloomDiffusion" (each within its range above).
    void Serialize(kestrel::Serializer& s) override;
};

}  // namespace ardenvale
