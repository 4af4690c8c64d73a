#pragma once
// Tweens for the scripts, without the tween library's generic interface: each Do* function starts
// one tween and returns its handle, and the setting functions take the handle first, change the
// tween and return the same handle, so that calls chain. The library owns the tweens; a handle
// stays usable (as an ended tween) after the tween ends. Moves never snap to whole units, and
// rotations take the shortest way. The 2-vector overloads set the third component to 0 (for
// DoScale that makes the z scale 0).
//
// Script functions arrive as the delegate types of launch/Events.h; each lives as long as its
// tween. A callback that throws is logged and the tween goes on. A null target throws
// std::invalid_argument. Thread: main.

#include "common/Events.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/tween/Tween.h"

namespace ardenvale {

class LuaUIUtils {
public:
    using Tween = kestrel::Tween;
    using Transform = kestrel::Transform;
    using Vector2 = kestrel::Vector2;
    using Vector3 = kestrel::Vector3;

    LuaUIUtils() = delete;

    // World position.
    static Tween DoMove(Transform* target, Vector3 endValue, float duration);
    static Tween DoMove2(Transform* target, Vector2 endValue, float duration);
    static Tween DoMoveX(Transform* target, float endValue, float duration);
    static Tween DoMoveY(Transform* target, float endValue, float duration);
    static Tween DoMoveZ(Transform* target, float endValue, float duration);
    // Local position.
    static Tween DoLocalMove(Transform* target, Vector3 endValue, float duration);
    static Tween DoLocalMove(Transform* target, Vector2 endValue, float duration);
    static Tween DoLocalMoveX(Transform* target, float endValue, float duration);
    static Tween DoLocalMoveY(Transform* target, float endValue, float duration);
    static Tween DoLocalMoveZ(Transform* target, float endValue, float duration);
    // Local scale.
    static Tween DoScale(Transform* target, Vector3 endValue, float duration);
    static Tween DoScale(Transform* target, Vector2 endValue, float duration);
    static Tween DoScaleX(Transform* target, float endValue, float duration);
    static Tween DoScaleY(Transform* target, float endValue, float duration);
    static Tween DoScaleZ(Transform* target, float endValue, float duration);
    // Rotation to Euler angles in degrees.
    static Tween DoRotate(Transform* target, Vector3 endValue, float duration);
    static Tween DoRotate(Transform* target, Vector2 endValue, float duration);
    static Tween DoLocalRotate(Transform* target, Vector3 endValue, float duration);
    static Tween DoLocalRotate(Transform* target, Vector2 endValue, float duration);
    /// A number from `from` to `to`; `onUpdate` receives the current value on every update (until
    /// OnUpdate on the handle replaces it: a tween has one update callback).
    static Tween DoFloat(float from, float to, float duration, EventWithFloat onUpdate);

    /// `ease` is an id of kestrel::Ease; another value throws std::invalid_argument.
    static Tween SetEase(Tween tween, int ease);
    static Tween SetDelay(Tween tween, float delay);
    static Tween SetRelative(Tween tween);
    static Tween OnStart(Tween tween, Event callback);
    static Tween OnUpdate(Tween tween, Event callback);
    static Tween OnComplete(Tween tween, Event callback);
    /// Stops the tween; with `complete` it first jumps to its end state.
    static void Kill(Tween tween, bool complete);
};

}  // namespace ardenvale
