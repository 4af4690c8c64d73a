#pragma once
// Easing curves: a function from the normalized time t (0 at the start of a tween, 1 at its end)
// to the eased position (0 = start value, 1 = end value). Back and Elastic leave [0, 1] on the way.
// The numbering is stable: scripts pass ease ids as plain integers.

#include <functional>

namespace kestrel {

enum class Ease {
    Unset = 0,  // the tween library's default ease (Tweens::defaultEase)
    Linear = 1,
    InSine = 2,
    OutSine = 3,
    InOutSine = 4,
    InQuad = 5,
    OutQuad = 6,
    InOutQuad = 7,
    InCubic = 8,
    OutCubic = 9,
    InOutCubic = 10,
    InQuart = 11,
    OutQuart = 12,
    InOutQuart = 13,
    InQuint = 14,
    OutQuint = 15,
    InOutQuint = 16,
    InExpo = 17,
    OutExpo = 18,
    InOutExpo = 19,
    InCirc = 20,
    OutCirc = 21,
    InOutCirc = 22,
    InElastic = 23,
    OutElastic = 24,
    InOutElastic = 25,
    InBack = 26,
    OutBack = 27,
    InOutBack = 28,
    InBounce = 29,
    OutBounce = 30,
    InOutBounce = 31,
};

/// A custom curve: normalized time in [0, 1] to eased position.
using EaseFunction = std::function<float(float)>;

/// Overshoot of the Back eases unless a tween sets its own.
inline constexpr float kDefaultOvershoot = 1.70158f;
/// Stands for "the ease's own default" where an overshoot or amplitude is asked for.
inline constexpr float kDefaultEaseParam = -1.0f;

/// Whether `id` is one of the values above (for ids that arrive as integers).
bool IsValidEase(int id);
/// Name of the ease ("OutQuad"), "" for a value outside the set.
const char* EaseName(Ease ease);

/// Evaluates `ease` at `t`, clamped to [0, 1]; exactly 0 at t = 0 and 1 at t = 1.
/// `overshootOrAmplitude` is the overshoot of the Back eases (default kDefaultOvershoot) and the
/// amplitude of the Elastic eases (default 1; values below 1 count as 1); a negative value picks the
/// default. `period` is the Elastic period; 0 or less picks 0.3 (In, Out) or 0.45 (InOut).
/// Unset evaluates as Linear here: the default ease is resolved by the tween, not by this function.
float EvaluateEase(Ease ease, float t, float overshootOrAmplitude = kDefaultEaseParam, float period = 0.0f);

}  // namespace kestrel
