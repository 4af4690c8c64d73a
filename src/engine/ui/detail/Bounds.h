#pragma once
// The axis-aligned rectangle around the corners of a UI rectangle once they are transformed (in x
// and y; z is left out). Internal to engine/ui.

#include <algorithm>
#include <array>

#include "engine/math/Math.h"

namespace kestrel::detail {

inline Rect BoundsOf(const std::array<Vector3, 4>& corners) {
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vector3& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace kestrel::detail
