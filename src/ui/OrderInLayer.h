#pragma once
// Ties the sorting order of the renderers under an object (particle effects, models shown in a UI
// panel) to a panel's canvas: Above draws them just over the panel, Below just under it, Depth at
// the explicit order mIndex. The renderers are the active ones under the object when it is
// created; the layout is applied on the first frame and whenever layoutType is written. The panel
// and the renderers are not owned. Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"

namespace ardenvale {

class OrderInLayer : public kestrel::Behaviour {
public:
    enum class LayoutType { Depth = 0, Above = 1, Below = 2 };

    int mIndex = 0;
    std::shared_ptr<kestrel::Canvas> mPanel;

    LayoutType layoutType() const { return mLayoutType; }
    void SetLayoutType(LayoutType type);

    /// In play: applies the order mIndex + value. Outside play: only adds value to mIndex.
    void SetIndex(int value);
    /// The panel's order became `value`: Below applies value - 1, Above value + 1, Depth value.
    void OnPanelChange(int value);
    /// mIndex = value, and every collected renderer gets sorting order value.
    void UpdateSortingOrder(int value);

    const std::vector<std::shared_ptr<kestrel::Renderer>>& renders() const { return _renders; }

    void Serialize(kestrel::Serializer& s) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void ApplyLayout();

    LayoutType mLayoutType = LayoutType::Depth;
    std::vector<std::shared_ptr<kestrel::Renderer>> _renders;
};

}  // namespace ardenvale
