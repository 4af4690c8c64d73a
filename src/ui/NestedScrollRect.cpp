/*
 * Lets a scroll view and the one enclosing it share a drag. Begin, move and end events are passed
 * to the enclosing view, and the direction of each movement decides which view's enabled state is
 * set. Start looks up the enclosing view unless one is already assigned, and the end of a drag
 * enables both again.
 */
#include "ui/NestedScrollRect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventData.h"

namespace ardenvale {

using kestrel::ScrollRect;

void NestedScrollRect::Awake() {
    thisScrollRect = GetComponent<ScrollRect>();
}

// A template sets anotherScrollRect after creation, so the search for the enclosing view waits
// for the first frame when it is not set by then.
void NestedScrollRect::Start() {
    FindScrollRects();
}

void NestedScrollRect::FindScrollRects() {
    if (!thisScrollRect) thisScrollRect = GetComponent<ScrollRect>();
    if (anotherScrollRect) return;
    std::vector<std::shared_ptr<ScrollRect>> found;  // this object's, then its ancestors', nearest first
    for (kestrel::Transform* t = transform(); t; t = t->parent())
        for (auto& s : t->gameObject()->GetComponents<ScrollRect>())
            found.push_back(s);
    if (found.size() < 2)
        throw std::out_of_range("NestedScrollRect: no enclosing ScrollRect above \"" + gameObject()->name() +
                                "\"");
    // When this object carries one view, found[0] is that view and found[1] the nearest one around
    // it.
    anotherScrollRect = found[1];
}

ScrollRect* NestedScrollRect::outer() const {
    return anotherScrollRect && !anotherScrollRect->IsDestroyed() ? anotherScrollRect.get() : nullptr;
}

void NestedScrollRect::OnBeginDrag(kestrel::PointerEventData& eventData) {
    if (auto* o = outer()) o->OnBeginDrag(eventData);
}

void NestedScrollRect::OnDrag(kestrel::PointerEventData& eventData) {
    ScrollRect* o = outer();
    if (o) o->OnDrag(eventData);
    // Angle between the movement and the screen's up direction, in degrees.
    const kestrel::Vector2 d = eventData.delta;
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // No movement counts as 0 degrees, hence as vertical. A delta of (3, 4) gives 0.8, about 37
    // degrees. The clamp keeps rounding from taking the value outside the domain of acos.
    const float a = len > 0 ? std::acos(std::clamp(d.y / len, -1.0f, 1.0f)) * 57.29578f : 0.0f;
    // With thisIsUpAndDown set, mostly vertical movement disables the enclosing view and mostly
    // horizontal movement disables this one.
    if (a <= 45 || a >= 135) {
        if (o) o->SetEnabled(!thisIsUpAndDown);
    } else if (thisScrollRect && !thisScrollRect->IsDestroyed()) {
        thisScrollRect->SetEnabled(!thisIsUpAndDown);
    }
}

// OnDrag may have left a view disabled, and without the resets here it would stay so after the
// drag.
void NestedScrollRect::OnEndDrag(kestrel::PointerEventData& eventData) {
    if (auto* o = outer()) {
        o->OnEndDrag(eventData);
        o->SetEnabled(true);
    }
    if (thisScrollRect && !thisScrollRect->IsDestroyed()) thisScrollRect->SetEnabled(true);
}

void NestedScrollRect::Serialize(kestrel::Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Ref("anotherScrollRect", anotherScrollRect, "ScrollRect");
    s.Field("thisIsUpAndDown", thisIsUpAndDown);
}

}  // namespace ardenvale
