#pragma once
// Keeps the renderers under an object (a particle effect in a UI panel) drawn just above the panel
// they are in: the panel is the canvas on the root object of the hierarchy; after every frame's
// updates the renderers get the panel's sorting order + 1. Renderers are only touched when that
// order changes. The renderers are the active ones under the object when it is created. The panel
// and renderers are not owned; without a panel on the root nothing is changed. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"

namespace ardenvale {

class UIEffectOrderInLayer : public kestrel::Behaviour {
public:
    /// Sets `order` on every collected renderer when it differs from the last order set.
    void SetSortingOrder(int order);
    int sortingOrder() const { return _sortingOrder; }
    kestrel::Canvas* panel() const;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    std::weak_ptr<kestrel::Canvas> _mPanel;
    std::vector<std::shared_ptr<kestrel::Renderer>> _renders;
    int _sortingOrder = 0;
};

}  // namespace ardenvale
