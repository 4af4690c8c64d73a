#pragma once
// Fading a canvas group (the alpha of a whole UI subtree). The group is the tween's target.
// Thread: main only. See Tween.h for timing and callbacks.

#include "engine/tween/Tween.h"

namespace kestrel {

class CanvasGroup;

/// Tweens the group's alpha to `endValue` (clamped to [0, 1] by the group). A null group throws
/// std::invalid_argument; a destroyed one gives a handle that is already ended.
Tween DOFade(CanvasGroup* group, float endValue, float duration);

}  // namespace kestrel
