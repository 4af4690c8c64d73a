/*
 * Checks and stores the two key lists of a gradient and samples them. SetKeys passes each list
 * through Prepare, which leaves it sorted with times in [0, 1]; Evaluate depends on that when it
 * samples colour and alpha separately through the same templates and joins the results.
 */
#include "engine/math/Gradient.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

// Interpolation position between keys[i-1] and keys[i] for t, as (i, fraction); i == 0 or
// i == size means before the first / after the last key.
template <typename Key>
std::pair<size_t, float> Locate(const std::vector<Key>& keys, float t) {
    size_t i = 0;
    // The strict comparison stops on a key whose time equals t. With keys at 0.2 and 0.6, t = 0.3
    // gives index 1 and fraction 0.25.
    while (i < keys.size() && keys[i].time < t)
        ++i;
    if (i == 0 || i == keys.size()) return {i, 0.0f};
    float span = keys[i].time - keys[i - 1].time;
    return {i, span > 0 ? (t - keys[i - 1].time) / span : 1.0f};
}

// Needs a non-empty list, since it reads front() or back(); Evaluate checks this before calling.
template <typename Key, typename Value, typename Get>
Value Sample(const std::vector<Key>& keys, float t, GradientMode mode, Get get) {
    auto [i, f] = Locate(keys, t);
    if (i == 0) return get(keys.front());
    if (i == keys.size()) return get(keys.back());
    if (mode == GradientMode::Fixed) return get(keys[i]);
    Value a = get(keys[i - 1]), b = get(keys[i]);
    return a + (b - a) * f;
}

template <typename Key>
void Prepare(std::vector<Key>& keys, const char* what) {
    if (keys.size() > static_cast<size_t>(Gradient::kMaxKeys))
        throw std::invalid_argument(std::string("Gradient: more than 8 ") + what + " keys");
    for (Key& k : keys) {
        if (!std::isfinite(k.time))
            throw std::invalid_argument(std::string("Gradient: ") + what + " key time is not finite");
        k.time = std::clamp(k.time, 0.0f, 1.0f);
    }
    // Stable, so keys sharing a time keep their given order. Blending arrives at the first of them
    // and leaves from the last, which makes a hard step.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

}  // namespace

Gradient::Gradient()
    : colorKeys_{{Color::white(), 0.0f}, {Color::white(), 1.0f}}, alphaKeys_{{1.0f, 0.0f}, {1.0f, 1.0f}} {}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    // Both lists are checked before either member is assigned, so a throw leaves the gradient
    // unchanged.
    Prepare(colorKeys, "colour");
    Prepare(alphaKeys, "alpha");
    colorKeys_ = std::move(colorKeys);
    alphaKeys_ = std::move(alphaKeys);
}

Color Gradient::Evaluate(float time) const {
    float t = std::isnan(time) ? 0.0f : std::clamp(time, 0.0f, 1.0f);
    Color c = Color::white();
    if (!colorKeys_.empty()) {
        c = Sample<GradientColorKey, Color>(colorKeys_, t, mode,
                                            [](const GradientColorKey& k) { return k.color; });
    }
    // Replaces the alpha that came with the colour key; without alpha keys the result is opaque.
    c.a = 1.0f;
    if (!alphaKeys_.empty())
        c.a = Sample<GradientAlphaKey, float>(alphaKeys_, t, mode,
                                              [](const GradientAlphaKey& k) { return k.alpha; });
    return c;
}

}  // namespace kestrel
