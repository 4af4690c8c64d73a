#pragma once
// The transform of UI objects: a rectangle placed in the parent's rectangle by anchors.
//
// Each edge of the rectangle hangs from an anchor given as a fraction of the parent rectangle
// (anchorMin for the lower-left, anchorMax for the upper-right); sizeDelta is how much larger the
// rectangle is than the anchor span, anchoredPosition is how far the pivot lies from the point the
// anchors put it at. The rectangle is recomputed whenever the parent rectangle changes: the anchored
// values stay and the local position follows. Setting the local position (or re-parenting) does
// the opposite: anchoredPosition is taken from the new local position. A parent without a
// rectangle counts as an empty rectangle at its origin. A root canvas in a screen-space mode sets
// its own rectangle to the screen (see Canvas).
//
// Thread: main.

#include <array>

#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace kestrel {

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    RectTransform() = default;

    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 v);
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 v);
    /// Both anchors at once (one recomputation).
    void SetAnchors(Vector2 min, Vector2 max);
    /// Normalized point of the rectangle around which it is placed, rotated and scaled.
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 v);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v);
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 v);
    /// anchoredPosition with the local z.
    Vector3 anchoredPosition3D() const;
    void SetAnchoredPosition3D(Vector3 v);
    /// Lower-left corner relative to the lower-left anchor.
    Vector2 offsetMin() const;
    void SetOffsetMin(Vector2 v);
    /// Upper-right corner relative to the upper-right anchor.
    Vector2 offsetMax() const;
    void SetOffsetMax(Vector2 v);

    /// The rectangle in local space (the pivot at the origin).
    Rect rect() const;
    /// The parent's rectangle in the parent's local space (empty at the origin without one).
    Rect parentRect() const;
    /// Corners in local space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> GetLocalCorners() const;
    /// The same corners in world space (for a screen-space canvas: screen pixels).
    std::array<Vector3, 4> GetWorldCorners() const;

    /// Sets the size along one axis, keeping the anchors (sizeDelta absorbs the anchor span).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    /// Pins the rectangle to one parent edge at `inset` from it with `size`; the anchors of that
    /// axis move to the edge.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    /// Whether a screen point lies in this rectangle (for screen-space canvases the world plane is
    /// the screen). Points on the lower and left edges are inside, on the upper and right outside.
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    /// Converts a screen point to a point in this rectangle's local space. False when the rectangle
    /// is edge-on (its plane cannot be hit).
    bool ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& localPoint) const;

    /// Recomputes the local position from the anchored values and passes the change on to the
    /// children (called by the engine when something above changed).
    void ForceUpdateRectTransforms();

    void Serialize(Serializer& s) override;

protected:
    void OnTransformChanged() override;
    void OnObjectDestroy() override;

private:
    friend class Canvas;
    /// Where the pivot sits in the parent's space when anchoredPosition is zero.
    Vector2 AnchorReference() const;
    /// Moves the local position to match the anchored values; notifies when the rectangle changed.
    void Apply();
    void NotifyDimensionsChanged();

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    Vector2 anchoredPosition_;
    bool applying_ = false;
    bool destroying_ = false;
    Rect lastRect_{-50, -50, 100, 100};
};

}  // namespace kestrel
