/*
 * Builds tweens that drive a transform's position, scale or rotation. Position and scale go
 * through Make, which wraps a getter and a setter in a generic value tween; rotation has its own
 * value type, as it blends quaternions or Euler angles. A null transform throws and a destroyed
 * one yields an ended handle before a value is built. The values hold the transform weakly and
 * write nothing once it is gone.
 */
#include "engine/tween/TransformTweens.h"

#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

// Turns the raw pointer into a shared one, so the transform must already be under shared
// ownership; function names the caller in the error text.
std::shared_ptr<Transform> TargetOf(Transform* t, const char* function) {
    if (!t) throw std::invalid_argument(std::string(function) + ": the transform is null");
    return std::static_pointer_cast<Transform>(t->shared_from_this());
}

// A tween that ended before it began, for a destroyed transform.
Tween Ended() {
    Tween tween = Tweens::Start(nullptr, 0.0f, nullptr);
    tween.Kill();
    return tween;
}

// get and set are copied into the tween and receive the transform on each call, so they need not
// capture it.
template <class T>
Tween Make(Transform* t, const char* function, std::function<T(Transform&)> get,
           std::function<void(Transform&, T)> set, T endValue, float duration) {
    auto target = TargetOf(t, function);
    if (target->IsDestroyed()) return Ended();
    std::weak_ptr<Transform> weak = target;
    auto value = std::make_unique<detail::ValueTween<T>>(
        [weak, get] {
            auto s = weak.lock();
            return s ? get(*s) : T{};
        },
        [weak, set](T v) {
            if (auto s = weak.lock(); s && !s->IsDestroyed()) set(*s, v);
        },
        endValue);
    return Tweens::Start(std::move(value), duration, target);
}

Tween Position(Transform* t, const char* fn, int axis, float endValue, float duration, bool local) {
    return Make<float>(
        t, fn, [axis, local](Transform& tr) { return (local ? tr.localPosition() : tr.position())[axis]; },
        [axis, local](Transform& tr, float v) {
            // Reads the vector afresh for each write and replaces one component, so tweens on
            // other axes can run at the same time: (1, 2, 3) with axis 1 and v = 5 becomes (1, 5,
            // 3).
            Vector3 p = local ? tr.localPosition() : tr.position();
            p[axis] = v;
            local ? tr.SetLocalPosition(p) : tr.SetPosition(p);
        },
        endValue, duration);
}

Tween ScaleAxis(Transform* t, const char* fn, int axis, float endValue, float duration) {
    return Make<float>(
        t, fn, [axis](Transform& tr) { return tr.localScale()[axis]; },
        [axis](Transform& tr, float v) {
            Vector3 s = tr.localScale();
            s[axis] = v;
            tr.SetLocalScale(s);
        },
        endValue, duration);
}

// Blends between two orientations as quaternions, except in FastBeyond360, which blends Euler
// angles so that turns past 360 degrees survive. Begin must run before Apply or Distance, since it
// captures the start and works out the end.
class RotationTween final : public detail::TweenValue {
public:
    RotationTween(std::weak_ptr<Transform> target, bool local, Vector3 endEuler, RotateMode mode)
        : target_(std::move(target)), local_(local), endArg_(endEuler), mode_(mode), byEuler_(true) {}
    // The mode is pinned to Fast because Begin does not compute endE_ for a quaternion end, and
    // FastBeyond360 would read it.
    RotationTween(std::weak_ptr<Transform> target, bool local, Quaternion end)
        : target_(std::move(target)), local_(local), mode_(RotateMode::Fast), byEuler_(false), endQ_(end) {}

    void Begin(bool relative) override {
        auto t = target_.lock();
        startQ_ = t ? (local_ ? t->localRotation() : t->rotation()) : Quaternion::identity();
        startE_ = startQ_.eulerAngles();
        if (byEuler_) {
            // Relative adds the angles per axis: a start of 30 degrees and an argument of 90 end
            // at 120.
            endE_ = relative ? startE_ + endArg_ : endArg_;
            endQ_ = Quaternion::Euler(endE_);
        } else if (relative) {
            endQ_ = startQ_ * endQ_;
        }
    }
    void Apply(float eased, int increments) override {
        auto t = target_.lock();
        if (!t || t->IsDestroyed()) return;
        Quaternion q;
        if (mode_ == RotateMode::FastBeyond360) {
            Vector3 delta = endE_ - startE_;
            // increments adds whole extra passes: from 0 to 720 degrees, eased = 0.25 with
            // increments = 1 gives 180 + 720 = 900.
            q = Quaternion::Euler(startE_ + delta * eased + delta * static_cast<float>(increments));
        } else if (eased == 1.0f) {
            // At the two ends the stored rotations are used as they are, free of blending
            // round-off.
            q = endQ_;
        } else if (eased == 0.0f) {
            q = startQ_;
        } else {
            // Unclamped because Back and Elastic eases go outside [0, 1]; normalizing keeps the
            // result a unit quaternion.
            q = Quaternion::SlerpUnclamped(startQ_, endQ_, eased).normalized();
        }
        local_ ? t->SetLocalRotation(q) : t->SetRotation(q);
    }
    float Distance() const override {
        // A turn from 0 to 720 degrees measures 720 here; the angle between the two orientations
        // would be about 0.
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

}  // namespace

Tween DOMove(Transform* t, Vector3 endValue, float duration) {
    return Make<Vector3>(
        t, "DOMove", [](Transform& tr) { return tr.position(); },
        [](Transform& tr, Vector3 v) { tr.SetPosition(v); }, endValue, duration);
}
Tween DOMoveX(Transform* t, float endValue, float duration) {
    return Position(t, "DOMoveX", 0, endValue, duration, false);
}
Tween DOMoveY(Transform* t, float endValue, float duration) {
    return Position(t, "DOMoveY", 1, endValue, duration, false);
}
Tween DOMoveZ(Transform* t, float endValue, float duration) {
    return Position(t, "DOMoveZ", 2, endValue, duration, false);
}

Tween DOLocalMove(Transform* t, Vector3 endValue, float duration) {
    return Make<Vector3>(
        t, "DOLocalMove", [](Transform& tr) { return tr.localPosition(); },
        [](Transform& tr, Vector3 v) { tr.SetLocalPosition(v); }, endValue, duration);
}
Tween DOLocalMoveX(Transform* t, float endValue, float duration) {
    return Position(t, "DOLocalMoveX", 0, endValue, duration, true);
}
Tween DOLocalMoveY(Transform* t, float endValue, float duration) {
    return Position(t, "DOLocalMoveY", 1, endValue, duration, true);
}
Tween DOLocalMoveZ(Transform* t, float endValue, float duration) {
    return Position(t, "DOLocalMoveZ", 2, endValue, duration, true);
}

Tween DOScale(Transform* t, Vector3 endValue, float duration) {
    return Make<Vector3>(
        t, "DOScale", [](Transform& tr) { return tr.localScale(); },
        [](Transform& tr, Vector3 v) { tr.SetLocalScale(v); }, endValue, duration);
}
Tween DOScale(Transform* t, float endValue, float duration) {
    return DOScale(t, Vector3(endValue, endValue, endValue), duration);
}
Tween DOScaleX(Transform* t, float endValue, float duration) {
    return ScaleAxis(t, "DOScaleX", 0, endValue, duration);
}
Tween DOScaleY(Transform* t, float endValue, float duration) {
    return ScaleAxis(t, "DOScaleY", 1, endValue, duration);
}
Tween DOScaleZ(Transform* t, float endValue, float duration) {
    return ScaleAxis(t, "DOScaleZ", 2, endValue, duration);
}

Tween DORotate(Transform* t, Vector3 endValue, float duration, RotateMode mode) {
    // Make builds a ValueTween, so the rotation functions repeat its checks and create a
    // RotationTween themselves; the false below selects world rotation.
    auto target = TargetOf(t, "DORotate");
    if (target->IsDestroyed()) return Ended();
    return Tweens::Start(std::make_unique<RotationTween>(target, false, endValue, mode), duration, target);
}
Tween DOLocalRotate(Transform* t, Vector3 endValue, float duration, RotateMode mode) {
    auto target = TargetOf(t, "DOLocalRotate");
    if (target->IsDestroyed()) return Ended();
    return Tweens::Start(std::make_unique<RotationTween>(target, true, endValue, mode), duration, target);
}
Tween DORotateQuaternion(Transform* t, Quaternion endValue, float duration) {
    auto target = TargetOf(t, "DORotateQuaternion");
    if (target->IsDestroyed()) return Ended();
    // The end is an orientation, not a set of angles, so a full turn in it cannot be told from no
    // turn.
    return Tweens::Start(std::make_unique<RotationTween>(target, false, endValue), duration, target);
}
Tween DOLocalRotateQuaternion(Transform* t, Quaternion endValue, float duration) {
    auto target = TargetOf(t, "DOLocalRotateQuaternion");
    if (target->IsDestroyed()) return Ended();
    return Tweens::Start(std::make_unique<RotationTween>(target, true, endValue), duration, target);
}

}  // namespace kestrel
