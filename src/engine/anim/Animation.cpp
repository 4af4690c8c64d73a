/*
 * Keeps a list of named states, each with its own clock, weight and fade, and blends them into one
 * pose a frame. Play, CrossFade and Stop only change state fields; AdvanceAnimation later moves
 * fades and clocks, collects events, writes the pose through the shared mixer and then delivers
 * the events. OnEnable registers the component as a player, and OnDisable and the destructor
 * remove it.
 */
#include "engine/anim/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"

namespace kestrel {

float AnimationState::normalizedTime() const {
    float l = length();
    return l > 0 ? time / l : 0.0f;
}

Animation::Animation() = default;

Animation::~Animation() {
    detail::RemovePlayer(this);
}

void Animation::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    // The locals serve both directions: writing fills them from the states, reading applies them
    // through AddClip and SetClip. State names are not stored, so a state added under a custom
    // name comes back under its clip's name.
    std::shared_ptr<AnimationClip> defaultClip = clip_;
    std::vector<std::shared_ptr<AnimationClip>> clips;
    if (!s.reading())
        for (auto& state : states_)
            clips.push_back(state->clip_);
    s.Asset("clip", defaultClip);
    s.AssetList("clips", clips);
    if (s.reading()) {
        for (auto& c : clips)
            if (c) AddClip(c);
        // Comes after the list so that the default clip finds its state already made; set first,
        // it would move to the front of the order.
        SetClip(defaultClip);
    }
    s.Field("playAutomatically", playAutomatically);
    s.Field("wrapMode", wrapMode);
}

void Animation::SetClip(std::shared_ptr<AnimationClip> clip) {
    clip_ = std::move(clip);
    if (clip_ && !GetState(clip_->name())) AddClip(clip_, clip_->name());
}

std::shared_ptr<AnimationState> Animation::AddClip(std::shared_ptr<AnimationClip> clip,
                                                   const std::string& name) {
    if (!clip) return nullptr;
    auto state = std::make_shared<AnimationState>();
    state->name_ = name.empty() ? clip->name() : name;
    state->clip_ = clip;
    state->binding_.clip = clip;
    // A replacement keeps the old state's position but starts disabled with weight 0. A caller
    // still holding the old state no longer affects playback.
    for (auto& s : states_)
        if (s->name_ == state->name_) {
            s = state;
            return state;
        }
    states_.push_back(state);
    return state;
}

void Animation::RemoveClip(const std::string& name) {
    std::erase_if(states_, [&](const std::shared_ptr<AnimationState>& s) { return s->name_ == name; });
}

std::shared_ptr<AnimationState> Animation::GetState(const std::string& name) const {
    for (const auto& s : states_)
        if (s->name_ == name) return s;
    return nullptr;
}

bool Animation::Play() {
    return clip_ && Play(GetState(clip_->name()) ? clip_->name() : std::string());
}

bool Animation::Play(const std::string& name) {
    auto state = GetState(name);
    if (!state) return false;
    for (auto& s : states_)
        if (s != state) StopState(*s);
    if (!state->enabled) state->time = 0;
    state->enabled = true;
    state->weight = 1;
    // Clears a fade left by CrossFade; a state that was fading out would otherwise sink to zero
    // and stop.
    state->fadeRate_ = 0;
    state->stopWhenFaded_ = false;
    return true;
}

bool Animation::CrossFade(const std::string& name, float fadeLength) {
    // Written as a negation so that NaN also goes to Play, which keeps the divisions below valid.
    if (!(fadeLength > 0)) return Play(name);
    auto state = GetState(name);
    if (!state) return false;
    for (auto& s : states_) {
        if (s == state || !s->enabled) continue;
        s->fadeTarget_ = 0;
        // A weight of 0.5 over 0.25 seconds gives a rate of 2 per second. The floor keeps the rate
        // above 0 for a weightless state, since a rate of 0 means no fade and the state would
        // never stop.
        s->fadeRate_ = std::max(s->weight, 1e-6f) / fadeLength;
        s->stopWhenFaded_ = true;
    }
    // StopState leaves the weight as it was, so a stopped state must be reset to 0 here to fade in
    // from nothing.
    if (!state->enabled) {
        state->time = 0;
        state->weight = 0;
        state->enabled = true;
    }
    state->fadeTarget_ = 1;
    state->fadeRate_ = std::max(1 - state->weight, 1e-6f) / fadeLength;
    state->stopWhenFaded_ = false;
    return true;
}

void Animation::StopState(AnimationState& s) {
    s.enabled = false;
    s.time = 0;
    s.fadeRate_ = 0;
    s.stopWhenFaded_ = false;
}

void Animation::Stop() {
    for (auto& s : states_)
        StopState(*s);
}

void Animation::Stop(const std::string& name) {
    if (auto s = GetState(name)) StopState(*s);
}

bool Animation::IsPlaying(const std::string& name) const {
    auto s = GetState(name);
    return s && s->enabled;
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled; });
}

WrapMode Animation::EffectiveWrap(const AnimationState& s) const {
    if (s.wrapMode != WrapMode::Default) return s.wrapMode;
    if (wrapMode != WrapMode::Default) return wrapMode;
    if (s.clip_ && s.clip_->wrapMode != WrapMode::Default) return s.clip_->wrapMode;
    return WrapMode::Once;
}

void Animation::WritePose() {
    // State times are stored unwrapped and are wrapped here, on the way to the mixer.
    for (const auto& s : states_)
        if (s->enabled && s->weight > 0)
            mixer_.Add(s->binding_, transform(), detail::WrappedTime(s->time, s->length(), EffectiveWrap(*s)),
                       s->weight);
    mixer_.Apply();
}

void Animation::Sample() {
    WritePose();
}

void Animation::Rebind() {
    for (auto& s : states_)
        s->binding_.Bind(transform(), s->clip_);
}

void Animation::Start() {
    if (playAutomatically && clip_) Play();
}

void Animation::OnEnable() {
    detail::AddPlayer(shared_from_this(), this);
}

void Animation::OnDisable() {
    detail::RemovePlayer(this);
}

void Animation::AdvanceAnimation(float dt) {
    if (!isActiveAndEnabled()) return;
    struct Passed {
        std::shared_ptr<AnimationState> state;
        AnimationEvent event;
    };
    // Events wait here until the pose is written. Their handlers may add or remove states, which
    // would upset the loop over states_, and the shared pointer keeps each event's state alive
    // until delivery.
    std::vector<Passed> passed;
    std::vector<std::shared_ptr<AnimationState>> finished;
    std::vector<AnimationEvent> events;
    for (const auto& s : states_) {
        if (!s->enabled) continue;
        if (s->fadeRate_ > 0) {
            float step = s->fadeRate_ * dt;
            if (s->weight < s->fadeTarget_)
                s->weight = std::min(s->fadeTarget_, s->weight + step);
            else
                s->weight = std::max(s->fadeTarget_, s->weight - step);
            // Exact comparison works because min and max return fadeTarget_ itself once the step
            // reaches it.
            if (s->weight == s->fadeTarget_) {
                s->fadeRate_ = 0;
                if (s->stopWhenFaded_ && s->weight <= 0) {
                    StopState(*s);
                    continue;
                }
            }
        }
        const WrapMode mode = EffectiveWrap(*s);
        const float from = s->time;
        float to = from + dt * s->speed;
        const float length = s->length();
        bool ends = false;
        // With length 2, a time of 1.9 and a step of 0.2, the time is cut from 2.1 to 2 and the
        // state is marked as ended.
        if (mode == WrapMode::Once) {
            if (s->speed >= 0 && to >= length) {
                to = length;
                ends = true;
            } else if (s->speed < 0 && to <= 0) {
                to = 0;
                ends = true;
            }
        }
        s->time = to;
        events.clear();
        if (s->clip_) detail::CollectEvents(*s->clip_, from, to, mode, ends, events);
        for (AnimationEvent& e : events)
            passed.push_back({s, std::move(e)});
        if (ends) finished.push_back(s);
    }
    // Must come before the finished states are stopped: StopState disables and rewinds them, and
    // their last pose would be missing.
    WritePose();
    for (const auto& s : finished)
        StopState(*s);
    for (Passed& p : passed) {
        // Tested before each event, because the previous handler may have destroyed this component
        // or its object.
        if (IsDestroyed() || !gameObject()) break;
        p.event.animationState = p.state.get();
        detail::DispatchEvent(gameObject(), p.event, unheard_);
    }
}

}  // namespace kestrel
