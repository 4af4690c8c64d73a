/*
 * Turns transform properties into tween values and hands them to Tweens::Start. The move and scale
 * functions go through Whole or Axis, which share Make; the rotation functions go through
 * Rotation, which builds a RotationTween. Both routes meet in StartOn, which checks the transform
 * and passes on a weak pointer, so the animated value does not keep the transform alive. Start
 * values are read when a tween begins, not when these functions are called.
 */
#include "engine/tween/TransformTweens.h"

#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

// Turns the raw pointer into an owning one, so the transform must already be managed by a
// shared_ptr. `function` is the public function's name and ends up in the exception text.
std::shared_ptr<Transform> TargetOf(Transform* t, const char* function) {
    if (!t) throw std::invalid_argument(std::string(function) + ": the transform is null");
    return std::static_pointer_cast<Transform>(t->shared_from_this());
}

// A tween that ended before it began, for a destroyed transform.
Tween Ended() {
    // There is no value to animate here, so the kill has to follow at once, before a frame can
    // advance the tween.
    Tween tween = Tweens::Start(nullptr, 0.0f, nullptr);
    tween.Kill();
    return tween;
}

// Starts the tween `makeValue(weak target)` builds on a live transform.
template <class MakeValue>
Tween StartOn(Transform* t, const char* function, float duration, MakeValue makeValue) {
    // The null check throws before anything is built, and a destroyed transform returns before
    // makeValue runs.
    auto target = TargetOf(t, function);
    if (target->IsDestroyed()) return Ended();
    return Tweens::Start(makeValue(std::weak_ptr<Transform>(target)), duration, target);
}

// One of the transform's vectors, read and written through its accessors.
struct VectorProperty {
    // Pointers to members let Whole and Axis serve position, local position and scale with the
    // same code.
    Vector3 (Transform::*get)() const;
    void (Transform::*set)(Vector3);
};
constexpr VectorProperty kPosition{&Transform::position, &Transform::SetPosition};
constexpr VectorProperty kLocalPosition{&Transform::localPosition, &Transform::SetLocalPosition};
constexpr VectorProperty kLocalScale{&Transform::localScale, &Transform::SetLocalScale};

// T follows from the end value: Vector3 for a whole vector, float for one axis. Capturing by
// reference works because StartOn calls the lambda before it returns, and TargetValue takes its
// own copies of get and set.
template <class T, class Get, class Set>
Tween Make(Transform* t, const char* function, Get get, Set set, T endValue, float duration) {
    return StartOn(t, function, duration, [&](std::weak_ptr<Transform> weak) {
        return detail::TargetValue(weak, get, set, endValue);
    });
}

Tween Whole(Transform* t, const char* fn, VectorProperty p, Vector3 endValue, float duration) {
    return Make(
        t, fn, [p](Transform& tr) { return (tr.*p.get)(); },
        [p](Transform& tr, Vector3 v) { (tr.*p.set)(v); }, endValue, duration);
}

// One axis of the vector; the other two keep the values they have when each step is written.
Tween Axis(Transform* t, const char* fn, VectorProperty p, int axis, float endValue, float duration) {
    return Make(
        t, fn, [p, axis](Transform& tr) { return (tr.*p.get)()[axis]; },
        [p, axis](Transform& tr, float v) {
            // Reading the vector afresh on each write lets DOMoveX and DOMoveY run together on one
            // transform: each replaces its own component and keeps what the other last wrote.
            Vector3 current = (tr.*p.get)();
            current[axis] = v;
            (tr.*p.set)(current);
        },
        endValue, duration);
}

// Rotates between two orientations, given as Euler angles or as a quaternion. The quaternion
// constructor fixes the mode to Fast, because startE_ and endE_ describe the path only when the
// end came as angles.
class RotationTween final : public detail::TweenValue {
public:
    RotationTween(std::weak_ptr<Transform> target, bool local, Vector3 endEuler, RotateMode mode)
        : target_(std::move(target)), local_(local), endArg_(endEuler), mode_(mode), byEuler_(true) {}
    RotationTween(std::weak_ptr<Transform> target, bool local, Quaternion end)
        : target_(std::move(target)), local_(local), mode_(RotateMode::Fast), byEuler_(false), endQ_(end) {}

    void Begin(bool relative) override {
        auto t = target_.lock();
        startQ_ = t ? (local_ ? t->localRotation() : t->rotation()) : Quaternion::identity();
        // Angles recovered from a quaternion carry no whole turns, so turns made before the start
        // do not count.
        startE_ = startQ_.eulerAngles();
        if (byEuler_) {
            // Relative angles are added per axis: a start of (0, 90, 0) and an argument of (0, 45,
            // 0) end at (0, 135, 0).
            endE_ = relative ? startE_ + endArg_ : endArg_;
            endQ_ = Quaternion::Euler(endE_);
        } else if (relative) {
            // Composes the given rotation onto the start and overwrites endQ_, so Begin must run
            // once per tween; a second call would compose onto the combined result.
            endQ_ = startQ_ * endQ_;
        }
    }
    void Apply(float eased, int increments) override {
        auto t = target_.lock();
        if (!t || t->IsDestroyed()) return;
        Quaternion q;
        if (mode_ == RotateMode::FastBeyond360) {
            // Working on angles keeps full turns that a quaternion cannot express. From y = 0 to y
            // = 720, eased 0.25 gives 180 degrees; eased 0.5 with one increment gives 360 + 720 =
            // 1080.
            Vector3 delta = endE_ - startE_;
            q = Quaternion::Euler(startE_ + delta * eased + delta * static_cast<float>(increments));
        } else if (eased == 1.0f) {
            // The exact ends use the stored quaternions, so the tween lands on its end rotation
            // without interpolation error.
            q = endQ_;
        } else if (eased == 0.0f) {
            q = startQ_;
        } else {
            // Unclamped, because Back and Elastic eases pass values outside [0, 1] and should
            // overshoot here too.
            q = Quaternion::SlerpUnclamped(startQ_, endQ_, eased).normalized();
        }
        local_ ? t->SetLocalRotation(q) : t->SetRotation(q);
    }
    // Degrees to cover, which a speed-based tween divides by its speed. From (0, 0, 0) to (0, 270,
    // 0) this is 270 in FastBeyond360 but 90 in Fast, which goes the short way round.
    float Distance() const override {
        if (mode_ == RotateMode::FastBeyond360) return (endE_ - startE_).magnitude();
        return Quaternion::Angle(startQ_, endQ_);
    }

private:
    std::weak_ptr<Transform> target_;
    bool local_;
    Vector3 endArg_;
    RotateMode mode_;
    bool byEuler_;
    Quaternion startQ_, endQ_;
    Vector3 startE_, endE_;
};

// The trailing arguments pick the RotationTween constructor: a flag, angles and a mode, or a flag
// and a quaternion. The flag is true for local rotation.
template <class... RotationArgs>
Tween Rotation(Transform* t, const char* fn, float duration, RotationArgs... args) {
    return StartOn(t, fn, duration, [&](std::weak_ptr<Transform> weak) {
        return std::make_unique<RotationTween>(std::move(weak), args...);
    });
}

}  // namespace

Tween DOMove(Transform* t, Vector3 endValue, float duration) {
    return Whole(t, "DOMove", kPosition, endValue, duration);
}
// The per-axis functions pass the component's index: 0 for x, 1 for y, 2 for z.
Tween DOMoveX(Transform* t, float endValue, float duration) {
    return Axis(t, "DOMoveX", kPosition, 0, endValue, duration);
}
Tween DOMoveY(Transform* t, float endValue, float duration) {
    return Axis(t, "DOMoveY", kPosition, 1, endValue, duration);
}
Tween DOMoveZ(Transform* t, float endValue, float duration) {
    return Axis(t, "DOMoveZ", kPosition, 2, endValue, duration);
}

Tween DOLocalMove(Transform* t, Vector3 endValue, float duration) {
    return Whole(t, "DOLocalMove", kLocalPosition, endValue, duration);
}
Tween DOLocalMoveX(Transform* t, float endValue, float duration) {
    return Axis(t, "DOLocalMoveX", kLocalPosition, 0, endValue, duration);
}
Tween DOLocalMoveY(Transform* t, float endValue, float duration) {
    return Axis(t, "DOLocalMoveY", kLocalPosition, 1, endValue, duration);
}
Tween DOLocalMoveZ(Transform* t, float endValue, float duration) {
    return Axis(t, "DOLocalMoveZ", kLocalPosition, 2, endValue, duration);
}

Tween DOScale(Transform* t, Vector3 endValue, float duration) {
    return Whole(t, "DOScale", kLocalScale, endValue, duration);
}
// Animates the three components as one vector, so a scale that starts uneven, such as (1, 2, 1),
// reaches the uniform end on all axes together.
Tween DOScale(Transform* t, float endValue, float duration) {
    return DOScale(t, Vector3(endValue, endValue, endValue), duration);
}
Tween DOScaleX(Transform* t, float endValue, float duration) {
    return Axis(t, "DOScaleX", kLocalScale, 0, endValue, duration);
}
Tween DOScaleY(Transform* t, float endValue, float duration) {
    return Axis(t, "DOScaleY", kLocalScale, 1, endValue, duration);
}
Tween DOScaleZ(Transform* t, float endValue, float duration) {
    return Axis(t, "DOScaleZ", kLocalScale, 2, endValue, duration);
}

Tween DORotate(Transform* t, Vector3 endValue, float duration, RotateMode mode) {
    return Rotation(t, "DORotate", duration, false, endValue, mode);
}
Tween DOLocalRotate(Transform* t, Vector3 endValue, float duration, RotateMode mode) {
    return Rotation(t, "DOLocalRotate", duration, true, endValue, mode);
}
// Takes no mode, since a quaternion end has no count of turns to follow.
Tween DORotateQuaternion(Transform* t, Quaternion endValue, float duration) {
    return Rotation(t, "DORotateQuaternion", duration, false, endValue);
}
Tween DOLocalRotateQuaternion(Transform* t, Quaternion endValue, float duration) {
    return Rotation(t, "DOLocalRotateQuaternion", duration, true, endValue);
}

}  // namespace kestrel
