#pragma once
// Position, rotation and scale relative to a parent, and the object hierarchy.
// A transform owns its children's objects; its parent link is non-owning.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace kestrel {

enum class Space { World, Self };

/// Told when the world placement of a transform it watches may have changed: the transform or an
/// ancestor moved, turned, scaled or changed parent. After telling, the transform tells again only
/// once its world matrix has been computed anew (localToWorldMatrix or anything that reads it), so a
/// watcher reads the matrix when it takes the new placement. A watcher removes itself before it
/// goes away. Thread: main.
class TransformWatcher {
public:
    virtual void OnTransformMoved(Transform& t) = 0;

protected:
    ~TransformWatcher() = default;
};

class Transform : public Component {
public:
    Transform() = default;

    Transform* parent() const { return parent_; }
    Transform* root();
    /// Re-parents; with `worldPositionStays` the world position, rotation and scale are kept.
    /// A null parent moves the object to the root of its scene.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    /// Finds a descendant by path "A/B/C" of child names.
    Transform* Find(const std::string& path) const;
    bool IsChildOf(const Transform* other) const;
    /// Path from the root, "Root/A/B".
    std::string Path() const;

    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p);
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q);
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    /// World scale, approximate under skewing parents.
    Vector3 lossyScale() const;
    void SetPositionAndRotation(Vector3 p, Quaternion q);

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 p) const;
    Vector3 InverseTransformPoint(Vector3 p) const;
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

    void Translate(Vector3 delta, Space relativeTo = Space::Self);
    void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());

    /// Incremented whenever this transform or an ancestor moves; lets caches notice.
    uint64_t version() const;
    /// Adds `w` to the watchers of this transform (once); RemoveWatcher takes it away.
    void AddWatcher(TransformWatcher* w);
    void RemoveWatcher(TransformWatcher* w);

protected:
    /// Called after a local value changed (rectangle transforms recompute here).
    virtual void OnTransformChanged() {}

private:
    friend class GameObject;
    void Touch();
    // Marks this transform's world matrix and its descendants' out of date. A transform whose matrix
    // is out of date has only out-of-date descendants, so marking stops at the first such one.
    void MarkWorldChanged();

    Transform* parent_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    uint64_t version_ = 0;
    // The world matrix as last computed; recomputed on first use after this or an ancestor moved.
    mutable Matrix4x4 localToWorld_;
    mutable bool worldChanged_ = true;
    std::vector<TransformWatcher*> watchers_;
};

}  // namespace kestrel
