#pragma once
// Clips the graphics below it (and on its own object) to its rectangle: raycasts outside the
// rectangle do not hit them, and each maskable graphic below gets the rectangle as its clip
// rectangle (nested masks intersect), so the renderer drops what lies outside and skips graphics
// entirely outside. Thread: main.

#include "engine/math/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class RectMask2D : public UIBehaviour, public ICanvasRaycastFilter {
public:
    /// Insets of the clip rectangle from the object's rectangle: left, bottom, right, top.
    Vector4 padding() const { return padding_; }
    void SetPadding(Vector4 p);

    /// The clip rectangle in world (for screen-space canvases: screen) space, axis aligned.
    Rect canvasRect() const;
    /// True when disabled or when the point lies inside the padded rectangle.
    bool IsRaycastLocationValid(Vector2 screenPoint) const override;

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void MarkChildren();
    Vector4 padding_;
};

}  // namespace kestrel
