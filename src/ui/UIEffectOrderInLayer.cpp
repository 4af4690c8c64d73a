/*
 * Keeps the renderers found under the object in Awake one sorting order above the canvas on the
 * topmost ancestor, by reading that canvas's order in every LateUpdate.
 */
#include "ui/UIEffectOrderInLayer.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace ardenvale {

void UIEffectOrderInLayer::Awake() {
    _mPanel = transform()->root()->gameObject()->GetComponent<kestrel::Canvas>();
    _renders = gameObject()->GetComponentsInChildren<kestrel::Renderer>();
    if (auto* p = panel()) SetSortingOrder(p->sortingOrder());
}

kestrel::Canvas* UIEffectOrderInLayer::panel() const {
    auto p = _mPanel.lock();
    return p && !p->IsDestroyed() ? p.get() : nullptr;
}

void UIEffectOrderInLayer::LateUpdate() {
    if (auto* p = panel()) SetSortingOrder(p->sortingOrder() + 1);
}

void UIEffectOrderInLayer::SetSortingOrder(int order) {
    // This runs each frame, so renderers are written just when the order differs from the last one
    // applied.
    if (order == _sortingOrder) return;
    for (auto& r : _renders)
        if (r && !r->IsDestroyed()) r->sortingOrder = order;
    _sortingOrder = order;
}

}  // namespace ardenvale
