/*
 * Maps normalized time to eased position for the built-in curves, and checks and names their ids.
 * EvaluateEase settles the two ends and the default parameters first, then switches to a closed
 * formula or to the power, elastic and bounce helpers. The InOut forms join an In half and an Out
 * half at t = 0.5. No state is kept, so a result depends on the arguments alone.
 */
#include "engine/tween/Ease.h"

#include <cmath>

namespace kestrel {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Four arcs of one parabola, shifted so that neighbours meet at 1 and the later arcs dip to 0.75,
// 0.9375 and 0.984375. For example t = 0.5 falls in the second arc: 0.5 - 1.5 / 2.75 is about
// -0.0455, which gives about 0.7656.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// Elastic terms: amplitude and phase shift for a period.
struct ElasticShape {
    float a;
    float s;
    float k;  // angular frequency
};

// The phase s makes a * sin(s * k) equal 1, so the In term reaches 1 at u = 1 and the Out term
// starts from -1, which the callers shift up to 0. asin needs 1 / a to be at most 1, hence the
// lower bound on the amplitude; at amplitude 1 the phase is a quarter period.
ElasticShape Elastic(float amplitude, float period) {
    ElasticShape e{amplitude, 0.0f, 2.0f * kPi / period};
    if (e.a < 1.0f) {
        e.a = 1.0f;
        e.s = period / 4.0f;
    } else {
        e.s = period / (2.0f * kPi) * std::asin(1.0f / e.a);
    }
    return e;
}

// Growing oscillation on [0, 1), 0 at u = 1.
float ElasticInTerm(const ElasticShape& e, float u) {
    float v = u - 1.0f;
    return -(e.a * std::pow(2.0f, 10.0f * v) * std::sin((v - e.s) * e.k));
}

// Decaying oscillation around 0 on [0, 1], 0 at u = 0.
float ElasticOutTerm(const ElasticShape& e, float u) {
    return e.a * std::pow(2.0f, -10.0f * u) * std::sin((u - e.s) * e.k);
}

float Pow(float t, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i)
        r *= t;
    return r;
}

float PowIn(float t, int n) {
    return Pow(t, n);
}
float PowOut(float t, int n) {
    return 1.0f - Pow(1.0f - t, n);
}
float PowInOut(float t, int n) {
    // The factor 2^(n-1) makes both halves reach 0.5 in the middle. With n = 2, t = 0.25 gives 2 *
    // 0.0625 = 0.125 and t = 0.75 gives 1 - 0.25 / 2 = 0.875.
    return t < 0.5f ? Pow(2.0f, n - 1) * Pow(t, n) : 1.0f - Pow(-2.0f * t + 2.0f, n) / 2.0f;
}

}  // namespace

bool IsValidEase(int id) {
    // Holds as long as the ids run without gaps from Unset to InOutBounce.
    return id >= static_cast<int>(Ease::Unset) && id <= static_cast<int>(Ease::InOutBounce);
}

const char* EaseName(Ease ease) {
    // Indexed by the enum's value, so a new ease needs its name at the same position.
    static const char* const kNames[] = {
        "Unset",     "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",    "OutQuad",
        "InOutQuad", "InCubic",   "OutCubic",   "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart",
        "InQuint",   "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",      "InOutExpo", "InCirc",
        "OutCirc",   "InOutCirc", "InElastic",  "OutElastic", "InOutElastic", "InBack",    "OutBack",
        "InOutBack", "InBounce",  "OutBounce",  "InOutBounce"};
    int i = static_cast<int>(ease);
    return IsValidEase(i) ? kNames[i] : "";
}

float EvaluateEase(Ease ease, float t, float overshootOrAmplitude, float period) {
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    // Fixes the end exactly; the OutExpo formula, say, would stay about 0.001 short of 1.
    if (t >= 1.0f) return 1.0f;
    // Zero counts as a set value: the Back curves then reduce to plain cubics.
    const float overshoot = overshootOrAmplitude < 0.0f ? kDefaultOvershoot : overshootOrAmplitude;
    const float amplitude = overshootOrAmplitude < 0.0f ? 1.0f : overshootOrAmplitude;
    switch (ease) {
        case Ease::Unset:
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine:
            return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        case Ease::InQuad:
            return PowIn(t, 2);
        case Ease::OutQuad:
            return PowOut(t, 2);
        case Ease::InOutQuad:
            return PowInOut(t, 2);
        case Ease::InCubic:
            return PowIn(t, 3);
        case Ease::OutCubic:
            return PowOut(t, 3);
        case Ease::InOutCubic:
            return PowInOut(t, 3);
        case Ease::InQuart:
            return PowIn(t, 4);
        case Ease::OutQuart:
            return PowOut(t, 4);
        case Ease::InOutQuart:
            return PowInOut(t, 4);
        case Ease::InQuint:
            return PowIn(t, 5);
        case Ease::OutQuint:
            return PowOut(t, 5);
        case Ease::InOutQuint:
            return PowInOut(t, 5);
        case Ease::InExpo:
            return std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo:
            return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case Ease::InCirc:
            return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                            : (std::sqrt(1.0f - Pow(-2.0f * t + 2.0f, 2)) + 1.0f) / 2.0f;
        case Ease::InElastic:
            return ElasticInTerm(Elastic(amplitude, period > 0.0f ? period : 0.3f), t);
        case Ease::OutElastic:
            return ElasticOutTerm(Elastic(amplitude, period > 0.0f ? period : 0.3f), t) + 1.0f;
        case Ease::InOutElastic: {
            ElasticShape e = Elastic(amplitude, period > 0.0f ? period : 0.45f);
            // The In half ends at 1 / 2 and the Out half begins at -1 / 2 + 1, so the curve has no
            // jump at t = 0.5.
            return t < 0.5f ? ElasticInTerm(e, 2.0f * t) / 2.0f
                            : ElasticOutTerm(e, 2.0f * t - 1.0f) / 2.0f + 1.0f;
        }
        case Ease::InBack:
            // Dips below 0 first: with the default overshoot, t = 0.25 gives about 0.042 - 0.106 =
            // -0.064.
            return (overshoot + 1.0f) * t * t * t - overshoot * t * t;
        case Ease::OutBack: {
            float u = t - 1.0f;
            return 1.0f + (overshoot + 1.0f) * u * u * u + overshoot * u * u;
        }
        case Ease::InOutBack: {
            float s = overshoot * 1.525f;
            if (t < 0.5f) {
                float u = 2.0f * t;
                return u * u * ((s + 1.0f) * u - s) / 2.0f;
            }
            float u = 2.0f * t - 2.0f;
            return (u * u * ((s + 1.0f) * u + s) + 2.0f) / 2.0f;
        }
        case Ease::InBounce:
            return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f
                            : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached for a value outside the enumerators, such as a cast integer; it acts as Linear.
    return t;
}

}  // namespace kestrel
