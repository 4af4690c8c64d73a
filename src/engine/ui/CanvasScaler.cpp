/*
 * Turns a screen or camera area in pixels into one scale factor, by the rule that uiScaleMode
 * selects. Settings that a rule cannot use leave the factor at 1, and a final check turns any
 * unusable result into 1, so callers can divide by it. Enabling a scaler lays the canvases out at
 * once.
 */
#include "engine/ui/CanvasScaler.h"

#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/Serializer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

float CanvasScaler::ComputeScaleFactor() const {
    return ComputeScaleFactor({static_cast<float>(Screen::width), static_cast<float>(Screen::height)});
}

float CanvasScaler::ComputeScaleFactor(Vector2 screenSize) const {
    float f = 1.0f;
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize:
            f = scaleFactor;
            break;
        case ScaleMode::ScaleWithScreenSize: {
            if (referenceResolution.x <= 0 || referenceResolution.y <= 0) break;
            float sx = screenSize.x / referenceResolution.x;
            float sy = screenSize.y / referenceResolution.y;
            switch (screenMatchMode) {
                case ScreenMatchMode::MatchWidthOrHeight: {
                    // Blending logarithms makes doubling and halving cancel out: 1600x300 against
                    // 800x600 gives ratios 2 and 0.5, logs 1 and -1, so a match of 0.5 yields 2^0
                    // = 1, where a linear blend would give 1.25.
                    float lw = std::log2(sx), lh = std::log2(sy);
                    f = std::exp2(Mathf::LerpUnclamped(lw, lh, Mathf::Clamp01(matchWidthOrHeight)));
                    break;
                }
                case ScreenMatchMode::Expand:
                    // The smaller ratio keeps the canvas at least as large as the reference on
                    // both axes: 1600x600 against 800x600 gives 1 here and a 1600x600 canvas,
                    // while Shrink gives 2 and an 800x300 canvas.
                    f = std::min(sx, sy);
                    break;
                case ScreenMatchMode::Shrink:
                    f = std::max(sx, sy);
                    break;
            }
            break;
        }
        case ScaleMode::ConstantPhysicalSize: {
            float dpi = Screen::dpi > 0 ? Screen::dpi : fallbackScreenDPI;
            if (defaultSpriteDPI > 0) f = dpi / defaultSpriteDPI;
            break;
        }
    }
    // A screen width of 0 under Expand gives 0, for example, which becomes 1 here.
    return (f > 0.0f && std::isfinite(f)) ? f : 1.0f;
}

void CanvasScaler::OnEnable() {
    if (auto c = GetComponent<Canvas>()) Canvas::ForceUpdateCanvases();
}

void CanvasScaler::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("uiScaleMode", uiScaleMode);
    s.Field("scaleFactor", scaleFactor);
    s.Field("referenceResolution", referenceResolution);
    s.Field("screenMatchMode", screenMatchMode);
    s.Field("matchWidthOrHeight", matchWidthOrHeight);
    s.Field("defaultSpriteDPI", defaultSpriteDPI);
    s.Field("fallbackScreenDPI", fallbackScreenDPI);
    s.Field("referencePixelsPerUnit", referencePixelsPerUnit);
    // matchWidthOrHeight needs no check because it is clamped where it is used.
    if (ReadingValues(s)) {
        detail::CheckEnum("CanvasScaler.uiScaleMode", uiScaleMode, ScaleMode::ConstantPixelSize,
                          ScaleMode::ConstantPhysicalSize);
        detail::CheckEnum("CanvasScaler.screenMatchMode", screenMatchMode,
                          ScreenMatchMode::MatchWidthOrHeight, ScreenMatchMode::Shrink);
        detail::CheckPositive("CanvasScaler.scaleFactor", scaleFactor);
        detail::CheckPositive("CanvasScaler.referenceResolution.x", referenceResolution.x);
        detail::CheckPositive("CanvasScaler.referenceResolution.y", referenceResolution.y);
    }
}

}  // namespace kestrel
