#pragma once
// Curve preparation shared by the curve-driven modifiers: before its keys a curve holds its first
// value unless it loops or ping-pongs there; after its keys it holds its last value unless it loops
// or ping-pongs, which makes the modifier loop.

#include "engine/math/AnimationCurve.h"

namespace ardenvale::detail {

/// Prepares `curve` in place; true when it loops after its keys.
inline bool PrepareModifierCurve(kestrel::AnimationCurve& curve) {
    using kestrel::WrapMode;
    if (curve.preWrapMode != WrapMode::Loop && curve.preWrapMode != WrapMode::PingPong)
        curve.preWrapMode = WrapMode::ClampForever;
    if (curve.postWrapMode == WrapMode::Loop || curve.postWrapMode == WrapMode::PingPong) return true;
    curve.postWrapMode = WrapMode::ClampForever;
    return false;
}

}  // namespace ardenvale::detail
