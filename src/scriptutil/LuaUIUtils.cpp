/*
 * Forwards script calls to the tween library, turning script-friendly arguments into what the
 * library takes. The transform functions start a tween on a target and hand back its handle;
 * 2-vectors first pass through Flat. DoFloat has no target and animates a number held by its own
 * closures. The setters act on the tween behind a handle and return that handle, so a script can
 * start a tween, then chain ease, delay and callbacks.
 */
#include "scriptutil/LuaUIUtils.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/tween/Ease.h"
#include "engine/tween/TransformTweens.h"

namespace ardenvale {

using kestrel::RotateMode;

namespace {
// Widens a 2-vector for the overloads below. The zero is a real end value, not "leave z alone": a
// target at z 5 moves to z 0.
kestrel::Vector3 Flat(kestrel::Vector2 v) {
    return {v.x, v.y, 0.0f};
}
}  // namespace

LuaUIUtils::Tween LuaUIUtils::DoMove(Transform* target, Vector3 endValue, float duration) {
    return kestrel::DOMove(target, endValue, duration);
}
// World position has a separate name for the 2-vector form, while the local move, scale and rotate
// functions overload one name.
LuaUIUtils::Tween LuaUIUtils::DoMove2(Transform* target, Vector2 endValue, float duration) {
    return kestrel::DOMove(target, Flat(endValue), duration);
}
LuaUIUtils::Tween LuaUIUtils::DoMoveX(Transform* target, float endValue, float duration) {
    return kestrel::DOMoveX(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoMoveY(Transform* target, float endValue, float duration) {
    return kestrel::DOMoveY(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoMoveZ(Transform* target, float endValue, float duration) {
    return kestrel::DOMoveZ(target, endValue, duration);
}

LuaUIUtils::Tween LuaUIUtils::DoLocalMove(Transform* target, Vector3 endValue, float duration) {
    return kestrel::DOLocalMove(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoLocalMove(Transform* target, Vector2 endValue, float duration) {
    return kestrel::DOLocalMove(target, Flat(endValue), duration);
}
// The single-axis forms take a plain number and need no Flat, so they suit targets whose z must
// stay as it is.
LuaUIUtils::Tween LuaUIUtils::DoLocalMoveX(Transform* target, float endValue, float duration) {
    return kestrel::DOLocalMoveX(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoLocalMoveY(Transform* target, float endValue, float duration) {
    return kestrel::DOLocalMoveY(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoLocalMoveZ(Transform* target, float endValue, float duration) {
    return kestrel::DOLocalMoveZ(target, endValue, duration);
}

LuaUIUtils::Tween LuaUIUtils::DoScale(Transform* target, Vector3 endValue, float duration) {
    return kestrel::DOScale(target, endValue, duration);
}
// To keep the depth scale, callers pass a Vector3 or use DoScaleX and DoScaleY.
LuaUIUtils::Tween LuaUIUtils::DoScale(Transform* target, Vector2 endValue, float duration) {
    return kestrel::DOScale(target, Flat(endValue), duration);
}
LuaUIUtils::Tween LuaUIUtils::DoScaleX(Transform* target, float endValue, float duration) {
    return kestrel::DOScaleX(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoScaleY(Transform* target, float endValue, float duration) {
    return kestrel::DOScaleY(target, endValue, duration);
}
LuaUIUtils::Tween LuaUIUtils::DoScaleZ(Transform* target, float endValue, float duration) {
    return kestrel::DOScaleZ(target, endValue, duration);
}

// Fast is fixed here and in the three functions below; scripts have no argument for another rotate
// mode.
LuaUIUtils::Tween LuaUIUtils::DoRotate(Transform* target, Vector3 endValue, float duration) {
    return kestrel::DORotate(target, endValue, duration, RotateMode::Fast);
}
// The 2-vector gives the x and y angles, and z turns to 0.
LuaUIUtils::Tween LuaUIUtils::DoRotate(Transform* target, Vector2 endValue, float duration) {
    return kestrel::DORotate(target, Flat(endValue), duration, RotateMode::Fast);
}
LuaUIUtils::Tween LuaUIUtils::DoLocalRotate(Transform* target, Vector3 endValue, float duration) {
    return kestrel::DOLocalRotate(target, endValue, duration, RotateMode::Fast);
}
LuaUIUtils::Tween LuaUIUtils::DoLocalRotate(Transform* target, Vector2 endValue, float duration) {
    return kestrel::DOLocalRotate(target, Flat(endValue), duration, RotateMode::Fast);
}

// Getter, setter and update callback share one float: the library reads `from` through the getter,
// writes each step through the setter, and the callback reports what was written.
LuaUIUtils::Tween LuaUIUtils::DoFloat(float from, float to, float duration, EventWithFloat onUpdate) {
    // The value lives in the closures, which live as long as the tween.
    auto value = std::make_shared<float>(from);
    Tween t = kestrel::Tweens::To<float>([value] { return *value; }, [value](float v) { *value = v; }, to,
                                         duration);
    // An empty `onUpdate` is not installed; the tween then runs without reporting.
    if (onUpdate) t.OnUpdate([value, onUpdate = std::move(onUpdate)] { onUpdate(*value); });
    return t;
}

// The number is checked before the cast, so a bad id from a script throws and leaves the tween
// unchanged.
LuaUIUtils::Tween LuaUIUtils::SetEase(Tween tween, int ease) {
    if (!kestrel::IsValidEase(ease))
        throw std::invalid_argument("LuaUIUtils.SetEase: " + std::to_string(ease) + " is not an ease id");
    tween.SetEase(static_cast<kestrel::Ease>(ease));
    return tween;
}

LuaUIUtils::Tween LuaUIUtils::SetDelay(Tween tween, float delay) {
    tween.SetDelay(delay);
    return tween;
}

LuaUIUtils::Tween LuaUIUtils::SetRelative(Tween tween) {
    tween.SetRelative(true);
    return tween;
}

LuaUIUtils::Tween LuaUIUtils::OnStart(Tween tween, Event callback) {
    tween.OnStart(std::move(callback));
    return tween;
}

// On a handle from DoFloat this takes the place of the callback that reports the number.
LuaUIUtils::Tween LuaUIUtils::OnUpdate(Tween tween, Event callback) {
    tween.OnUpdate(std::move(callback));
    return tween;
}

LuaUIUtils::Tween LuaUIUtils::OnComplete(Tween tween, Event callback) {
    tween.OnComplete(std::move(callback));
    return tween;
}

// Returns nothing, so it can only end a chain.
void LuaUIUtils::Kill(Tween tween, bool complete) {
    tween.Kill(complete);
}

}  // namespace ardenvale
