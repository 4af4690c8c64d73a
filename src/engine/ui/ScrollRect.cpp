/*
 * Moves a content rectangle by rewriting its anchored position in answer to drags, wheel steps,
 * normalized positions and a per-frame step. The view and content boxes are measured in the view
 * rectangle's local space and cached in viewBounds_ and contentBounds_; CalculateOffset reads only
 * that cache, so callers run UpdateBounds first. OnBeginDrag records the starting points from
 * which OnDrag derives every later position. LateUpdate springs, glides or clamps the content
 * while no drag runs, samples a velocity while one does, and ends by comparing with the previous
 * frame to decide whether to raise onValueChanged.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

namespace {

// Critically damped spring towards `target` (the same curve as the engine's SmoothDamp elsewhere).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps omega finite when smoothTime is 0.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the step reached or crossed the target from either side. Output is set to the
    // target first, so the velocity becomes 0 and the spring cannot swing back.
    if ((target - current > 0.0f) == (output > target)) {
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0.0f;
    }
    return output;
}

bool Near(Vector2 a, Vector2 b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
}

}  // namespace

// Falls back to this object's own rectangle when the viewport is unset or destroyed. The pointer
// is borrowed, and callers still check it for null.
RectTransform* ScrollRect::viewRect() const {
    if (viewport && !viewport->IsDestroyed()) return viewport.get();
    return rectTransform();
}

// Both boxes are reset first, so without a view both stay empty, and without content only the view
// box is filled.
void ScrollRect::ComputeBounds(Box& view, Box& contentBox) const {
    view = {};
    contentBox = {};
    RectTransform* v = viewRect();
    if (!v) return;
    Rect vr = v->rect();
    view = {{vr.xMin(), vr.yMin()}, {vr.xMax(), vr.yMax()}};
    if (!content || content->IsDestroyed()) return;
    auto corners = content->GetWorldCorners();
    Matrix4x4 toView = v->worldToLocalMatrix();
    Vector2 mn(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    Vector2 mx(-mn.x, -mn.y);
    // The corners go from world space into the view's local space, so a scaled or rotated content
    // is represented by the axis-aligned box around it.
    for (auto& c : corners) {
        Vector3 p = toView.MultiplyPoint3x4(c);
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y)};
    }
    // Content smaller than the view behaves as if it were as large, aligned by its pivot.
    Vector2 size = mx - mn, center = (mn + mx) * 0.5f, pivot = content->pivot();
    // Pads a short axis to the view's size, keeping the pivot's place. View 100, content 60 and
    // pivot 0 give excess 40: the center moves by +20 and the box grows only at its far edge. With
    // pivot 1 only the near edge moves. CalculateOffset relies on the box never being smaller than
    // the view.
    for (int a = 0; a < 2; ++a) {
        float excess = view.size()[a] - size[a];
        if (excess > 0) {
            center[a] -= excess * (pivot[a] - 0.5f);
            size[a] = view.size()[a];
        }
    }
    contentBox = {center - size * 0.5f, center + size * 0.5f};
}

// Returns the correction that closes any gap between content and view edges after a move by delta.
// With view 0..100 and content 0..300, a delta.x of 20 puts the left edge at 20 and yields -20.
// Because the content box is at least view-sized, only one edge per axis can show a gap. An axis
// that is switched off yields 0.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    Vector2 mn = contentBounds_.min, mx = contentBounds_.max;
    if (horizontal) {
        mn.x += delta.x;
        mx.x += delta.x;
        if (mn.x > viewBounds_.min.x)
            offset.x = viewBounds_.min.x - mn.x;
        else if (mx.x < viewBounds_.max.x)
            offset.x = viewBounds_.max.x - mx.x;
    }
    if (vertical) {
        mn.y += delta.y;
        mx.y += delta.y;
        if (mx.y < viewBounds_.max.y)
            offset.y = viewBounds_.max.y - mx.y;
        else if (mn.y > viewBounds_.min.y)
            offset.y = viewBounds_.min.y - mn.y;
    }
    return offset;
}

// Turns an overshoot into a damped one that keeps its sign and stays below viewSize. For a view of
// 100, an overshoot of 100 becomes about 35.5 and one of 1000 about 84.6.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// Holds a switched-off axis at its current value, and refreshes the cached boxes after a real move
// so later offset and change checks see the new place.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    if (!content || content->IsDestroyed()) return;
    Vector2 current = content->anchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (!(position == current)) {
        content->SetAnchoredPosition(position);
        UpdateBounds();
    }
}

// Measures afresh instead of using the cached boxes, so the result is current between frames too.
// With view 0..100 and content -50..250, 200 is hidden and the result is 50 / 200 = 0.25.
Vector2 ScrollRect::normalizedPosition() const {
    Box view, box;
    ComputeBounds(view, box);
    Vector2 out;
    for (int a = 0; a < 2; ++a) {
        float hidden = box.size()[a] - view.size()[a];
        // With nothing hidden the division has no meaning, so the result is just 0 or 1 by which
        // side the content lies on.
        if (hidden <= 0 || Mathf::Approximately(box.size()[a], view.size()[a]))
            out[a] = view.min[a] > box.min[a] ? 1.0f : 0.0f;
        else
            out[a] = (view.min[a] - box.min[a]) / hidden;
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    SetNormalizedPosition(p.x, 0);
    SetNormalizedPosition(p.y, 1);
}

// Inverse of normalizedPosition for one axis, 0 for x and 1 for y. With view 0..100, content
// 0..300 and value 0.5, the content's lower edge must go to -100, so the position drops by 100.
// Non-finite values are ignored; values outside 0..1 are not clamped here.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
    if (!content || content->IsDestroyed() || !std::isfinite(value)) return;
    UpdateBounds();
    float hidden = contentBounds_.size()[axis] - viewBounds_.size()[axis];
    float wantMin = viewBounds_.min[axis] - value * hidden;
    Vector2 pos = content->anchoredPosition();
    float target = pos[axis] + wantMin - contentBounds_.min[axis];
    if (std::fabs(pos[axis] - target) > 0.01f) {
        pos[axis] = target;
        content->SetAnchoredPosition(pos);
        // Without this an earlier glide would carry the content away from the position just set.
        velocity_[axis] = 0;
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    velocity_ = Vector2::zero();
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsActive() || !content) return;
    RectTransform* v = viewRect();
    if (!v) return;
    UpdateBounds();
    Vector2 local;
    if (!v->ScreenPointToLocalPoint(eventData.position, local)) return;
    pointerStartLocalCursor_ = local;
    contentStartPosition_ = content->anchoredPosition();
    // Set last, so OnDrag runs only with valid starting points; if the pointer cannot be mapped to
    // the view, no new drag starts.
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || eventData.button != InputButton::Left || !IsActive() || !content) return;
    RectTransform* v = viewRect();
    Vector2 local;
    if (!v || !v->ScreenPointToLocalPoint(eventData.position, local)) return;
    UpdateBounds();
    // Measured from the drag's start, not from the previous event, so edge resistance does not
    // pile up from event to event.
    Vector2 position = contentStartPosition_ + (local - pointerStartLocalCursor_);
    // The cached boxes belong to the current position, so the delta is taken from there and not
    // from the drag's start.
    Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        // Pulled past the edge: follow the pointer less and less.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.size().x);
        // Adding the offset put the content on the edge; subtracting the damped overshoot lets it
        // out again a little. An offset of -100 in a view of 100 ends about 35.5 past the edge.
        if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.size().y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    // velocity_ is kept, so LateUpdate can go on gliding from the last sampled speed.
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
    if (!IsActive() || !content) return;
    UpdateBounds();
    Vector2 delta = eventData.scrollDelta;
    // A wheel step away from the user reveals what is above: the content moves down.
    delta.y *= -1;
    // With one axis enabled, the larger component drives it. In a horizontal-only rect a wheel
    // step of (0, 1) becomes x = -1 after the flip above.
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
    // Only Clamped is limited at once; an Elastic content may pass the edge here and is sprung
    // back by LateUpdate.
    if (movementType == MovementType::Clamped)
        position += CalculateOffset(position - content->anchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
    if (!content || content->IsDestroyed()) return;
    UpdateBounds();
    float dt = Time::unscaledDeltaTime;
    Vector2 offset = CalculateOffset(Vector2::zero());
    if (dt > 0 && !dragging_ && (!(offset == Vector2::zero()) || !(velocity_ == Vector2::zero()))) {
        Vector2 position = content->anchoredPosition();
        for (int a = 0; a < 2; ++a) {
            // Decided per axis: one can spring back while the other still glides.
            if (movementType == MovementType::Elastic && offset[a] != 0) {
                float speed = velocity_[a];
                position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                velocity_[a] = speed;
            } else if (inertia) {
                // decelerationRate is the share of speed left after one second, whatever the frame
                // rate: at 0.135, a speed of 1000 falls to 135. Speeds below 1 are cut to 0, since
                // the decay alone would never get there.
                velocity_[a] *= std::pow(decelerationRate, dt);
                if (std::fabs(velocity_[a]) < 1) velocity_[a] = 0;
                position[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        if (movementType == MovementType::Clamped)
            position += CalculateOffset(position - content->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    // prevPosition_ still holds last frame's place, so this must run before NotifyIfMoved
    // overwrites it. Blending by dt * 10, a fifth of the way at dt 0.02, smooths uneven pointer
    // movement.
    if (dragging_ && inertia && dt > 0 && hasPrev_) {
        Vector2 newVelocity = (content->anchoredPosition() - prevPosition_) / dt;
        velocity_ = Vector2::Lerp(velocity_, newVelocity, dt * 10);
    }
    NotifyIfMoved();
}

// Needs a live content, which LateUpdate has checked. A change in either box counts as movement
// too, so resizing the view also raises the event.
void ScrollRect::NotifyIfMoved() {
    Vector2 pos = content->anchoredPosition();
    bool moved = !hasPrev_ || !Near(pos, prevPosition_) || !Near(viewBounds_.min, prevViewBounds_.min) ||
                 !Near(viewBounds_.max, prevViewBounds_.max) ||
                 !Near(contentBounds_.min, prevContentBounds_.min) ||
                 !Near(contentBounds_.max, prevContentBounds_.max);
    bool first = !hasPrev_;
    // Stored before the listeners run, so a move made by a listener is noticed on the next frame.
    prevPosition_ = pos;
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    hasPrev_ = true;
    if (moved && !first) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnEnable() {
    // The first frame after enabling only records a baseline: it raises no event and gives no
    // false drag velocity from moves made while disabled.
    hasPrev_ = false;
}

void ScrollRect::OnDisable() {
    // An interrupted drag must not resume on enabling; OnDrag stays idle until another
    // OnBeginDrag.
    dragging_ = false;
    velocity_ = Vector2::zero();
}

void ScrollRect::OnObjectDestroy() {
    onValueChanged.RemoveAllListeners();
    UIBehaviour::OnObjectDestroy();
}

void ScrollRect::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Ref("content", content, "RectTransform");
    s.Ref("viewport", viewport, "RectTransform");
    s.Field("horizontal", horizontal);
    s.Field("vertical", vertical);
    s.Field("movementType", movementType);
    s.Field("elasticity", elasticity);
    s.Field("inertia", inertia);
    s.Field("decelerationRate", decelerationRate);
    s.Field("scrollSensitivity", scrollSensitivity);
    if (ReadingValues(s)) {
        // The bounds are the first and last enumerators, so a mode added after Clamped has to be
        // reflected here.
        detail::CheckEnum("ScrollRect.movementType", movementType, MovementType::Unrestricted,
                          MovementType::Clamped);
        detail::CheckNonNegative("ScrollRect.elasticity", elasticity);
        detail::CheckNonNegative("ScrollRect.decelerationRate", decelerationRate);
        detail::CheckFinite("ScrollRect.scrollSensitivity", scrollSensitivity);
    }
}

}  // namespace kestrel
