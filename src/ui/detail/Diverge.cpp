/*
 * Builds the short-lived copy behind the click effect: clone the target, strip its button
 * components, put it in place, then start the fade, the growth and the timed destruction together,
 * all with the same life.
 */
#include "ui/detail/Diverge.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/tween/TransformTweens.h"
#include "ui/BriskButton.h"
#include "ui/BriskTools.h"
#include "ui/ExtensionMethod.h"
#include "ui/UIButtonScale.h"

namespace ardenvale::detail {

using Brisk::UI::BriskTools;

std::shared_ptr<kestrel::GameObject> MakeDivergeCopy(kestrel::Transform* target, kestrel::Vector3 diverge,
                                                     float life, std::function<void()> onScaleComplete) {
    if (kestrel::IsNull(target) || !target->gameObject()) return nullptr;
    kestrel::Transform* parent = target->parent();
    std::shared_ptr<kestrel::GameObject> copy;
    try {
        copy =
            BriskTools::AddChild(parent ? parent->gameObject()->ref() : nullptr, target->gameObject()->ref());
    } catch (const std::exception& e) {
        kestrel::Debug::LogException(e);
        return nullptr;
    }
    // During play these components are only gone at the end of the frame. Until then, turning off
    // raycast blocking below keeps pointer hits away from them.
    for (auto& b : copy->GetComponents<Brisk::UI::BriskButton>())
        BriskTools::Destroy(b);
    for (auto& b : copy->GetComponents<Brisk::UI::UIButtonScale>())
        BriskTools::Destroy(b);
    // Under a parent, AddChild has reset the copy to zero position and unit scale. The position is
    // restored here; the scale is not, so the growth starts from one even if the target is still
    // shrunk.
    copy->transform()->SetLocalPosition(target->localPosition());

    auto group = ExtensionMethod::GetCanvasGroup(copy);
    group->SetBlocksRaycasts(false);
    ExtensionMethod::DOAlpha(copy, 0.0f, life);
    auto scale = kestrel::DOScale(copy->transform(), diverge, life);
    if (onScaleComplete) scale.OnComplete(std::move(onScaleComplete));
    kestrel::Object::Destroy(copy, life);
    return copy;
}

}  // namespace ardenvale::detail
