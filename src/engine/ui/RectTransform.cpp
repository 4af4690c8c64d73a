/*
 * Keeps the anchored values and the local position of a UI rectangle in step. The setters change
 * the anchored values and call Apply, which moves the local position; a move from outside arrives
 * in OnTransformChanged, which derives anchoredPosition_ instead. The applying_ flag keeps the two
 * directions from feeding each other. When the size or pivot changes the rectangle, both paths
 * notify the object's UI components first and then re-apply the child rectangles, so a change
 * travels down the tree.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

namespace {
bool Near(Vector2 a, Vector2 b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f;
}
bool SameRect(const Rect& a, const Rect& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f &&
           std::fabs(a.width - b.width) < 1e-5f && std::fabs(a.height - b.height) < 1e-5f;
}
}  // namespace

void RectTransform::SetAnchorMin(Vector2 v) {
    anchorMin_ = v;
    Apply();
}

void RectTransform::SetAnchorMax(Vector2 v) {
    anchorMax_ = v;
    Apply();
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
    Apply();
}

void RectTransform::SetPivot(Vector2 v) {
    pivot_ = v;
    Apply();
}

void RectTransform::SetSizeDelta(Vector2 v) {
    sizeDelta_ = v;
    Apply();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
    Apply();
}

Vector3 RectTransform::anchoredPosition3D() const {
    return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z};
}

void RectTransform::SetAnchoredPosition3D(Vector3 v) {
    anchoredPosition_ = {v.x, v.y};
    Vector3 lp = localPosition();
    if (lp.z != v.z) {
        // Only z is written here, with x and y still old; without the flag OnTransformChanged
        // would read them back over the new anchoredPosition_.
        applying_ = true;
        SetLocalPosition({lp.x, lp.y, v.z});
        applying_ = false;
    }
    Apply();
}

Vector2 RectTransform::offsetMin() const {
    return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_);
}

void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 change = v - offsetMin();
    // Moves the lower-left corner and leaves the upper-right in place. With size 100, pivot 0.5
    // and position 0, going from -50 to -30 is a change of 20: the size becomes 80, the position
    // 10, and the upper corner stays at 50.
    sizeDelta_ -= change;
    anchoredPosition_ += Vector2::Scale(change, Vector2::one() - pivot_);
    Apply();
}

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 change = v - offsetMax();
    sizeDelta_ += change;
    anchoredPosition_ += Vector2::Scale(change, pivot_);
    Apply();
}

Rect RectTransform::parentRect() const {
    if (auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
    return {};
}

Rect RectTransform::rect() const {
    Rect pr = parentRect();
    // With anchors 0 and 1, a parent 800 wide and a sizeDelta of -20, the width is 780; a pivot of
    // 0.5 then puts the left edge at -390.
    Vector2 size = sizeDelta_ + Vector2::Scale(anchorMax_ - anchorMin_, pr.size());
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference() const {
    Rect pr = parentRect();
    // The pivot picks a point within the anchor span: anchors 0.2 and 0.6 with pivot 0.5 give 0.4
    // of the parent's size, counted from its lower-left corner.
    Vector2 anchorAtPivot = anchorMin_ + Vector2::Scale(anchorMax_ - anchorMin_, pivot_);
    return Vector2(pr.x, pr.y) + Vector2::Scale(anchorAtPivot, pr.size());
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
            Vector3(r.xMax(), r.yMin(), 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    Matrix4x4 m = localToWorldMatrix();
    for (auto& c : corners)
        c = m.MultiplyPoint3x4(c);
    return corners;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    Vector2 parentSize = parentRect().size();
    // For a size of 300 in a parent 400 wide with anchors 0.25 and 0.75, the span gives 200 and
    // sizeDelta becomes 100.
    sizeDelta_[i] = size - parentSize[i] * (anchorMax_[i] - anchorMin_[i]);
    Apply();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    anchorMin_[axis] = anchor;
    anchorMax_[axis] = anchor;
    sizeDelta_[axis] = size;
    // The position is that of the pivot, measured from the edge. For the right edge with inset 10,
    // size 100 and pivot 0.5 it is -60, which leaves the rectangle's right side at -10.
    anchoredPosition_[axis] = end ? -inset - size * (1.0f - pivot_[axis]) : inset + size * pivot_[axis];
    Apply();
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& localPoint) const {
    Vector3 normal = rotation() * Vector3::back();
    Vector3 dir = Vector3::forward();
    float denom = Vector3::Dot(dir, normal);
    if (std::fabs(denom) < 1e-6f) return false;
    Vector3 origin(screenPoint.x, screenPoint.y, 0);
    // Distance along z from the screen plane at z = 0 to the rectangle's plane. It may be
    // negative, so a rectangle on either side of the screen plane is hit.
    float t = Vector3::Dot(position() - origin, normal) / denom;
    Vector3 local = InverseTransformPoint(origin + dir * t);
    localPoint = {local.x, local.y};
    return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) const {
    Vector2 local;
    return ScreenPointToLocalPoint(screenPoint, local) && rect().Contains(local);
}

void RectTransform::ForceUpdateRectTransforms() {
    Apply();
    if (!gameObject()) return;
    // Apply reaches the children only when this rectangle changed, so they are visited here
    // regardless. A child that is not a RectTransform ends the walk on its branch.
    for (int i = 0; i < childCount(); ++i)
        if (auto* c = dynamic_cast<RectTransform*>(GetChild(i))) c->ForceUpdateRectTransforms();
}

void RectTransform::Apply() {
    if (applying_) return;
    Vector2 target = AnchorReference() + anchoredPosition_;
    Vector3 lp = localPosition();
    if (!Near({lp.x, lp.y}, target)) {
        applying_ = true;
        SetLocalPosition({target.x, target.y, lp.z});
        applying_ = false;
    }
    Rect r = rect();
    if (!SameRect(r, lastRect_)) {
        // Stored before notifying, so an Apply called from a callback finds no difference and does
        // not notify again. The rectangle is relative to the pivot, so a mere move does not get
        // here.
        lastRect_ = r;
        NotifyDimensionsChanged();
    }
}

void RectTransform::NotifyDimensionsChanged() {
    GameObject* go = gameObject();
    if (!go || go->IsDestroyed()) return;
    // Iterates over a copy that shares ownership, so a callback may add or remove components
    // without upsetting the loop.
    for (auto& c : std::vector<std::shared_ptr<Component>>(go->components())) {
        auto* ui = dynamic_cast<UIBehaviour*>(c.get());
        if (!ui || ui->IsDestroyed() || !ui->isActiveAndEnabled()) continue;
        try {
            ui->OnRectTransformDimensionsChange();
        } catch (const std::exception& e) {
            // One component's exception is logged, and the other components and the children are
            // still updated.
            Debug::LogException(e);
        }
    }
    // Children hang from this rectangle: they follow it.
    for (int i = 0; i < childCount(); ++i)
        if (auto* c = dynamic_cast<RectTransform*>(GetChild(i))) c->Apply();
}

void RectTransform::OnTransformChanged() {
    if (applying_) return;
    Vector3 lp = localPosition();
    // The inverse of Apply: whatever the anchors do not account for becomes the anchored position,
    // so a later Apply keeps the rectangle where it was put.
    anchoredPosition_ = Vector2(lp.x, lp.y) - AnchorReference();
    Rect r = rect();
    if (!SameRect(r, lastRect_)) {
        lastRect_ = r;
        NotifyDimensionsChanged();
    }
}

void RectTransform::Serialize(Serializer& s) {
    Transform::Serialize(s);
    s.Field("anchorMin", anchorMin_);
    s.Field("anchorMax", anchorMax_);
    s.Field("anchoredPosition", anchoredPosition_);
    s.Field("sizeDelta", sizeDelta_);
    s.Field("pivot", pivot_);
    // Runs once after the last field, so the position is computed from a complete set of values.
    if (s.reading() && !destroying_) Apply();
}

void RectTransform::OnObjectDestroy() {
    destroying_ = true;
    Transform::OnObjectDestroy();
}

}  // namespace kestrel
