#pragma once
// Finds the graphics of a canvas under a screen point. Put it on the object of a canvas; it
// answers for the graphics of that canvas and of the canvases nested in it that have no raycaster
// of their own. Thread: main.

#include <vector>

#include "engine/ui/EventData.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class Canvas;

class GraphicRaycaster : public UIBehaviour {
public:
    /// Graphics hit are skipped when this is on and they face away (rotated more than 90 degrees
    /// around x or y).
    bool ignoreReversedGraphics() const { return ignoreReversedGraphics_; }
    void SetIgnoreReversedGraphics(bool on) { ignoreReversedGraphics_ = on; }

    /// Appends the hits at eventData.position: active graphics with raycastTarget on, not culled,
    /// whose rectangle contains the point and whose Graphic::Raycast accepts it. Appended top-most
    /// first (sortingOrder, then depth). The caller sorts across raycasters.
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results);

    /// The canvas on this object (null when none).
    Canvas* canvas() const;
    /// Sorting order of this raycaster's canvas.
    int sortOrderPriority() const;
    /// Position of this raycaster's root canvas among the canvases (later is on top at equal order).
    int renderOrderPriority() const;

    void Serialize(Serializer& s) override;

private:
    bool ignoreReversedGraphics_ = true;
};

}  // namespace kestrel
