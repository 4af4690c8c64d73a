#pragma once
// Tweens of a transform: position (world and local, all axes or one), local scale and rotation
// (world and local). The transform is the tween's target: destroying its object ends the tween
// silently. A null transform throws std::invalid_argument; a destroyed one gives a handle that is
// already ended. Thread: main only. See Tween.h for timing and callbacks.

#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"

namespace kestrel {

enum class RotateMode {
    Fast,           // the shortest way to the end rotation (never more than 180 degrees)
    FastBeyond360,  // the Euler angles themselves are interpolated: (0, 720, 0) turns twice
};

Tween DOMove(Transform* t, Vector3 endValue, float duration);
Tween DOMoveX(Transform* t, float endValue, float duration);
Tween DOMoveY(Transform* t, float endValue, float duration);
Tween DOMoveZ(Transform* t, float endValue, float duration);
Tween DOLocalMove(Transform* t, Vector3 endValue, float duration);
Tween DOLocalMoveX(Transform* t, float endValue, float duration);
Tween DOLocalMoveY(Transform* t, float endValue, float duration);
Tween DOLocalMoveZ(Transform* t, float endValue, float duration);

Tween DOScale(Transform* t, Vector3 endValue, float duration);
/// Uniform scale on all three axes.
Tween DOScale(Transform* t, float endValue, float duration);
Tween DOScaleX(Transform* t, float endValue, float duration);
Tween DOScaleY(Transform* t, float endValue, float duration);
Tween DOScaleZ(Transform* t, float endValue, float duration);

/// World rotation to the Euler angles `endValue` (degrees). Relative mode adds the angles to the
/// start angles.
Tween DORotate(Transform* t, Vector3 endValue, float duration, RotateMode mode = RotateMode::Fast);
Tween DOLocalRotate(Transform* t, Vector3 endValue, float duration, RotateMode mode = RotateMode::Fast);
/// World / local rotation to a quaternion, the shortest way.
Tween DORotateQuaternion(Transform* t, Quaternion endValue, float duration);
Tween DOLocalRotateQuaternion(Transform* t, Quaternion endValue, float duration);

}  // namespace kestrel
