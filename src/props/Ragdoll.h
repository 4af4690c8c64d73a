#pragma once
// Switches a character between animation and physics. On the first frame (or at the first switch,
// when it comes sooner) it takes the colliders and Rigidbodies of its object and the objects below
// it, and its Animation, and switches physics off. With physics on, the colliders are in the world,
// the bodies dynamic and the Animation stopped from posing the bones (it is enabled again when
// physics goes off, if it was this component that stopped it). Template fields: "force", "up".
// Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Animation;
class Collider;
class Rigidbody;
}  // namespace kestrel

namespace ardenvale {

class Ragdoll : public kestrel::Behaviour {
public:
    /// Scale of the impulse ApplyForce gives every body.
    float force = 10;
    /// Added to the direction's upward part, so that a thrown body lifts off.
    float up = 0.5f;

    /// Physics off: back to the animation.
    void Stop();
    /// Physics on, and every body thrown by the impulse (direction.x, direction.y + up,
    /// direction.z) * force.
    void ApplyForce(kestrel::Vector3 direction);
    void EnablePhysics(bool enable);

    bool physicsEnabled() const { return physics_; }
    const std::vector<std::shared_ptr<kestrel::Rigidbody>>& bodies() const { return rigidbodies; }

    std::string TypeName() const override { return "Ragdoll"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Start() override;

private:
    void Collect();

    bool collected_ = false;
    bool physics_ = false;
    bool stoppedAnimation_ = false;
    std::vector<std::shared_ptr<kestrel::Collider>> colliders;
    std::vector<std::shared_ptr<kestrel::Rigidbody>> rigidbodies;
    std::shared_ptr<kestrel::Animation> animation;
};

}  // namespace ardenvale
