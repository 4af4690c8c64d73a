/*
 * Evaluates keyframed curves and edits their key list. The constructor puts the keys in strictly
 * rising time order and AddKey and MoveKey insert by binary search to keep it so. Evaluate relies
 * on that order: it first brings the time into the key range, then finds the two keys around it
 * and blends them with a cubic.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestrel {

namespace {

bool ByTime(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

// Brings t into [start, end] for a looping or reflecting wrap; other modes clamp.
float WrapTime(float t, float start, float end, WrapMode mode) {
    float span = end - start;
    if (span <= 0.0f) return start;
    if (mode == WrapMode::Loop) {
        // fmod keeps the sign of its first argument, so times before start need one span added:
        // range 1 to 3 with t = -0.5 gives -1.5, then 0.5, and returns 1.5.
        double r = std::fmod(static_cast<double>(t) - start, static_cast<double>(span));
        if (r < 0) r += span;
        return start + static_cast<float>(r);
    }
    if (mode == WrapMode::PingPong) {
        // One period runs forwards and back. With range 0 to 2, t = 3 leaves r = 3, past the span,
        // and is reflected to 4 - 3 = 1.
        double period = 2.0 * span;
        double r = std::fmod(static_cast<double>(t) - start, period);
        if (r < 0) r += period;
        if (r > span) r = period - r;
        return start + static_cast<float>(r);
    }
    return std::clamp(t, start, end);
}

}  // namespace

AnimationCurve::AnimationCurve() = default;

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    // Must run before the sort: a NaN time compares false with everything and would break the
    // ordering std::stable_sort requires.
    std::erase_if(keys_, [](const Keyframe& k) { return !std::isfinite(k.time); });
    std::stable_sort(keys_.begin(), keys_.end(), ByTime);
    // Of keys sharing a time, the first given stays.
    keys_.erase(std::unique(keys_.begin(), keys_.end(),
                            [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
                keys_.end());
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return Linear(timeStart, value, timeEnd, value);
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe{timeStart, valueStart, 0, 0}});
    float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    // With both inner tangents equal to the slope between the keys, the cubic reduces to a
    // straight line. The outer tangents belong to no segment, so 0 does no harm.
    return AnimationCurve({Keyframe{timeStart, valueStart, 0, slope}, Keyframe{timeEnd, valueEnd, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe{timeStart, valueStart, 0, 0}});
    return AnimationCurve({Keyframe{timeStart, valueStart, 0, 0}, Keyframe{timeEnd, valueEnd, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    const Keyframe& first = keys_.front();
    const Keyframe& last = keys_.back();
    if (keys_.size() == 1 || std::isnan(time)) return first.value;
    if (time < first.time) {
        // An infinite time has no position within a cycle, so it takes the end value even when
        // looping.
        if (!std::isfinite(time) || (preWrapMode != WrapMode::Loop && preWrapMode != WrapMode::PingPong))
            return first.value;
        time = WrapTime(time, first.time, last.time, preWrapMode);
    } else if (time > last.time) {
        if (!std::isfinite(time) || (postWrapMode != WrapMode::Loop && postWrapMode != WrapMode::PingPong))
            return last.value;
        time = WrapTime(time, first.time, last.time, postWrapMode);
    }
    // Returning here for the last key's time guarantees that the search below finds a later key,
    // so next can be dereferenced.
    if (time >= last.time) return last.value;
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    if (next == keys_.begin()) return first.value;
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    // Never zero, because no two keys share a time.
    float dt = b.time - a.time;
    float s = (time - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Hermite weights. Tangents are slopes per unit of time while s runs from 0 to 1, hence the
    // factor dt. Between values 0 and 10 with flat tangents, s = 0.25 gives h01 = 0.15625 and a
    // result of 1.5625.
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    if (!std::isfinite(key.time)) return -1;
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key, ByTime);
    if (at != keys_.end() && at->time == key.time) return -1;
    return static_cast<int>(keys_.insert(at, key) - keys_.begin());
}

int AnimationCurve::AddKey(float time, float value) {
    return AddKey(Keyframe{time, value, 0, 0});
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length())
        throw std::out_of_range("AnimationCurve::MoveKey: no key at that index");
    // Copied first, since key may refer to an element of keys_ that the erase below would
    // overwrite.
    Keyframe moved = key;
    bool taken = !std::isfinite(moved.time);
    for (int i = 0; i < length() && !taken; ++i)
        taken = i != index && keys_[i].time == moved.time;
    if (taken) moved.time = keys_[index].time;
    // Erasing before searching makes the returned index the final one: with keys at 0, 1 and 2,
    // moving index 0 to time 1.5 returns 1.
    keys_.erase(keys_.begin() + index);
    auto at = std::lower_bound(keys_.begin(), keys_.end(), moved, ByTime);
    return static_cast<int>(keys_.insert(at, moved) - keys_.begin());
}

void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length())
        throw std::out_of_range("AnimationCurve::RemoveKey: no key at that index");
    keys_.erase(keys_.begin() + index);
}

}  // namespace kestrel
