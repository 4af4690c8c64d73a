#pragma once
// Plays an AnimatorController on its object: one state at a time, or two while a transition
// cross-fades from the current state to the next. Each frame (after every per-frame update, like
// Animation) the states advance by the scaled frame time times `speed` and their own speed, then
// transitions are tried (only while no transition runs: a running one is not interrupted), then the
// pose is written and the events the playing states passed are delivered. A state's clip loops when the
// clip's wrap mode is Loop or PingPong and holds its last pose otherwise. Parameters are set by name; a name
// the controller lacks, or of another type, is a logged warning and changes nothing. A trigger stays set
// until a transition that tests it fires (or ResetTrigger). Only layer 0 exists. Thread: main.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/detail/Playback.h"
#include "engine/core/Behaviour.h"

namespace kestrel {

struct AnimatorStateInfo {
    std::string name;          // the state's name ("" for no state)
    int shortNameHash = 0;     // Animator::StringToHash(name)
    int fullPathHash = 0;      // of "Base Layer.<name>"
    float normalizedTime = 0;  // loops count in the integer part
    float length = 0;          // seconds of the clip at speed 1
    float speed = 1;
    bool loop = false;
    /// True for the state's name or its full path.
    bool IsName(const std::string& name) const;
};

class Animator : public Behaviour, private detail::Player {
public:
    Animator();
    ~Animator() override;

    std::string TypeName() const override { return "Animator"; }
    /// Fields: "controller" (an AnimatorController asset; read, it is set as SetController does),
    /// "speed".
    void Serialize(Serializer& s) override;

    /// The hash used in state infos: 32-bit FNV-1a of the UTF-8 bytes.
    static int StringToHash(const std::string& name);

    const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
    /// Starts over in the default state with every parameter at its default. Throws
    /// std::invalid_argument for a controller that does not validate.
    void SetController(std::shared_ptr<AnimatorController> controller);
    float speed = 1;

    void SetFloat(const std::string& name, float value);
    void SetInteger(const std::string& name, int value);
    void SetBool(const std::string& name, bool value);
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    float GetFloat(const std::string& name) const;
    int GetInteger(const std::string& name) const;
    bool GetBool(const std::string& name) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    /// The state a transition leads to (an empty info when none runs).
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;

    /// Switches to the state now, at `normalizedTime`, ending any transition. False (and a
    /// warning) for an unknown state.
    bool Play(const std::string& stateName, int layer = 0, float normalizedTime = 0);
    /// Cross-fades to the state over `duration` seconds from now.
    bool CrossFade(const std::string& stateName, float duration, int layer = 0, float normalizedTime = 0);
    /// Writes the current pose now without advancing.
    void Sample();
    void Rebind();

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Playing {
        int state = -1;
        float time = 0;  // seconds into the state, times its speed
    };
    void AdvanceAnimation(float deltaTime) override;
    int Parameter(const std::string& name, AnimatorControllerParameterType type, const char* what) const;
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    void Begin(const AnimatorStateTransition& t);
    void StartTransition(int state, float duration, float normalizedTime);
    bool Loops(int state) const;
    float Length(int state) const;
    float ClipTime(const Playing& p) const;
    AnimatorStateInfo Info(const Playing& p) const;
    void WritePose();

    std::shared_ptr<AnimatorController> controller_;
    std::vector<detail::ClipBinding> bindings_;  // per state
    std::vector<float> values_;                  // per parameter (bools and triggers as 0/1)
    Playing current_;
    Playing next_;
    float transitionElapsed_ = 0;
    float transitionDuration_ = 0;
    detail::PoseMixer mixer_;
    std::set<std::string> unheard_;
};

}  // namespace kestrel
