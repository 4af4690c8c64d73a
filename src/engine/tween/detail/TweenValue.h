#pragma once
// What a tween animates: reads the start value when the tween starts and writes interpolated values.
// Internal to the tween library and its shortcut functions.

#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/math/Math.h"

namespace kestrel::detail {

class TweenValue {
public:
    virtual ~TweenValue() = default;
    /// Reads the start value and fixes the end value (added to the start when `relative`).
    virtual void Begin(bool relative) = 0;
    /// Writes the value at eased position `eased` (0 start, 1 end exactly), shifted by `increments`
    /// times the start-to-end change (incremental loops).
    virtual void Apply(float eased, int increments) = 0;
    /// Distance from start to end, for speed-based tweens (valid after Begin).
    virtual float Distance() const = 0;
};

inline float ValueMagnitude(float v) {
    return std::fabs(v);
}
inline float ValueMagnitude(double v) {
    return static_cast<float>(std::fabs(v));
}
inline float ValueMagnitude(Vector2 v) {
    return v.magnitude();
}
inline float ValueMagnitude(Vector3 v) {
    return v.magnitude();
}
inline float ValueMagnitude(Vector4 v) {
    return std::sqrt(Vector4::Dot(v, v));
}
inline float ValueMagnitude(Color c) {
    return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b + c.a * c.a);
}

template <class T>
class ValueTween final : public TweenValue {
public:
    ValueTween(std::function<T()> getter, std::function<void(T)> setter, T endValue)
        : getter_(std::move(getter)), setter_(std::move(setter)), endArg_(endValue) {}

    void Begin(bool relative) override {
        start_ = getter_ ? getter_() : T{};
        end_ = relative ? start_ + endArg_ : endArg_;
    }
    void Apply(float eased, int increments) override {
        T v;
        if (eased == 1.0f)
            v = end_;
        else if (eased == 0.0f)
            v = start_;
        else
            v = start_ + (end_ - start_) * eased;
        if (increments != 0) v = v + (end_ - start_) * static_cast<float>(increments);
        if (setter_) setter_(v);
    }
    float Distance() const override { return ValueMagnitude(end_ - start_); }

private:
    std::function<T()> getter_;
    std::function<void(T)> setter_;
    T endArg_;
    T start_{};
    T end_{};
};

/// A value of a target object, read with `get(target&)` and written with `set(target&, value)`.
/// Once the target is gone, reads give T{}; once it is gone or destroyed, writes are dropped.
template <class T, class Target, class Get, class Set>
std::unique_ptr<TweenValue> TargetValue(std::weak_ptr<Target> target, Get get, Set set, T endValue) {
    return std::make_unique<ValueTween<T>>(
        [target, get] {
            auto t = target.lock();
            return t ? static_cast<T>(get(*t)) : T{};
        },
        [target, set](T v) {
            if (auto t = target.lock(); t && !t->IsDestroyed()) set(*t, v);
        },
        endValue);
}

}  // namespace kestrel::detail
