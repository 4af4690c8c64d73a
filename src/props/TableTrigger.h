#pragma once
// A trigger area set up by scripts: a sphere (Radius) or a box (Rect), whichever is asked for
// first, on the "Trigger" layer. When a collider whose object has a TablePhysical enters or leaves
// the area, EnterEvent or ExitEvent is called with that TablePhysical (once per collider; objects
// without one are not reported). The area carries a Rigidbody without gravity that the simulation
// keeps awake, so that it notices colliders moved into it however long it has stood still.
//
// Destroy marks the area; the object is destroyed at the next physics step. Sizes must be finite
// and not negative (std::invalid_argument otherwise). Thread: main.

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/physics/Physics.h"
#include "props/TablePhysical.h"

namespace kestrel {
class BoxCollider;
class SphereCollider;
}  // namespace kestrel

namespace ardenvale {

class TableTrigger : public kestrel::Behaviour, public kestrel::ITriggerListener {
public:
    EventPhysical EnterEvent;
    EventPhysical ExitEvent;

    /// The sphere's radius. Ignored once the area is a box; the first call makes the sphere.
    void SetRadius(float radius);
    /// The box's size. Ignored once the area is a sphere; the first call makes the box.
    void Rect(float x, float y, float z);
    void Destroy();

    const std::shared_ptr<kestrel::SphereCollider>& sphere() const { return _sphereCollider; }
    const std::shared_ptr<kestrel::BoxCollider>& box() const { return _boxCollider; }
    bool isDestroying() const { return _isDestroy; }

    void OnTriggerEnter(kestrel::Collider& other) override;
    void OnTriggerExit(kestrel::Collider& other) override;

    std::string TypeName() const override { return "TableTrigger"; }

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void AddBody();
    void Report(kestrel::Collider& other, const EventPhysical& event);

    std::shared_ptr<kestrel::SphereCollider> _sphereCollider;
    std::shared_ptr<kestrel::BoxCollider> _boxCollider;
    bool _isDestroy = false;
};

}  // namespace ardenvale
