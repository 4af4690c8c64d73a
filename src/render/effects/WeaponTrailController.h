#pragma once
// Plays one clip on the character in a loop (as a play-once state restarted whenever it is back at
// time 0) and starts and ends two-point trails at configured frames of it. At creation it checks the
// frames against the clip (errors are logged, the frames are used all the same) and lists them in
// TrailReader. The character is the topmost ancestor of this object. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/Behaviour.h"
#include "render/effects/ProceduralSimpleNew.h"

namespace ardenvale {

class WeaponTrailController : public kestrel::Behaviour {
public:
    struct TriggerFrame {
        float start = 0, end = 0;  // frames of the clip
        bool isStartTriggered = false, isEndTriggered = false;
        void Serialize(kestrel::Serializer& s);
    };
    struct TrailSet {
        std::shared_ptr<ProceduralSimpleNew> trailObject;
        std::vector<TriggerFrame> triggerFrames;
        void Serialize(kestrel::Serializer& s);
    };

    WeaponTrailController() { SetName("WeaponTrailController"); }
    std::string TypeName() const override { return "WeaponTrailController"; }

    std::shared_ptr<kestrel::AnimationClip> _animationClip;
    std::vector<TrailSet> _trailSets;
    /// "name: 开始时间:s, 结束时间:e; " per trigger frame, in seconds; built at creation.
    std::string TrailReader;

    const std::shared_ptr<kestrel::AnimationState>& state() const { return _state; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    /// Fields: "_animationClip" (clip asset), "_trailSets" (list of {"trailObject": a
    /// ProceduralSimpleNew, "triggerFrames": list of {"start", "end"} in frames}).
    void Serialize(kestrel::Serializer& s) override;

private:
    std::shared_ptr<kestrel::Animation> _animation;
    std::shared_ptr<kestrel::AnimationState> _state;
    float _frameRate = 30;
    kestrel::Transform* _root = nullptr;
};

}  // namespace ardenvale
