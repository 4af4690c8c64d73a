/*
 * Fades a canvas group by wrapping its alpha in a getter and a setter that hold the group weakly.
 */
#include "engine/tween/CanvasGroupTween.h"

#include <stdexcept>

#include "engine/ui/CanvasGroup.h"

namespace kestrel {

Tween DOFade(CanvasGroup* group, float endValue, float duration) {
    if (!group) throw std::invalid_argument("DOFade: the canvas group is null");
    auto target = std::static_pointer_cast<CanvasGroup>(group->shared_from_this());
    auto value = detail::TargetValue(
        std::weak_ptr<CanvasGroup>(target), [](CanvasGroup& g) { return g.alpha(); },
        [](CanvasGroup& g, float a) { g.SetAlpha(a); }, endValue);
    Tween tween = Tweens::Start(std::move(value), duration, target);
    // A destroyed group's tween is killed before any frame advances it, without jumping to the end
    // value.
    if (target->IsDestroyed()) tween.Kill();
    return tween;
}

}  // namespace kestrel
