#pragma once
// Turns a model about its vertical axis while the player drags over the UI element this sits on:
// each drag event of d screen pixels turns the target by -0.5 * Speed * d.x degrees (a drag to the
// right turns it to the left seen from above), then calls CallBack(d), target or not. With Active
// false drags do nothing. The target is not owned. Thread: main.

#include <memory>

#include "common/Events.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIBehaviour.h"

namespace ardenvale {

class SpinWithMouse : public kestrel::UIBehaviour, public kestrel::IDragHandler {
public:
    float Speed = 0.7f;
    bool Active = true;
    /// Never empty: a null function set from outside is replaced by one that does nothing.
    EventWithVector2 CallBack = [](kestrel::Vector2) {};

    void SetTarget(const std::shared_ptr<kestrel::Transform>& target) { _target = target; }
    std::shared_ptr<kestrel::Transform> target() const { return _target.lock(); }

    void OnDrag(kestrel::PointerEventData& eventData) override;
    /// The drag step itself, for a movement of `delta` screen pixels.
    void Spin(kestrel::Vector2 delta);

    void Serialize(kestrel::Serializer& s) override;

private:
    std::weak_ptr<kestrel::Transform> _target;
};

}  // namespace ardenvale
