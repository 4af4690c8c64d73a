/*
 * Runs a state machine over animation clips: current_ is the playing state and next_ the one being
 * faded in, with a state index of -1 meaning none. SetController fills values_ and bindings_ in
 * the order of the controller's parameters and states, so the indexes it hands out address these
 * vectors directly and all of them must be reset together. AdvanceAnimation is the per-frame path:
 * it moves the state times, finishes a fade or looks for a transition, writes the pose and then
 * delivers events. Play, CrossFade and fired transitions rewrite the same current_/next_ pair and
 * fade clock, while state times stay unwrapped until a clip is sampled.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"

namespace kestrel {

namespace {
// Joined to a state's name before hashing for fullPathHash, so IsName accepts both "Run" and "Base
// Layer.Run". Changing it changes every full path hash.
constexpr const char* kLayerPrefix = "Base Layer.";
}

bool AnimatorStateInfo::IsName(const std::string& name) const {
    int h = Animator::StringToHash(name);
    return h == shortNameHash || h == fullPathHash;
}

// The xor comes before the multiply, as FNV-1a requires. The unsigned char keeps bytes above 127
// from being sign-extended, and uint32_t lets the product wrap. The result may be negative as an
// int: "a" hashes to 0xE40C292C, which is -468965076.
int Animator::StringToHash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

Animator::Animator() = default;

// Repeats the removal in OnDisable, so the player is also taken off the list when it is destroyed
// without having been disabled first.
Animator::~Animator() {
    detail::RemovePlayer(this);
}

void Animator::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    // Works on a copy so that a controller read from data goes through SetController, which
    // validates it and rebuilds the per-controller vectors. Reading back the same controller skips
    // that and keeps the playing state and parameter values.
    std::shared_ptr<AnimatorController> controller = controller_;
    s.Asset("controller", controller);
    s.Field("speed", speed);
    if (!s.reading()) return;
    if (!std::isfinite(speed)) throw std::invalid_argument("Animator.speed must be finite");
    if (controller != controller_) SetController(std::move(controller));
}

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    // Validated before any member changes, so a throw leaves the old controller playing
    // undisturbed. Null is accepted and leaves no controller, state or values.
    if (controller) controller->Validate();
    controller_ = std::move(controller);
    values_.clear();
    bindings_.clear();
    current_ = {};
    next_ = {};
    transitionElapsed_ = transitionDuration_ = 0;
    if (!controller_) return;
    for (const auto& p : controller_->parameters()) {
        switch (p.type) {
            case AnimatorControllerParameterType::Float:
                values_.push_back(p.defaultFloat);
                break;
            case AnimatorControllerParameterType::Int:
                values_.push_back(static_cast<float>(p.defaultInt));
                break;
            case AnimatorControllerParameterType::Bool:
                values_.push_back(p.defaultBool ? 1.0f : 0.0f);
                break;
            case AnimatorControllerParameterType::Trigger:
                values_.push_back(0);
                break;
        }
    }
    Rebind();
    current_.state = controller_->defaultStateIndex();
}

// Makes one binding per state in state order, because WritePose looks bindings up by state index.
// Playback times and parameter values are kept.
void Animator::Rebind() {
    bindings_.clear();
    if (!controller_) return;
    for (const auto& s : controller_->states()) {
        detail::ClipBinding b;
        b.clip = s.motion;  // bound on first use
        bindings_.push_back(std::move(b));
    }
}

// Returns the index into values_, or -1 after a warning. Callers must test for -1: setters then
// change nothing and getters return 0 or false.
int Animator::Parameter(const std::string& name, AnimatorControllerParameterType type,
                        const char* what) const {
    int i = controller_ ? controller_->FindParameter(name) : -1;
    if (i < 0) {
        Debug::LogWarning("Animator: parameter \"" + name + "\" does not exist");
        return -1;
    }
    if (controller_->parameters()[static_cast<size_t>(i)].type != type) {
        Debug::LogWarning("Animator: parameter \"" + name + "\" is not a " + what);
        return -1;
    }
    return i;
}

void Animator::SetFloat(const std::string& name, float value) {
    if (int i = Parameter(name, AnimatorControllerParameterType::Float, "float"); i >= 0)
        values_[static_cast<size_t>(i)] = value;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (int i = Parameter(name, AnimatorControllerParameterType::Int, "int"); i >= 0)
        values_[static_cast<size_t>(i)] = static_cast<float>(value);
}
void Animator::SetBool(const std::string& name, bool value) {
    if (int i = Parameter(name, AnimatorControllerParameterType::Bool, "bool"); i >= 0)
        values_[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}
void Animator::SetTrigger(const std::string& name) {
    if (int i = Parameter(name, AnimatorControllerParameterType::Trigger, "trigger"); i >= 0)
        values_[static_cast<size_t>(i)] = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    if (int i = Parameter(name, AnimatorControllerParameterType::Trigger, "trigger"); i >= 0)
        values_[static_cast<size_t>(i)] = 0;
}
float Animator::GetFloat(const std::string& name) const {
    int i = Parameter(name, AnimatorControllerParameterType::Float, "float");
    return i >= 0 ? values_[static_cast<size_t>(i)] : 0.0f;
}
int Animator::GetInteger(const std::string& name) const {
    int i = Parameter(name, AnimatorControllerParameterType::Int, "int");
    return i >= 0 ? static_cast<int>(values_[static_cast<size_t>(i)]) : 0;
}
bool Animator::GetBool(const std::string& name) const {
    int i = Parameter(name, AnimatorControllerParameterType::Bool, "bool");
    return i >= 0 && values_[static_cast<size_t>(i)] != 0;
}

bool Animator::Loops(int state) const {
    if (!controller_ || state < 0) return false;
    const auto& clip = controller_->states()[static_cast<size_t>(state)].motion;
    return clip && (clip->wrapMode == WrapMode::Loop || clip->wrapMode == WrapMode::PingPong);
}

float Animator::Length(int state) const {
    if (!controller_ || state < 0) return 0;
    const auto& clip = controller_->states()[static_cast<size_t>(state)].motion;
    return clip ? clip->length : 0.0f;
}

// Folds the ever-growing state time into the clip. Modes other than Loop and PingPong, Default
// included, become ClampForever so the last pose is held. AdvanceAnimation picks the mode for
// events in the same way, and the two must stay in step. A state index of 0 or more implies a
// controller, hence no check here.
float Animator::ClipTime(const Playing& p) const {
    if (p.state < 0) return 0;
    const auto& clip = controller_->states()[static_cast<size_t>(p.state)].motion;
    if (!clip) return 0;
    WrapMode mode = Loops(p.state) ? clip->wrapMode : WrapMode::ClampForever;
    return detail::WrappedTime(p.time, clip->length, mode);
}

AnimatorStateInfo Animator::Info(const Playing& p) const {
    AnimatorStateInfo info;
    if (!controller_ || p.state < 0) return info;
    const AnimatorState& s = controller_->states()[static_cast<size_t>(p.state)];
    info.name = s.name;
    info.shortNameHash = StringToHash(s.name);
    info.fullPathHash = StringToHash(kLayerPrefix + s.name);
    info.length = Length(p.state);
    // Not wrapped: 5 seconds into a 2 second clip gives 2.5, two full loops and a half.
    info.normalizedTime = info.length > 0 ? p.time / info.length : 0;
    info.speed = s.speed;
    info.loop = Loops(p.state);
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer != 0) return {};
    return Info(current_);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer != 0) return {};
    return Info(next_);
}

bool Animator::IsInTransition(int layer) const {
    return layer == 0 && next_.state >= 0;
}

bool Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    int s = controller_ && layer == 0 ? controller_->FindState(stateName) : -1;
    if (s < 0) {
        Debug::LogWarning("Animator: no state named \"" + stateName + "\" to play");
        return false;
    }
    // The start is given as a fraction of the clip, so 0.5 in a 4 second clip starts at 2 seconds.
    // A state without a clip has length 0 and starts at 0.
    current_ = {s, normalizedTime * Length(s)};
    next_ = {};
    transitionElapsed_ = transitionDuration_ = 0;
    return true;
}

bool Animator::CrossFade(const std::string& stateName, float duration, int layer, float normalizedTime) {
    int s = controller_ && layer == 0 ? controller_->FindState(stateName) : -1;
    if (s < 0) {
        Debug::LogWarning("Animator: no state named \"" + stateName + "\" to cross-fade to");
        return false;
    }
    StartTransition(s, duration, normalizedTime);
    return true;
}

void Animator::StartTransition(int state, float duration, float normalizedTime) {
    // Written as a negation so that NaN as well as zero and negative durations switch at once.
    // With no current state there is nothing to fade from, so that case switches at once too.
    if (!(duration > 0) || current_.state < 0) {
        current_ = {state, normalizedTime * Length(state)};
        next_ = {};
        transitionElapsed_ = transitionDuration_ = 0;
        return;
    }
    if (next_.state >= 0) current_ = next_;  // a new fade starts from where the last one was heading
    next_ = {state, normalizedTime * Length(state)};
    transitionElapsed_ = 0;
    transitionDuration_ = duration;
}

// Every condition must hold, and an empty list counts as true, which lets a transition with just
// an exit time fire. Bools and triggers are stored as 0 or 1, so If and IfNot simply test for
// zero.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        int i = controller_->FindParameter(c.parameter);
        if (i < 0) return false;
        float v = values_[static_cast<size_t>(i)];
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = v != 0;
                break;
            case AnimatorConditionMode::IfNot:
                ok = v == 0;
                break;
            case AnimatorConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = v < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                ok = v == c.threshold;
                break;
            case AnimatorConditionMode::NotEqual:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Clears the triggers this transition tested, so one SetTrigger call causes one transition. Bools
// and numbers keep their values.
void Animator::Begin(const AnimatorStateTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        int i = controller_->FindParameter(c.parameter);
        if (i >= 0 && controller_->parameters()[static_cast<size_t>(i)].type ==
                          AnimatorControllerParameterType::Trigger)
            values_[static_cast<size_t>(i)] = 0;
    }
    StartTransition(t.destinationState, t.duration, t.offset);
}

void Animator::WritePose() {
    if (!controller_) return;
    // The share of the next state; the current one gets the rest, so the two add up to 1. At 0.1
    // seconds into a 0.25 second fade they are 0.4 and 0.6. Without a fade the current state has
    // full weight.
    const float w = next_.state >= 0 && transitionDuration_ > 0
                        ? std::clamp(transitionElapsed_ / transitionDuration_, 0.0f, 1.0f)
                        : 0.0f;
    if (current_.state >= 0 && w < 1)
        mixer_.Add(bindings_[static_cast<size_t>(current_.state)], transform(), ClipTime(current_), 1 - w);
    if (next_.state >= 0 && w > 0)
        mixer_.Add(bindings_[static_cast<size_t>(next_.state)], transform(), ClipTime(next_), w);
    mixer_.Apply();
}

void Animator::Sample() {
    WritePose();
}

void Animator::OnEnable() {
    detail::AddPlayer(shared_from_this(), this);
}

void Animator::OnDisable() {
    detail::RemovePlayer(this);
}

void Animator::AdvanceAnimation(float deltaTime) {
    if (!isActiveAndEnabled() || !controller_ || current_.state < 0) return;
    // Events are gathered here and delivered at the very end, since a handler may call Play or
    // SetController and so change the states being worked on.
    std::vector<AnimationEvent> events;
    auto advance = [&](Playing& p) {
        const AnimatorState& s = controller_->states()[static_cast<size_t>(p.state)];
        const float from = p.time;
        p.time += deltaTime * speed * s.speed;
        if (s.motion) {
            WrapMode mode = Loops(p.state) ? s.motion->wrapMode : WrapMode::ClampForever;
            detail::CollectEvents(*s.motion, from, p.time, mode, false, events);
        }
        return from;
    };
    const float fromTime = advance(current_);
    if (next_.state >= 0) {
        advance(next_);
        // The fade clock follows the animator's speed but not the states' own: at speed 2 a 0.5
        // second fade takes 0.25 seconds.
        transitionElapsed_ += deltaTime * speed;
        if (transitionElapsed_ >= transitionDuration_) {
            // The next state keeps the time it reached during the fade. Transitions out of it are
            // first tried on the following frame.
            current_ = next_;
            next_ = {};
            transitionElapsed_ = transitionDuration_ = 0;
        }
    } else {
        // Transitions are tried while no other runs: any-state ones first, then the state's own.
        const float length = Length(current_.state);
        const float fromN = length > 0 ? fromTime / length : 0;
        const float toN = length > 0 ? current_.time / length : 0;
        const bool loops = Loops(current_.state);
        auto exitReached = [&](const AnimatorStateTransition& t) {
            if (!t.hasExitTime) return true;
            // Compared with the total time played, so once reached it stays reached and the
            // conditions may come true later.
            if (!loops || t.exitTime >= 1) return toN >= t.exitTime;
            // Once per loop, as the loop passes exitTime.
            const double mark = std::floor(fromN) + t.exitTime;
            // The start is excluded and the end included, so a mark landed on exactly counts in
            // one frame, not two. With exitTime 0.75, going from 1.6 to 1.8 passes the mark at
            // 1.75. Going from 1.9 to 2.8 has that mark behind it but passes the following one at
            // 2.75, hence the second test.
            return (fromN < mark && mark <= toN) || (fromN < mark + 1 && mark + 1 <= toN);
        };
        auto fires = [&](const AnimatorStateTransition& t) {
            // Without this a transition with neither conditions nor an exit time would fire on
            // every frame it was tried.
            if (t.conditions.empty() && !t.hasExitTime) return false;
            return exitReached(t) && ConditionsHold(t);
        };
        const AnimatorStateTransition* chosen = nullptr;
        // The first match in list order wins. Unless canTransitionToSelf is set, the current state
        // is skipped as a destination, so a condition that stays true does not keep restarting it.
        for (const auto& t : controller_->anyStateTransitions())
            if ((t.destinationState != current_.state || t.canTransitionToSelf) && fires(t)) {
                chosen = &t;
                break;
            }
        if (!chosen)
            for (const auto& t : controller_->states()[static_cast<size_t>(current_.state)].transitions)
                if (fires(t)) {
                    chosen = &t;
                    break;
                }
        if (chosen) Begin(*chosen);
    }
    WritePose();
    for (const AnimationEvent& e : events) {
        // Tested before each event, because the handler of an earlier one may have destroyed this
        // animator or its object.
        if (IsDestroyed() || !gameObject()) break;
        detail::DispatchEvent(gameObject(), e, unheard_);
    }
}

}  // namespace kestrel
