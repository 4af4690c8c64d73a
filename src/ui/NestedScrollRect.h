#pragma once
// A scroll view inside another one, scrolling the other way: drags over it also go to the outer
// scroll view, and the direction of each drag decides which of the two moves. thisIsUpAndDown
// says this (inner) view scrolls vertically. A mostly vertical drag (within 45 degrees of the
// screen's up or down) switches the outer view off for a vertical inner view (on otherwise); a
// mostly horizontal one switches the inner view off for a vertical inner view (on otherwise).
// The end of a drag switches both back on. Sits on the object of the inner ScrollRect; the outer
// one is scene-set or, when not, the nearest ScrollRect above it (creation throws
// std::out_of_range when there is none). The scroll views are not owned. Thread: main.

#include <memory>

#include "engine/ui/EventInterfaces.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIBehaviour.h"

namespace ardenvale {

class NestedScrollRect : public kestrel::UIBehaviour,
                         public kestrel::IBeginDragHandler,
                         public kestrel::IDragHandler,
                         public kestrel::IEndDragHandler {
public:
    std::shared_ptr<kestrel::ScrollRect> anotherScrollRect;
    bool thisIsUpAndDown = false;
    std::shared_ptr<kestrel::ScrollRect> thisScrollRect;

    void OnBeginDrag(kestrel::PointerEventData& eventData) override;
    void OnDrag(kestrel::PointerEventData& eventData) override;
    void OnEndDrag(kestrel::PointerEventData& eventData) override;

    void Serialize(kestrel::Serializer& s) override;

protected:
    void Awake() override;
    void Start() override;

private:
    void FindScrollRects();
    kestrel::ScrollRect* outer() const;
};

}  // namespace ardenvale
