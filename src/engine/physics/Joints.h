#pragma once
// A joint between this object's Rigidbody and another (or the world when none is connected), at
// `anchor` in this object's space. The joint's twist axis is `axis`; `swingAxis` is the first swing
// axis. Twist is limited to [lowTwistLimit, highTwistLimit] degrees, the swings to ±swing1Limit about
// swingAxis and ±swing2Limit about the third axis; the anchor points stay together. The rest pose is
// the pose of both bodies when the joint is made (its first physics step, or after either body
// left and rejoined the world). Enough for ragdoll limbs.

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

class btGeneric6DofSpring2Constraint;

namespace kestrel {

class Rigidbody;

class CharacterJoint : public Behaviour {
public:
    CharacterJoint();
    ~CharacterJoint() override;

    std::shared_ptr<Rigidbody> connectedBody;
    Vector3 anchor;
    Vector3 axis{1, 0, 0};
    Vector3 swingAxis{0, 1, 0};
    float lowTwistLimit = -20;
    float highTwistLimit = 70;
    float swing1Limit = 40;
    float swing2Limit = 40;
    /// Whether the two joined bodies collide with each other.
    bool enableCollision = false;

    std::string TypeName() const override { return "CharacterJoint"; }
    void Serialize(Serializer& s) override;

    /// Physics-internal: makes or drops the constraint to match the bodies.
    void SyncConstraint();
    /// Physics-internal: drops the constraint (a body is leaving the world).
    void DropConstraint();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint_;
    const void* bodyA_ = nullptr;
    const void* bodyB_ = nullptr;
};

}  // namespace kestrel
