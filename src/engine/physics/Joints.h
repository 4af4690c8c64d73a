#pragma once
// A joint between this object's Rigidbody and another (or the world when none is connected), at
// `anchor` in this object's space. The joint's twist axis is `axis`; `swingAxis` is the first swing
// axis. Angles are measured from the rest pose: the pose of this object relative to the connected
// one (or to the world) when the joint is enabled, or at the first physics step after connectedBody
// was changed; so place both objects before enabling the joint (a template or scene enables its
// joints after placing every object). The anchor stays where it was on the connected body (or in
// the world) in the rest pose. The rest pose stays while the bodies turn kinematic or dynamic, or
// leave and rejoin the world (a ragdoll enabled in its bind pose keeps its limits about that pose
// whatever pose the animation left it in). Twist, this object's turn about `axis` from the rest
// pose (positive as Quaternion::AngleAxis turns), is limited to [lowTwistLimit, highTwistLimit]
// degrees; the swings to ±swing1Limit about swingAxis and ±swing2Limit about the third axis. Bodies
// whose objects are parented to each other (bone chains) are joined like any others. Enough for
// ragdoll limbs.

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
    void CaptureRest();

    std::unique_ptr<btGeneric6DofSpring2Constraint> constraint_;
    // This object's pose in the connected body's space (or the world's) at rest.
    Vector3 restPosition_;
    Quaternion restRotation_ = Quaternion::identity();
    const Rigidbody* restBody_ = nullptr;
    bool hasRest_ = false;
    const void* bodyA_ = nullptr;
    const void* bodyB_ = nullptr;
};

}  // namespace kestrel
