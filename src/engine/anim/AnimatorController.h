#pragma once
// A state machine for Animator, built in code (or read from JSON, see docs/formats/animation.md):
// parameters, states each playing one clip at a speed, and transitions between them. A transition
// fires when all its conditions hold and, with hasExitTime, once its source state's normalised time
// reaches exitTime (for a looping clip with exitTime below 1: each time a loop passes it). A
// transition with neither conditions nor exit time never fires. Any-state transitions are tried
// first, from whatever state plays, but not into the state already playing unless
// canTransitionToSelf. `duration` is the cross-fade in seconds; `offset` the destination's start as
// normalised time. The first state added is the default unless defaultState says otherwise.
// Thread: main. A controller may be shared by several animators; change it before they play.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Object.h"

namespace kestrel {

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
    std::string name;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    std::string parameter;
    float threshold = 0;
};

struct AnimatorStateTransition {
    int destinationState = -1;  // index into the controller's states
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;                // seconds
    float offset = 0;                  // normalised start time of the destination
    bool canTransitionToSelf = false;  // any-state transitions only

    AnimatorStateTransition& AddCondition(AnimatorConditionMode mode, std::string parameter,
                                          float threshold = 0) {
        conditions.push_back({mode, std::move(parameter), threshold});
        return *this;
    }
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> motion;  // may be null: the state holds no pose
    float speed = 1;
    std::vector<AnimatorStateTransition> transitions;
};

class AnimatorController : public Object {
public:
    AnimatorController() = default;
    explicit AnimatorController(std::string name) : Object(std::move(name)) {}

    /// Throws std::invalid_argument for an empty or repeated name.
    void AddParameter(const std::string& name, AnimatorControllerParameterType type);
    void AddParameter(AnimatorControllerParameter parameter);
    /// The index of the new state. Throws std::invalid_argument for an empty or repeated name.
    int AddState(const std::string& name, std::shared_ptr<AnimationClip> motion, float speed = 1);
    /// A transition between named states, returned for its settings (valid until the next change
    /// of that state's transitions). Throws std::invalid_argument for an unknown state.
    AnimatorStateTransition& AddTransition(const std::string& from, const std::string& to);
    AnimatorStateTransition& AddAnyStateTransition(const std::string& to);

    const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
    const std::vector<AnimatorState>& states() const { return states_; }
    const std::vector<AnimatorStateTransition>& anyStateTransitions() const { return anyState_; }
    /// -1 when there is none of that name.
    int FindState(const std::string& name) const;
    int FindParameter(const std::string& name) const;
    /// Index of the state an animator starts in (-1 without states).
    int defaultStateIndex() const;
    /// Empty: the first state.
    std::string defaultState;

    /// Throws std::invalid_argument naming the first condition that names a missing parameter or
    /// does not suit its parameter's type, or a default state that does not exist.
    void Validate() const;

    /// Reads a controller from JSON (docs/formats/animation.md); `clips` gives the clip a state
    /// names (null: no such clip, an error; it may throw std::invalid_argument saying why the name
    /// is refused). Problems throw AssetError with the JSON path.
    using ClipLookup = std::function<std::shared_ptr<AnimationClip>(const std::string& name)>;
    static std::shared_ptr<AnimatorController> Decode(std::string_view json, const std::string& source,
                                                      const ClipLookup& clips);
    /// Registers the decoder of bundle kind AnimatorController with AssetDecoders: a state's clip
    /// is the clip asset of that stored name (resource path in the resources directory), looked up
    /// where the controller's own asset names are. Safe to call again.
    static void RegisterDecoder();

private:
    std::vector<AnimatorControllerParameter> parameters_;
    std::vector<AnimatorState> states_;
    std::vector<AnimatorStateTransition> anyState_;
};

}  // namespace kestrel
