/*
 * Holds the script-facing quality level and the 3D-view flag, passing level writes on to
 * GraphicsDetails and flag writes to the post-effect listeners.
 */
#include "render/quality/GraphicsSetup.h"

#include <algorithm>

#include "render/quality/GraphicsDetails.h"
#include "render/quality/PostEffectsQuality.h"

namespace ardenvale {

int GraphicsSetup::QualityLevel() {
    return _qualityLevel;
}

void GraphicsSetup::SetQualityLevel(int level) {
    // Widen before subtracting so that INT_MIN clamps instead of overflowing.
    const long long stored =
        std::clamp<long long>(static_cast<long long>(level) - 1, 0, kMaxQualityLevelCount - 1);
    _qualityLevel = static_cast<int>(stored);
    GraphicsDetails::SetQualityLevel(static_cast<GraphicsDetails::Quality>(_qualityLevel));
}

bool GraphicsSetup::View3D() {
    return _view3D;
}

void GraphicsSetup::SetView3D(bool on) {
    // Stored first, because listeners read the flag back while being notified.
    _view3D = on;
    PostEffectsQuality::NotifyListeners();
}

void GraphicsSetup::ResetForTests() {
    // Writes the fields directly, so nothing downstream is told.
    _qualityLevel = 2;
    _view3D = true;
}

}  // namespace ardenvale
