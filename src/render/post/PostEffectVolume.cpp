/*
 * Swaps the bloom values of the main camera's PostEffect when that camera crosses the faces of a
 * box. Start fixes the box and records the values to return to; LateUpdate compares the camera's
 * position with the inside flag and writes only in the frame of a crossing. Between crossings,
 * values written by other code therefore stand. Serialize refuses out-of-range settings as they
 * are read.
 */
#include "render/post/PostEffectVolume.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/render/Camera.h"
#include "render/post/PostEffect.h"

namespace ardenvale {

namespace {

std::shared_ptr<PostEffect> MainPostEffect() {
    auto* cam = kestrel::Camera::main();
    if (kestrel::IsNull(cam)) return nullptr;
    return cam->gameObject()->GetComponent<PostEffect>();
}

void CheckRange(const char* name, float v, float lo, float hi) {
    // The test is negated so that NaN, for which both comparisons are false, is refused as well.
    if (!(v >= lo && v <= hi))
        throw std::invalid_argument(std::string("PostEffectVolume.") + name + ": " + std::to_string(v) +
                                    " is outside " + std::to_string(lo) + " .. " + std::to_string(hi));
}

}  // namespace

void PostEffectVolume::Start() {
    // Bounds takes the full size, hence the doubling: extends.x = 10 at position 5 covers x from
    // -5 to 15.
    bounds = kestrel::Bounds(transform()->position(), extends * 2.0f);
    auto pe = MainPostEffect();
    if (pe && pe->BloomEnabled()) {
        bloomIntensityBackup = pe->_bloomIntensity;
        bloomThreshholdBackup = pe->_bloomThreshhold;
        bloomSoftKneeBackup = pe->_bloomSoftKnee;
        bloomDiffusionBackup = pe->_bloomDiffusion;
    }
}

void PostEffectVolume::LateUpdate() {
    auto* cam = kestrel::Camera::main();
    if (kestrel::IsNull(cam)) return;
    auto pe = cam->gameObject()->GetComponent<PostEffect>();
    if (!pe) return;
    bool in = bounds.Contains(cam->transform()->position());
    // The flag turns a position test into an entering or leaving event; without it the four values
    // would be rewritten every frame.
    if (in && !inside) {
        if (pe->BloomEnabled()) {
            pe->_bloomIntensity = bloomIntensity;
            pe->_bloomThreshhold = bloomThreshhold;
            pe->_bloomSoftKnee = bloomSoftKnee;
            pe->_bloomDiffusion = bloomDiffusion;
        }
        inside = true;
    } else if (!in && inside) {
        if (pe->BloomEnabled()) {
            pe->_bloomIntensity = bloomIntensityBackup;
            pe->_bloomThreshhold = bloomThreshholdBackup;
            pe->_bloomSoftKnee = bloomSoftKneeBackup;
            pe->_bloomDiffusion = bloomDiffusionBackup;
        }
        inside = false;
    }
}

void PostEffectVolume::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("extends", extends);
    s.Field("bloomIntensity", bloomIntensity);
    s.Field("bloomThreshhold", bloomThreshhold);
    s.Field("bloomSoftKnee", bloomSoftKnee);
    s.Field("bloomDiffusion", bloomDiffusion);
    // The checks concern loaded data only; saving returns here.
    if (!s.reading()) return;
    for (float e : {extends.x, extends.y, extends.z})
        if (!(e >= 0 && std::isfinite(e)))
            throw std::invalid_argument(
                "PostEffectVolume.extends: a half-size must be finite and not negative");
    CheckRange("bloomIntensity", bloomIntensity, 0, 100);
    CheckRange("bloomThreshhold", bloomThreshhold, 0, 8);
    CheckRange("bloomSoftKnee", bloomSoftKnee, 0, 1);
    CheckRange("bloomDiffusion", bloomDiffusion, 1, 10);
}

}  // namespace ardenvale
