/*
 * Starts a tween that reads and writes a canvas group's alpha through a weak pointer, so its two
 * callbacks do not keep the group alive.
 */
#include "engine/tween/CanvasGroupTween.h"

#include <stdexcept>

#include "engine/ui/CanvasGroup.h"

namespace kestrel {

Tween DOFade(CanvasGroup* group, float endValue, float duration) {
    if (!group) throw std::invalid_argument("DOFade: the canvas group is null");
    auto target = std::static_pointer_cast<CanvasGroup>(group->shared_from_this());
    std::weak_ptr<CanvasGroup> weak = target;
    auto value = std::make_unique<detail::ValueTween<float>>(
        [weak] {
            auto g = weak.lock();
            return g ? g->alpha() : 0.0f;
        },
        [weak](float a) {
            if (auto g = weak.lock(); g && !g->IsDestroyed()) g->SetAlpha(a);
        },
        endValue);
    Tween tween = Tweens::Start(std::move(value), duration, target);
    // Killed at once, so the caller gets an ended handle and a destroyed group is not faded.
    if (target->IsDestroyed()) tween.Kill();
    return tween;
}

}  // namespace kestrel
