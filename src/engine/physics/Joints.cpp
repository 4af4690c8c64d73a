/*
 * Keeps a Bullet six-degree-of-freedom constraint in step with a joint component and the bodies it
 * ties together. Enabling registers the joint and records the rest pose; the constraint is made
 * later by SyncConstraint, which the physics step calls before it advances the world. The rest
 * pose is stored apart from the constraint, so one that was dropped while a body was away can be
 * rebuilt about the same pose.
 */
#include "engine/physics/Joints.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace kestrel {

using detail::ToBt;

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// A frame at `point` (body space) whose x is `twist` and y the swing axis made orthogonal to it.
btTransform JointFrame(const btTransform& bodyWorld, Vector3 worldPoint, Vector3 twist, Vector3 swing) {
    // All the vectors passed in are in world space; only the last step moves the frame into the
    // body's space.
    btVector3 x = ToBt(twist).normalized();
    btVector3 y = ToBt(swing);
    // Takes away the part of swing that lies along x: x = (1, 0, 0) and swing = (1, 1, 0) leave
    // (0, 1, 0).
    y = (y - x * x.dot(y));
    // A swing axis parallel to the twist leaves nothing, and any perpendicular will do. World x is
    // crossed unless the twist lies within about 26 degrees of it, where that product would get
    // short too.
    if (y.length2() < 1e-8f) y = x.cross(std::fabs(x.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0));
    y.normalize();
    btVector3 z = x.cross(y);
    // The constructor takes elements row by row, so the three axes become the columns.
    btMatrix3x3 world(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    btTransform frame(world, ToBt(worldPoint));
    return bodyWorld.inverse() * frame;
}
}  // namespace

CharacterJoint::CharacterJoint() = default;

CharacterJoint::~CharacterJoint() {
    // The Bullet world holds a raw pointer to the constraint, so it must be taken out before the
    // unique_ptr frees it.
    DropConstraint();
    detail::UnregisterJoint(this);
}

void CharacterJoint::OnEnable() {
    detail::RegisterJoint(this);
    // Each enable takes a new rest pose, so a constraint built about the old one cannot stay.
    DropConstraint();
    CaptureRest();
}

void CharacterJoint::CaptureRest() {
    const Transform* other =
        connectedBody && !connectedBody->IsDestroyed() ? connectedBody->transform() : nullptr;
    const Quaternion inverse = other ? Quaternion::Inverse(other->rotation()) : Quaternion::identity();
    const Vector3 origin = other ? other->position() : Vector3{};
    // Position in the other's turned frame, without its scale: the other unrotated at (1, 0, 0)
    // and this object at (3, 0, 0) give (2, 0, 0).
    restPosition_ = inverse * (transform()->position() - origin);
    restRotation_ = inverse * transform()->rotation();
    // Kept for comparing identity only and never dereferenced, so it may outlive the body.
    restBody_ = connectedBody.get();
    hasRest_ = true;
}

void CharacterJoint::OnDisable() {
    DropConstraint();
}

void CharacterJoint::DropConstraint() {
    if (!constraint_) return;
    // Removal also wakes both bodies through the constraint, so it has to come before the reset.
    detail::RemoveConstraint(constraint_.get());
    constraint_.reset();
    bodyA_ = bodyB_ = nullptr;
}

void CharacterJoint::SyncConstraint() {
    if (!isActiveAndEnabled()) {
        DropConstraint();
        return;
    }
    if (!hasRest_ || restBody_ != connectedBody.get()) {
        DropConstraint();
        CaptureRest();
    }
    auto self = GetComponent<Rigidbody>();
    // BodyOf syncs the collider, and that sync may take the body out of the world and drop this
    // very constraint. Look at constraint_ only after both calls.
    btRigidBody* a = self ? detail::BodyOf(*self) : nullptr;
    btRigidBody* b =
        connectedBody && !connectedBody->IsDestroyed() ? detail::BodyOf(*connectedBody) : nullptr;
    // A null connectedBody means the world and is fine; one that is set but has no body to offer
    // is not.
    if (!a || (connectedBody && !b) || a == b) {
        DropConstraint();
        return;
    }
    // With the same two bodies the constraint stays as built, so a changed anchor, axis or limit
    // shows only after the next rebuild.
    if (constraint_ && bodyA_ == a && bodyB_ == b) return;
    DropConstraint();
    Vector3 worldAnchor = transform()->TransformPoint(anchor);
    Vector3 twist = transform()->TransformDirection(axis);
    Vector3 swing = transform()->TransformDirection(swingAxis);
    // The rest pose maps this body's space to the other's, so multiplying by it carries the frame
    // across. With restPosition_ (2, 0, 0), no rest rotation, unit scale and anchor (0, 1, 0), the
    // other side's anchor is (2, 1, 0).
    btTransform frameA = JointFrame(a->getWorldTransform(), worldAnchor, twist, swing);
    // The same frame in the connected body's space (or the world's) when the two are at rest.
    btTransform frameB = btTransform(ToBt(restRotation_), ToBt(restPosition_)) * frameA;
    btRigidBody& other = b ? *b : btTypedConstraint::getFixedBody();
    // Bullet wants the joint's Euler order for the swing limits about y and z.
    constraint_ = std::make_unique<btGeneric6DofSpring2Constraint>(*a, other, frameA, frameB, RO_XYZ);
    // Equal lower and upper limits lock an axis, which holds the two anchors together.
    constraint_->setLinearLowerLimit(btVector3(0, 0, 0));
    constraint_->setLinearUpperLimit(btVector3(0, 0, 0));
    // Bullet treats a lower limit above the upper one as a free axis, so values assigned in the
    // wrong order from code are sorted here.
    float lo = std::min(lowTwistLimit, highTwistLimit), hi = std::max(lowTwistLimit, highTwistLimit);
    constraint_->setAngularLowerLimit(btVector3(lo, -swing1Limit, -swing2Limit) * kDegToRad);
    constraint_->setAngularUpperLimit(btVector3(hi, swing1Limit, swing2Limit) * kDegToRad);
    // Leave in the physics code casts this pointer back to a CharacterJoint, so nothing else may
    // be stored in it.
    constraint_->setUserConstraintPtr(this);
    detail::AddConstraint(constraint_.get(), !enableCollision);
    bodyA_ = a;
    bodyB_ = b;
}

void CharacterJoint::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    s.Ref("connectedBody", connectedBody, "Rigidbody");
    s.Field("anchor", anchor);
    s.Field("axis", axis);
    s.Field("swingAxis", swingAxis);
    s.Field("lowTwistLimit", lowTwistLimit);
    s.Field("highTwistLimit", highTwistLimit);
    s.Field("swing1Limit", swing1Limit);
    s.Field("swing2Limit", swing2Limit);
    s.Field("enableCollision", enableCollision);
    if (!s.reading()) return;
    auto refuse = [](const std::string& what) { throw std::invalid_argument("CharacterJoint." + what); };
    if (!Finite(anchor)) refuse("anchor: must be finite");
    if (!Finite(axis) || axis.magnitude() < 1e-6f) refuse("axis: must be a finite, non-zero direction");
    // Zero or parallel to the axis is allowed here, since JointFrame then picks a perpendicular
    // itself; the axis has no such way out.
    if (!Finite(swingAxis)) refuse("swingAxis: must be finite");
    if (!(lowTwistLimit >= -180 && lowTwistLimit <= highTwistLimit && highTwistLimit <= 180))
        refuse("lowTwistLimit, highTwistLimit: must be ordered degrees between -180 and 180");
    if (!(swing1Limit >= 0 && swing1Limit <= 180)) refuse("swing1Limit: must be degrees between 0 and 180");
    if (!(swing2Limit >= 0 && swing2Limit <= 180)) refuse("swing2Limit: must be degrees between 0 and 180");
}

}  // namespace kestrel
