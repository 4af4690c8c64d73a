/*
 * Starts and ends trails as one repeating clip passes configured frames. Awake finds the character
 * root, its animation player and the clip's state; without the player or the state, Update does
 * nothing. Update compares the state's time with each trigger's frames converted to seconds, and
 * two flags per trigger limit each start and end to once per pass. A state time of exactly 0
 * begins a new pass: flags are cleared, trails are ended and the clip is played again.
 */
#include "render/effects/WeaponTrailController.h"

#include "common/Format.h"
#include "common/L.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "render/effects/FieldChecks.h"
#include "render/effects/ProceduralSimple.h"

namespace ardenvale {

void WeaponTrailController::TriggerFrame::Serialize(kestrel::Serializer& s) {
    s.Field("start", start);
    s.Field("end", end);
    if (!s.reading()) return;
    // A NaN start or end would make each comparison it enters false, so that half of the trigger
    // would silently not fire.
    detail::RequireFinite("WeaponTrailController.triggerFrames.start", start);
    detail::RequireFinite("WeaponTrailController.triggerFrames.end", end);
}

void WeaponTrailController::TrailSet::Serialize(kestrel::Serializer& s) {
    s.Ref("trailObject", trailObject, "ProceduralSimpleNew");
    s.StructList("triggerFrames", triggerFrames);
}

void WeaponTrailController::Awake() {
    _root = transform()->root();
    _animation = _root->gameObject()->GetComponentInChildren<kestrel::Animation>(true);
    for (auto& set : _trailSets)
        if (set.trailObject) set.trailObject->SetHostInfo(_root, _animation);
    if (_animation && _animationClip) {
        _state = _animation->GetState(_animationClip->name());
        if (!_state) _state = _animation->AddClip(_animationClip);
        // Update takes a time of 0 as the signal to replay, so the state has to run once instead
        // of looping by itself.
        if (_state) _state->wrapMode = kestrel::WrapMode::Once;
    }
    // A missing clip or a rate of 0 or below leaves the default of 30, which keeps the divisions
    // by _frameRate valid.
    if (_animationClip && _animationClip->frameRate > 0) _frameRate = _animationClip->frameRate;
    const float length = _state ? _state->length() : 0.0f;
    TrailReader.clear();
    for (const auto& set : _trailSets) {
        const std::string name =
            set.trailObject ? set.trailObject->gameObject()->name() : std::string("null");
        for (size_t i = 0; i < set.triggerFrames.size(); ++i) {
            const auto& f = set.triggerFrames[i];
            const std::string at = name + "[" + std::to_string(i) + "]: ";
            // With a 1 s clip at 30 frames per second, frame 45 becomes 1.5 s and is logged.
            // Without a state the length is 0, so any frame above 0 is logged.
            if (length < f.start / _frameRate) L::LogError(at + "开始时间超时");
            if (length < f.end / _frameRate) L::LogError(at + "结束时间超时");
            if (f.end <= f.start) L::LogError(at + "结束时间不能小于或等于开始时间");
            TrailReader += name + ": 开始时间:" + ShortFloat(f.start / _frameRate) +
                           ", 结束时间:" + ShortFloat(f.end / _frameRate) + "; ";
        }
    }
}

void WeaponTrailController::Start() {
    if (_animation) _animation->Stop();
    for (const auto& trail : _root->gameObject()->GetComponentsInChildren<ProceduralSimple>()) {
        // Trails found here start at once and do not wait for a trigger frame.
        if (!trail->isActiveAndEnabled()) continue;
        trail->SetHostInfo(_root, _animation);
        trail->StartTrail();
    }
}

void WeaponTrailController::Update() {
    if (!_animation || !_state || kestrel::IsNull(_animation)) return;
    if (_state->time == 0) {
        for (auto& set : _trailSets) {
            // This also ends a trail whose end frame lies past the clip and so was not reached in
            // the last pass.
            if (set.trailObject && !kestrel::IsNull(set.trailObject)) set.trailObject->EndTrail();
            for (auto& f : set.triggerFrames)
                f.isStartTriggered = f.isEndTriggered = false;
        }
        _animation->Play(_state->name());
    }
    const float time = _state->time;
    for (auto& set : _trailSets) {
        const bool live = set.trailObject && !kestrel::IsNull(set.trailObject);
        for (size_t i = set.triggerFrames.size(); i-- > 0;) {
            auto& f = set.triggerFrames[i];
            // Testing with >= catches a frame that falls between two updates: at 30 frames per
            // second, frame 10 is 0.333 s, so a step from 0.32 to 0.35 fires it. If one step
            // passes both start and end, the trail is started and then ended.
            if (time >= f.start / _frameRate && !f.isStartTriggered) {
                if (live) set.trailObject->StartTrail();
                f.isStartTriggered = true;
            }
            if (time >= f.end / _frameRate && !f.isEndTriggered) {
                if (live) set.trailObject->EndTrail();
                f.isEndTriggered = true;
            }
        }
    }
}

void WeaponTrailController::OnDestroy() {
    _animation.reset();
    _state.reset();
    _trailSets.clear();
}

void WeaponTrailController::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Asset("_animationClip", _animationClip);
    s.StructList("_trailSets", _trailSets);
}

}  // namespace ardenvale
