#pragma once
// A float curve over time made of keyframes joined by cubic Hermite segments.
// Each key carries the slopes (dv/dt) of the curve arriving at it (inTangent) and leaving it
// (outTangent); an infinite slope on either side of a segment holds the segment's first value up
// to the next key (a step). Times before the first key or after the last are brought back by
// preWrapMode / postWrapMode: Loop repeats the key range, PingPong reflects it, every other mode
// holds the end value. An empty curve evaluates to 0, a one-key curve to that key's value.
// Keys are kept sorted by time and no two share a time; keys whose time is not finite are
// dropped on construction and refused by AddKey.

#include "engine/math/WrapMode.h"

#include <vector>

namespace kestrel {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
    bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve();
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    /// Flat tangents at both ends: a smooth S between the two values.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    float Evaluate(float time) const;

    /// Index of the added key, or -1 when a key at that time exists (or the time is not finite).
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value);
    /// Replaces the key at index and returns its new index. When another key already sits at the
    /// new time, the replaced key keeps its old time. Throws std::out_of_range for a bad index.
    int MoveKey(int index, const Keyframe& key);
    /// Throws std::out_of_range for a bad index.
    void RemoveKey(int index);

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

    WrapMode preWrapMode = WrapMode::ClampForever, postWrapMode = WrapMode::ClampForever;

    bool operator==(const AnimationCurve&) const = default;

private:
    std::vector<Keyframe> keys_;
};

}  // namespace kestrel
