#pragma once
// A body moved by the simulation. It drives the first enabled collider of its object; after each
// physics step the object's transform takes the body's position and rotation. Moving the transform
// by hand teleports the body. A kinematic body follows its transform and pushes dynamic ones.
// Bodies on objects parented to each other (a skeleton's bones) each keep their own pose: parents
// are written back before their children.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace kestrel {

class Collider;

enum class ForceMode {
    Force,           // mass * distance / time², applied over the step
    Acceleration,    // distance / time², mass ignored
    Impulse,         // mass * distance / time, at once
    VelocityChange,  // distance / time, at once, mass ignored
};

/// Axes a body may not move along or turn about (flags).
enum RigidbodyConstraints : int32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1 << 1,
    kFreezePositionY = 1 << 2,
    kFreezePositionZ = 1 << 3,
    kFreezeRotationX = 1 << 4,
    kFreezeRotationY = 1 << 5,
    kFreezeRotationZ = 1 << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

class Rigidbody : public Component {
public:
    float mass() const { return mass_; }
    /// Masses below 1e-7 (and non-finite ones) are raised to 1e-7.
    void SetMass(float m);
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    int32_t constraints() const { return constraints_; }
    void SetConstraints(int32_t flags);

    /// The body's position and rotation (the transform's when the body is not in the world).
    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    /// Radians per second about each world axis.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    /// A push away from `position` of `force` scaled by (1 - distance / radius), distance measured
    /// to the body's position; nothing beyond the radius. `upwardsModifier` moves the centre of the
    /// explosion that far below `position` for the direction, lifting bodies.
    void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    std::string TypeName() const override { return "Rigidbody"; }
    void Serialize(Serializer& s) override;

    /// The collider whose body this drives (null when none is in the world).
    Collider* driven() const;

protected:
    void OnObjectDestroy() override;

private:
    void Changed();  // the bodies of its object take the new settings at the next sync

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    int32_t constraints_ = kFreezeNone;
};

}  // namespace kestrel
