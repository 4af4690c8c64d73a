/*
 * Samples bound clips into a weighted pose, gathers and delivers the animation events that
 * playback passes, and steps the registered players each frame. A ClipBinding resolves a clip's
 * paths to transforms once; PoseMixer::Add then accumulates clips, and Apply writes the averages
 * out and clears the mixer for the next pose. StepPlayers runs from an engine hook and advances
 * the registered players whose owners are still alive.
 */
#include "engine/anim/detail/Playback.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/anim/IAnimationEventReceiver.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace kestrel::detail {

// Targets are pushed in track and curve order, with an empty entry for a path that is not found,
// because Add pairs them by index. They are weak, so a binding does not keep objects alive.
void ClipBinding::Bind(Transform* root, std::shared_ptr<AnimationClip> c) {
    clip = std::move(c);
    trackTargets.clear();
    curveTargets.clear();
    if (!clip) return;
    auto find = [root](const std::string& path) -> std::weak_ptr<Transform> {
        if (!root) return {};
        Transform* t = path.empty() ? root : root->Find(path);
        if (!t || !t->gameObject()) return {};
        return t->gameObject()->transformRef();
    };
    for (const TransformTrack& track : clip->tracks())
        trackTargets.push_back(find(track.path));
    for (const FloatCurveBinding& curve : clip->curves())
        curveTargets.push_back(find(curve.path));
}

// Finds or creates the channel for a transform, so several clips driving it share one sum. Use the
// reference before the next call, which may add a channel.
PoseMixer::Channel& PoseMixer::ChannelOf(const std::shared_ptr<Transform>& t) {
    for (Channel& c : channels_)
        if (c.target == t) return c;
    Channel c;
    c.target = t;
    channels_.push_back(std::move(c));
    return channels_.back();
}

void PoseMixer::Add(const ClipBinding& binding, float clipTime, float weight) {
    if (!binding.clip || !(weight > 0)) return;
    const auto& tracks = binding.clip->tracks();
    for (size_t i = 0; i < tracks.size() && i < binding.trackTargets.size(); ++i) {
        auto target = binding.trackTargets[i].lock();
        if (IsNull(target)) continue;
        Channel& c = ChannelOf(target);
        Vector4 v = tracks[i].Sample(clipTime);
        switch (tracks[i].property) {
            case TrackProperty::Position:
                c.position += v.xyz() * weight;
                c.positionWeight += weight;
                break;
            case TrackProperty::Scale:
                c.scale += v.xyz() * weight;
                c.scaleWeight += weight;
                break;
            case TrackProperty::Rotation: {
                Quaternion q(v.x, v.y, v.z, v.w);
                // Running average by Slerp: the new rotation gets its share of the total weight.
                // With 0.6 already in and 0.4 arriving, the factor is 0.4 / 1.0 = 0.4.
                c.rotation = c.rotationWeight > 0
                                 ? Quaternion::Slerp(c.rotation, q, weight / (c.rotationWeight + weight))
                                 : q;
                c.rotationWeight += weight;
                break;
            }
        }
    }
    const auto& curves = binding.clip->curves();
    for (size_t i = 0; i < curves.size() && i < binding.curveTargets.size(); ++i) {
        auto target = binding.curveTargets[i].lock();
        if (IsNull(target)) continue;
        Channel& c = ChannelOf(target);
        // The target's numeric value is the component slot: Apply reads 0 to 2 as position, 3 to 5
        // as scale and 6 to 8 as Euler angles.
        int k = static_cast<int>(curves[i].target);
        c.component[k] += curves[i].curve.Evaluate(clipTime) * weight;
        c.componentWeight[k] += weight;
    }
}

void PoseMixer::Apply() {
    for (Channel& c : channels_) {
        if (IsNull(c.target)) continue;
        Transform& t = *c.target;
        if (c.positionWeight > 0) t.SetLocalPosition(c.position / c.positionWeight);
        if (c.rotationWeight > 0) t.SetLocalRotation(c.rotation.normalized());
        if (c.scaleWeight > 0) t.SetLocalScale(c.scale / c.scaleWeight);
        // Float curves go on after whole tracks and replace only the axes they drive. `current` is
        // read back from the transform, so the other axes keep the track's result or their earlier
        // value.
        auto part = [&](int first, Vector3 current) {
            bool any = false;
            for (int k = 0; k < 3; ++k)
                if (c.componentWeight[first + k] > 0) {
                    current[k] = c.component[first + k] / c.componentWeight[first + k];
                    any = true;
                }
            return std::pair{any, current};
        };
        if (auto [any, p] = part(0, t.localPosition()); any) t.SetLocalPosition(p);
        if (auto [any, s] = part(3, t.localScale()); any) t.SetLocalScale(s);
        if (auto [any, e] = part(6, t.localEulerAngles()); any) t.SetLocalEulerAngles(e);
    }
    channels_.clear();
}

// Loop takes -0.5 with length 2 to 1.5; PingPong takes 3 with length 2 to 4 - 3 = 1. A zero,
// negative or NaN length gives 0, as does a non-finite time.
float WrappedTime(float time, float length, WrapMode mode) {
    if (!(length > 0) || !std::isfinite(time)) return 0;
    if (mode == WrapMode::Loop) {
        float r = std::fmod(time, length);
        return r < 0 ? r + length : r;
    }
    if (mode == WrapMode::PingPong) {
        float r = std::fmod(time, 2 * length);
        if (r < 0) r += 2 * length;
        return r > length ? 2 * length - r : r;
    }
    return std::clamp(time, 0.0f, length);
}

void CollectEvents(const AnimationClip& clip, float from, float to, WrapMode mode, bool includeEnd,
                   std::vector<AnimationEvent>& out) {
    const auto& events = clip.events();
    if (events.empty() || !std::isfinite(from) || !std::isfinite(to) || from == to) {
        if (!(includeEnd && from == to)) return;
    }
    const bool forward = to >= from;
    const double lo = std::min(from, to), hi = std::max(from, to);
    // Forward play takes [from, to), backward (to, from]; includeEnd closes the far end.
    auto inside = [&](double u) {
        if (forward) return u >= lo && (u < hi || (includeEnd && u <= hi));
        return u <= hi && (u > lo || (includeEnd && u >= lo));
    };
    struct Hit {
        double u;
        const AnimationEvent* e;
    };
    std::vector<Hit> hits;
    const double length = clip.length;
    const bool repeats = (mode == WrapMode::Loop || mode == WrapMode::PingPong) && length > 0;
    if (!repeats) {
        for (const AnimationEvent& e : events)
            if (inside(e.time)) hits.push_back({e.time, &e});
    } else {
        // Floor numbers the passes correctly for negative times as well. With length 2, a window
        // from 1.5 to 4.5 covers passes 0 to 2, and an event at 0.5 lands at 0.5, 2.5 and 4.5, of
        // which only 2.5 is inside unless includeEnd adds 4.5.
        int64_t first = static_cast<int64_t>(std::floor(lo / length));
        int64_t last = static_cast<int64_t>(std::floor(hi / length));
        // Caps the work for a huge step by keeping the passes nearest to `to`.
        if (last - first >= kMaxEventPasses) {
            if (forward)
                first = last - kMaxEventPasses + 1;
            else
                last = first + kMaxEventPasses - 1;
        }
        for (int64_t n = first; n <= last; ++n) {
            // Odd PingPong passes run backwards: with length 2, an event at 0.5 falls at 2 + 1.5 =
            // 3.5 in pass 1.
            const bool back = mode == WrapMode::PingPong && (n % 2 != 0);
            for (const AnimationEvent& e : events) {
                double u = static_cast<double>(n) * length + (back ? length - e.time : e.time);
                if (inside(u)) hits.push_back({u, &e});
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [forward](const Hit& a, const Hit& b) { return forward ? a.u < b.u : a.u > b.u; });
    for (const Hit& h : hits)
        out.push_back(*h.e);
}

void DispatchEvent(GameObject* object, const AnimationEvent& event, std::set<std::string>& unheard) {
    if (IsNull(object)) return;
    bool heard = false;
    std::vector<std::shared_ptr<Component>> components = object->components();
    for (const auto& c : components) {
        if (IsNull(c)) continue;
        try {
            if (auto* r = dynamic_cast<IAnimationEventReceiver*>(c.get())) {
                // Set before the call, so a receiver that throws still counts as having heard the
                // event.
                heard = true;
                r->OnAnimationEvent(event);
            }
            // Checked for destruction because the receiver call above may have destroyed it.
            // HandleMessage stands left of || so that it runs even when heard is already true.
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed())
                heard = b->HandleMessage(event.functionName, event.stringParameter) || heard;
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
    if (!heard && unheard.insert(event.functionName).second)
        Debug::LogWarning("AnimationEvent \"" + event.functionName + "\" on \"" + object->name() +
                          "\" has no receiver");
}

namespace {

struct Entry {
    std::weak_ptr<Object> owner;
    Player* player;
};

std::vector<Entry>& Players() {
    static std::vector<Entry> players;
    return players;
}

void StepPlayers() {
    const float dt = Time::deltaTime;
    std::vector<Entry> now = Players();  // players may come and go while others play
    for (const Entry& e : now) {
        auto owner = e.owner.lock();
        if (IsNull(owner)) continue;
        // Looks in the live list again: a player removed earlier in this step is still in the copy
        // and must not be called. One added during the step waits for the next.
        auto& list = Players();
        if (std::none_of(list.begin(), list.end(), [&](const Entry& x) { return x.player == e.player; }))
            continue;
        try {
            e.player->AdvanceAnimation(dt);
        } catch (const std::exception& ex) {
            Debug::LogException(ex);
        }
    }
}

}  // namespace

// The static initialiser installs the hook once, with the first player. Adding the same player
// again is ignored and keeps its first owner.
void AddPlayer(const std::shared_ptr<Object>& owner, Player* player) {
    static const int hook = Engine::Get().AddHook(FramePhase::BeforeRoutines, StepPlayers);
    (void)hook;
    auto& list = Players();
    for (const Entry& e : list)
        if (e.player == player) return;
    list.push_back({owner, player});
}

void RemovePlayer(Player* player) {
    auto& list = Players();
    std::erase_if(list, [&](const Entry& e) { return e.player == player; });
}

}  // namespace kestrel::detail
