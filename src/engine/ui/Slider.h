#pragma once
// A value between minValue and maxValue, set by pressing and dragging along the slider's area or
// by moving with navigation. The fill rectangle stretches from the start to the value and the
// handle rectangle sits at the value (both by their anchors in their parents). Pressing on the
// handle keeps the grab offset, so the handle does not jump. Thread: main.

#include <memory>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace kestrel {

class RectTransform;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float minValue() const { return minValue_; }
    void SetMinValue(float v);
    float maxValue() const { return maxValue_; }
    void SetMaxValue(float v);
    /// Values are rounded to whole numbers.
    bool wholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool on);
    /// Clamped to the range (and rounded with wholeNumbers); raises onValueChanged when it changed.
    float value() const;
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    /// The value as a fraction of the range (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float v);
    Direction direction() const { return direction_; }
    void SetDirection(Direction d);

    std::shared_ptr<RectTransform> fillRect() const { return fillRect_; }
    void SetFillRect(std::shared_ptr<RectTransform> r);
    std::shared_ptr<RectTransform> handleRect() const { return handleRect_; }
    void SetHandleRect(std::shared_ptr<RectTransform> r);

    UIEvent<float> onValueChanged;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnMove(AxisEventData& eventData) override;

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnObjectDestroy() override;
    void OnRectTransformDimensionsChange() override;

private:
    int axis() const {
        return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
    }
    bool reverseValue() const {
        return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom;
    }
    float stepSize() const { return wholeNumbers_ ? 1.0f : (maxValue_ - minValue_) * 0.1f; }
    float ClampValue(float v) const;
    void Set(float v, bool notify);
    void UpdateVisuals();
    /// The rectangle presses and drags are measured in: the handle's parent, else the fill's.
    RectTransform* clickRect() const;
    void UpdateDrag(const PointerEventData& eventData);
    bool MayDrag(const PointerEventData& eventData) const;

    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
    Direction direction_ = Direction::LeftToRight;
    std::shared_ptr<RectTransform> fillRect_;
    std::shared_ptr<RectTransform> handleRect_;
    Vector2 offset_;
};

}  // namespace kestrel
