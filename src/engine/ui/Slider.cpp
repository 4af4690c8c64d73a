/*
 * Keeps one number inside a range and mirrors it into the anchors of a fill and a handle
 * rectangle. Pointer presses, drags and navigation moves are turned into a candidate value, which
 * goes through Set: it clamps, stores, redraws and then raises the event. The visuals are derived
 * from the value and never read back, so code that changes the range, direction or rectangles has
 * to call UpdateVisuals itself. Loading writes the fields directly, and OnEnable then brings the
 * stored value into range.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

// Narrowing the range can move the value, and that raises onValueChanged. The extra UpdateVisuals
// is needed because Set returns early when the value stays the same, although its fraction may
// differ: 5 in 0..10 sits at 0.5, but after the minimum becomes 4 it sits at 1/6.
void Slider::SetMinValue(float v) {
    detail::CheckFinite("Slider.minValue", v);
    minValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
    detail::CheckFinite("Slider.maxValue", v);
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}

// Switching rounding on can change the stored value and notify, for example 2.6 becomes 3.
// Switching it off does not bring the fraction back.
void Slider::SetWholeNumbers(bool on) {
    wholeNumbers_ = on;
    Set(value_, true);
    UpdateVisuals();
}

// The bounds may be given in either order: with minValue 10 and maxValue 0, an input of 12 gives
// 10.
float Slider::ClampValue(float v) const {
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    float c = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers_) c = std::round(c);
    return c;
}

// Clamps again on reading because Serialize stores the loaded number as it is, so value_ can be
// out of range until OnEnable or Set replaces it.
float Slider::value() const {
    return ClampValue(value_);
}

// NaN and infinity are dropped silently. Visuals and value_ are up to date before listeners run,
// so a listener that sets the same value again stops at the equality test instead of recursing.
void Slider::Set(float v, bool notify) {
    if (!std::isfinite(v)) return;
    float clamped = ClampValue(v);
    if (value_ == clamped) return;
    value_ = clamped;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

// The test for equal bounds avoids dividing by an empty range. Since value() is used, whole-number
// rounding shows in the fraction too.
float Slider::normalizedValue() const {
    if (Mathf::Approximately(minValue_, maxValue_)) return 0.0f;
    return Mathf::InverseLerp(minValue_, maxValue_, value());
}

// The result passes through Set, so rounding applies: 0.33 in 0..5 gives 1.65, stored as 2 with
// whole numbers.
void Slider::SetNormalizedValue(float v) {
    SetValue(Mathf::Lerp(minValue_, maxValue_, v));
}

void Slider::SetDirection(Direction d) {
    detail::CheckEnum("Slider.direction", d, Direction::LeftToRight, Direction::TopToBottom);
    direction_ = d;
    UpdateVisuals();
}

void Slider::SetFillRect(std::shared_ptr<RectTransform> r) {
    fillRect_ = std::move(r);
    UpdateVisuals();
}

void Slider::SetHandleRect(std::shared_ptr<RectTransform> r) {
    handleRect_ = std::move(r);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    int a = axis();
    if (fillRect_ && !fillRect_->IsDestroyed()) {
        Vector2 mn = fillRect_->anchorMin(), mx = fillRect_->anchorMax();
        if (reverseValue()) {
            mn[a] = 1.0f - n;
            mx[a] = 1.0f;
        } else {
            mn[a] = 0.0f;
            mx[a] = n;
        }
        fillRect_->SetAnchors(mn, mx);
    }
    if (handleRect_ && !handleRect_->IsDestroyed()) {
        Vector2 mn = handleRect_->anchorMin(), mx = handleRect_->anchorMax();
        mn[a] = mx[a] = reverseValue() ? 1.0f - n : n;
        handleRect_->SetAnchors(mn, mx);
    }
}

RectTransform* Slider::clickRect() const {
    if (handleRect_ && !handleRect_->IsDestroyed())
        if (auto* p = dynamic_cast<RectTransform*>(handleRect_->parent())) return p;
    if (fillRect_ && !fillRect_->IsDestroyed())
        if (auto* p = dynamic_cast<RectTransform*>(fillRect_->parent())) return p;
    return nullptr;
}

// Shared gate for press and drag, so a slider that is disabled in the middle of a drag stops
// following the pointer.
bool Slider::MayDrag(const PointerEventData& eventData) const {
    return IsActive() && IsInteractable() && eventData.button == InputButton::Left;
}

// Measures the pointer from the area's lower corner, less the grab offset, as a fraction of its
// size. In an area 200 wide, a pointer 50 from the left gives 0.25, which is 2.5 in the range
// 0..10, or 7.5 when reversed. Positions past the ends stick to the ends.
void Slider::UpdateDrag(const PointerEventData& eventData) {
    RectTransform* area = clickRect();
    if (!area) return;
    Rect r = area->rect();
    float size = r.size()[axis()];
    // An area without extent would make the division below meaningless, so the value is left
    // alone.
    if (size <= 0) return;
    Vector2 local;
    if (!area->ScreenPointToLocalPoint(eventData.position, local)) return;
    local = local - Vector2(r.x, r.y) - offset_;
    float t = Mathf::Clamp01(local[axis()] / size);
    SetNormalizedValue(reverseValue() ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    Selectable::OnPointerDown(eventData);
    // Reset on each accepted press; otherwise the offset of an earlier handle grab would shift
    // this one.
    offset_ = Vector2::zero();
    if (handleRect_ && !handleRect_->IsDestroyed() && handleRect_->ContainsScreenPoint(eventData.position)) {
        // Grabbing the handle: remember where, so the value does not jump to the pointer.
        Vector2 local;
        if (handleRect_->ScreenPointToLocalPoint(eventData.position, local))
            offset_ = local - handleRect_->rect().center();
    } else {
        // A press outside the handle moves the value at once, while a press on the handle changes
        // nothing until OnDrag.
        UpdateDrag(eventData);
    }
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (!MayDrag(eventData)) return;
    UpdateDrag(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

// A move along the slider's axis changes the value only if no selectable lies that way; otherwise,
// and for moves across the axis, the base class handles it.
void Slider::OnMove(AxisEventData& eventData) {
    if (!IsActive() || !IsInteractable()) {
        Selectable::OnMove(eventData);
        return;
    }
    bool horizontal = axis() == 0;
    // Keeps the handle moving the way that was pressed: with RightToLeft, Right lowers the value,
    // since lower values lie to the right.
    float sign = reverseValue() ? -1.0f : 1.0f;
    switch (eventData.moveDir) {
        case MoveDirection::Left:
            if (horizontal && FindSelectableOnLeft() == nullptr) {
                SetValue(value() - sign * stepSize());
                return;
            }
            break;
        case MoveDirection::Right:
            if (horizontal && FindSelectableOnRight() == nullptr) {
                SetValue(value() + sign * stepSize());
                return;
            }
            break;
        case MoveDirection::Up:
            if (!horizontal && FindSelectableOnUp() == nullptr) {
                SetValue(value() + sign * stepSize());
                return;
            }
            break;
        case MoveDirection::Down:
            if (!horizontal && FindSelectableOnDown() == nullptr) {
                SetValue(value() - sign * stepSize());
                return;
            }
            break;
        case MoveDirection::None:
            break;
    }
    Selectable::OnMove(eventData);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Brings a loaded value into range without raising onValueChanged.
    value_ = ClampValue(value_);
    UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange() {
    UpdateVisuals();
}

void Slider::OnObjectDestroy() {
    onValueChanged.RemoveAllListeners();
    Selectable::OnObjectDestroy();
}

void Slider::Serialize(Serializer& s) {
    Selectable::Serialize(s);
    s.Ref("fillRect", fillRect_, "RectTransform");
    s.Ref("handleRect", handleRect_, "RectTransform");
    s.Field("direction", direction_);
    s.Field("minValue", minValue_);
    s.Field("maxValue", maxValue_);
    s.Field("wholeNumbers", wholeNumbers_);
    // Stored unclamped while reading; only finiteness is checked below.
    s.Field("value", value_);
    if (ReadingValues(s)) {
        detail::CheckEnum("Slider.direction", direction_, Direction::LeftToRight, Direction::TopToBottom);
        detail::CheckFinite("Slider.minValue", minValue_);
        detail::CheckFinite("Slider.maxValue", maxValue_);
        detail::CheckFinite("Slider.value", value_);
    }
}

}  // namespace kestrel
