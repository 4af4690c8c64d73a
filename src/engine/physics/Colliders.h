#pragma once
// Collision shapes on game objects. A collider follows its object's world position, rotation and
// scale; without a Rigidbody on the object it is static. A trigger reports overlaps
// (OnTriggerEnter/Stay/Exit) instead of colliding. Colliders join the physics world when enabled on
// an active object and leave it when disabled, deactivated or destroyed.
//
// A Rigidbody moves the first enabled collider of its object; further colliders on the same object
// follow the object's transform as kinematic shapes.

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {

class Mesh;
class Rigidbody;
namespace detail {
struct PhysicsBody;
}

class Collider : public Behaviour {
public:
    Collider();
    ~Collider() override;
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool on);
    /// The Rigidbody this collider moves with, or null.
    std::shared_ptr<Rigidbody> attachedRigidbody() const;
    /// World-space bounds of the shape as last placed in the world.
    Bounds bounds() const;
    void Serialize(Serializer& s) override;

    /// Physics-internal state (owned body and shape).
    detail::PhysicsBody* body() const { return body_.get(); }
    /// Marks the shape for rebuilding (a dimension changed).
    void MarkShapeDirty();
    bool shapeDirty() const { return shapeDirty_; }
    void ClearShapeDirty() { shapeDirty_ = false; }
    /// The shape's kind and dimensions, in the object's local space.
    enum class Kind { Box, Sphere, Capsule, Mesh };
    virtual Kind kind() const = 0;
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c) {
        center_ = c;
        MarkShapeDirty();
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    Vector3 center_;

private:
    bool isTrigger_ = false;
    bool shapeDirty_ = true;
    std::unique_ptr<detail::PhysicsBody> body_;
};

class BoxCollider : public Collider {
public:
    Vector3 size() const { return size_; }
    void SetSize(Vector3 s) {
        size_ = s;
        MarkShapeDirty();
    }
    Kind kind() const override { return Kind::Box; }
    std::string TypeName() const override { return "BoxCollider"; }
    void Serialize(Serializer& s) override;

private:
    Vector3 size_ = Vector3::one();
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r) {
        radius_ = r;
        MarkShapeDirty();
    }
    Kind kind() const override { return Kind::Sphere; }
    std::string TypeName() const override { return "SphereCollider"; }
    void Serialize(Serializer& s) override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r) {
        radius_ = r;
        MarkShapeDirty();
    }
    /// Total height, caps included (at least twice the radius).
    float height() const { return height_; }
    void SetHeight(float h) {
        height_ = h;
        MarkShapeDirty();
    }
    /// Axis of the capsule: 0 x, 1 y, 2 z.
    int direction() const { return direction_; }
    void SetDirection(int d) {
        direction_ = d;
        MarkShapeDirty();
    }
    Kind kind() const override { return Kind::Capsule; }
    std::string TypeName() const override { return "CapsuleCollider"; }
    void Serialize(Serializer& s) override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// A collider of a mesh's triangles. A convex one takes the mesh's convex hull and may move with a
/// Rigidbody; a concave one is for static and kinematic colliders (under a dynamic Rigidbody it
/// takes the convex hull too). Without a mesh, or with an empty one, it is not in the world.
class MeshCollider : public Collider {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return sharedMesh_; }
    void SetSharedMesh(std::shared_ptr<Mesh> mesh) {
        sharedMesh_ = std::move(mesh);
        MarkShapeDirty();
    }
    bool convex() const { return convex_; }
    void SetConvex(bool on) {
        convex_ = on;
        MarkShapeDirty();
    }
    Kind kind() const override { return Kind::Mesh; }
    std::string TypeName() const override { return "MeshCollider"; }
    void Serialize(Serializer& s) override;

private:
    std::shared_ptr<Mesh> sharedMesh_;
    bool convex_ = false;
};

/// Registers the physics components with the template registry.
void RegisterPhysicsComponents();

}  // namespace kestrel
