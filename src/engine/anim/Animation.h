#pragma once
// Plays clips on an object and the objects below it. Each added clip gets a named state with its
// own time, speed, weight and wrap mode; Play runs one state alone, CrossFade fades one in while the
// others fade out, and every playing state with weight contributes to the pose, weights normalised
// per property. A state's tracks bind to the transforms below this object by path when its pose is
// first written (Rebind looks them up again after the hierarchy changed).
//
// Each frame, after every per-frame update and before late updates, the playing states advance by
// the scaled frame time, their pose is written and the events passed are delivered (see
// IAnimationEventReceiver.h). A state's effective wrap mode is its own, else the component's
// wrapMode, else its clip's, else Once: a Once state stops at its clip's end (its last pose stays
// applied and its time rewinds to 0); ClampForever holds the last pose and keeps playing; Loop and
// PingPong repeat. Thread: main.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/detail/Playback.h"
#include "engine/core/Behaviour.h"

namespace kestrel {

class Animation;

class AnimationState {
public:
    const std::string& name() const { return name_; }
    const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
    /// The clip's length in seconds.
    float length() const { return clip_ ? clip_->length : 0.0f; }
    /// time / length (0 for an empty clip).
    float normalizedTime() const;
    void SetNormalizedTime(float t) { time = t * length(); }

    /// Seconds played, not wrapped: a looping state's time keeps growing.
    float time = 0;
    float speed = 1;
    float weight = 0;
    WrapMode wrapMode = WrapMode::Default;
    /// Playing: advanced and part of the pose.
    bool enabled = false;

private:
    friend class Animation;
    std::string name_;
    std::shared_ptr<AnimationClip> clip_;
    detail::ClipBinding binding_;
    float fadeTarget_ = 1;
    float fadeRate_ = 0;  // weight per second toward fadeTarget_; 0: not fading
    bool stopWhenFaded_ = false;
};

class Animation : public Behaviour, private detail::Player {
public:
    Animation();
    ~Animation() override;

    std::string TypeName() const override { return "Animation"; }
    /// Fields: "clip" (the default clip, an AnimationClip asset), "clips" (list of clip assets: the
    /// clips of the states, in order; read, each gets a state under the clip's name),
    /// "playAutomatically", "wrapMode" (WrapMode value).
    void Serialize(Serializer& s) override;

    /// The default clip, played by Play() and (with playAutomatically) on start. Setting it adds
    /// a state for it when there is none of its name.
    const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
    void SetClip(std::shared_ptr<AnimationClip> clip);
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;

    /// Adds a state for `clip` under `name` (the clip's name when empty), replacing a state of that
    /// name. Returns it, or null for a null clip.
    std::shared_ptr<AnimationState> AddClip(std::shared_ptr<AnimationClip> clip,
                                            const std::string& name = {});
    void RemoveClip(const std::string& name);
    int GetClipCount() const { return static_cast<int>(states_.size()); }
    /// The state of that name, or null.
    std::shared_ptr<AnimationState> GetState(const std::string& name) const;
    std::shared_ptr<AnimationState> operator[](const std::string& name) const { return GetState(name); }
    const std::vector<std::shared_ptr<AnimationState>>& states() const { return states_; }

    /// Plays the default clip's state. False when there is none.
    bool Play();
    /// Plays the state alone at full weight, stopping the others. A state already playing goes on
    /// from its time; a stopped one starts from 0. False when there is no such state.
    bool Play(const std::string& name);
    /// Fades the state in to full weight over `fadeLength` seconds while every other playing state
    /// fades out and stops when it reaches zero. A length of 0 or less is Play.
    bool CrossFade(const std::string& name, float fadeLength = 0.3f);
    /// Stops every state (time back to 0). The pose stays as it is.
    void Stop();
    void Stop(const std::string& name);
    bool IsPlaying(const std::string& name) const;
    bool isPlaying() const;

    /// Writes the pose of the playing states at their current times now, without advancing them or
    /// delivering events.
    void Sample();
    /// Looks the clips' target transforms up again by path.
    void Rebind();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void AdvanceAnimation(float deltaTime) override;
    WrapMode EffectiveWrap(const AnimationState& s) const;
    void StopState(AnimationState& s);
    void WritePose();

    std::shared_ptr<AnimationClip> clip_;
    std::vector<std::shared_ptr<AnimationState>> states_;
    detail::PoseMixer mixer_;
    std::set<std::string> unheard_;
};

}  // namespace kestrel
