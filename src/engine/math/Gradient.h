#pragma once
// A colour over time in [0, 1]: the colour (rgb) and the opacity (alpha) come from two separate key
// lists. Blend interpolates linearly between neighbouring keys; Fixed takes the first key at or
// after the time. Before the first key and after the last the end key holds. The default gradient
// is opaque white (white at 0 and 1, alpha 1 at 0 and 1).

#include "engine/math/Math.h"

#include <vector>

namespace kestrel {

struct GradientColorKey {
    Color color;  // its alpha is not used
    float time = 0;
    bool operator==(const GradientColorKey&) const = default;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
    bool operator==(const GradientAlphaKey&) const = default;
};

enum class GradientMode { Blend = 0, Fixed = 1 };

class Gradient {
public:
    static constexpr int kMaxKeys = 8;

    Gradient();
    /// At most kMaxKeys of each; key times must be finite and are clamped to [0, 1]; keys are
    /// sorted by time. An empty list stands for white / opaque. Throws std::invalid_argument
    /// (and keeps the old keys) otherwise.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    Color Evaluate(float time) const;
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }
    GradientMode mode = GradientMode::Blend;

    bool operator==(const Gradient&) const = default;

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace kestrel
