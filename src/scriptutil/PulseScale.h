#pragma once
// Makes its object breathe in scale for as long as it exists: from whatever scale it has to
// (1, 1, 1) in 0.7 s, then to (0.5, 0.5, 1) in 0.7 s, and again, 1.4 s per period. The cycle starts
// when the component is created and ends with the component or its object. Thread: main.

#include "engine/core/Behaviour.h"
#include "engine/tween/Tween.h"

namespace ardenvale {

class PulseScale : public kestrel::Behaviour {
public:
    static constexpr float kHalfPeriod = 0.7f;

    void Awake() override;
    void OnDestroy() override;

    void PlayNnlarge();
    void PlayNarow();

private:
    /// Tweens the local scale to `end` and calls `next` on this component when done.
    void Play(kestrel::Vector3 end, void (PulseScale::*next)());

    kestrel::Tween _tween;
};

}  // namespace ardenvale
