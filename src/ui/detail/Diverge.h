#pragma once
// The diverge effect shared by BriskButton and UIButtonScale: a copy of the tween target that
// fades out while it grows, then goes.

#include <functional>
#include <memory>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace ardenvale::detail {

/// Copies the target's object under the target's parent, removes the button components from the
/// copy, places it at the target's local position and fades it to alpha 0 while scaling it to
/// `diverge`, both over `life` seconds; the copy is destroyed `life` seconds from now.
/// `onScaleComplete` runs when the scale tween completes (before the copy is destroyed). The copy
/// does not take pointer hits, so clicks during the effect reach the button underneath.
/// Returns the copy (null when the target is missing, or when copying failed: then the failure is
/// logged, so that a click still goes on to its events).
std::shared_ptr<kestrel::GameObject> MakeDivergeCopy(kestrel::Transform* target, kestrel::Vector3 diverge,
                                                     float life, std::function<void()> onScaleComplete);

}  // namespace ardenvale::detail
