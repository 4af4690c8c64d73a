#pragma once
// Scrolls a content rectangle inside a viewport: dragging moves the content with the pointer and
// scroll wheel steps move it by scrollSensitivity. Movement is Unrestricted, Clamped (the content
// never leaves the viewport's edges) or Elastic (it may be pulled beyond and springs back over
// `elasticity` seconds). After a drag the content keeps moving with its velocity when inertia is
// on, slowing by decelerationRate per second. Content smaller than the viewport stays aligned by
// its pivot. Thread: main.

#include <memory>

#include "engine/math/Math.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

class RectTransform;

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    std::shared_ptr<RectTransform> content;
    /// The visible area; null means the scroll rect's own rectangle.
    std::shared_ptr<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.0f;

    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    /// 0 at the left/bottom end, 1 at the right/top end (content larger than the viewport).
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
    /// Stops the inertia movement.
    void StopMovement() { velocity_ = Vector2::zero(); }

    /// Raised with normalizedPosition whenever the content moved.
    UIEvent<Vector2> onValueChanged;

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

    void Serialize(Serializer& s) override;

protected:
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnObjectDestroy() override;

private:
    struct Box {
        Vector2 min, max;
        Vector2 size() const { return max - min; }
        Vector2 center() const { return (min + max) * 0.5f; }
    };
    RectTransform* viewRect() const;
    void ComputeBounds(Box& view, Box& content) const;
    void UpdateBounds() { ComputeBounds(viewBounds_, contentBounds_); }
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    void SetNormalizedPosition(float value, int axis);
    void NotifyIfMoved();
    static float RubberDelta(float overStretching, float viewSize);

    Vector2 velocity_;
    bool dragging_ = false;
    Vector2 pointerStartLocalCursor_;
    Vector2 contentStartPosition_;
    Vector2 prevPosition_;
    bool hasPrev_ = false;
    Box viewBounds_, contentBounds_;
    Box prevViewBounds_, prevContentBounds_;
};

}  // namespace kestrel
