/*
 * Maintains the object tree and converts between local and world space. Only local position,
 * rotation and scale are stored as the truth; world values are derived through the parents, with
 * the world matrix cached per node. Each local change ends in Touch, which marks the cached
 * matrices of the subtree as outdated and raises the version. The cache relies on an up-to-date
 * node having up-to-date ancestors, which localToWorldMatrix ensures by refreshing the parent
 * first.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace kestrel {

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) throw std::out_of_range("Transform child out of bounds");
    return children_[index]->transform();
}

// Roots are looked up in their scene's list, others in the parent's; 0 is also the answer when the
// object is found in neither.
int Transform::GetSiblingIndex() const {
    if (!parent_) {
        Scene* s = gameObject() ? gameObject()->scene() : nullptr;
        if (!s) return 0;
        auto& roots = s->GetRootGameObjects();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i].get() == gameObject()) return static_cast<int>(i);
        return 0;
    }
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == gameObject()) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    auto it = std::find_if(sib.begin(), sib.end(), [&](auto& g) { return g.get() == gameObject(); });
    if (it == sib.end()) return;
    // Holds the object while the list has no entry for it.
    auto keep = *it;
    sib.erase(it);
    // Clamped against the list without the object: of four siblings three remain, so index 3 puts
    // it at the end.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, keep);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()) - 1);
}

// Walks one name per level and takes the first living child that matches, without trying a later
// one of the same name if the rest of the path fails. Empty parts are skipped: "a//b" equals
// "a/b", and an empty path returns this transform.
Transform* Transform::Find(const std::string& path) const {
    const Transform* t = this;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            const Transform* next = nullptr;
            for (auto& c : t->children_)
                if (!c->IsDestroyed() && c->name() == part) {
                    next = c->transform();
                    break;
                }
            if (!next) return nullptr;
            t = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

std::string Transform::Path() const {
    std::string p = name();
    for (const Transform* t = parent_; t; t = t->parent_)
        p = t->name() + "/" + p;
    return p;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject* go = gameObject();
    if (!go || go->IsDestroyed() || parent == parent_) return;
    // IsChildOf counts the transform itself, so this also rejects parenting to oneself; either
    // case would make the walks up the parents endless.
    if (parent && parent->IsChildOf(this)) {
        Debug::LogError("Transform.SetParent: " + name() + " cannot become a child of its own descendant");
        return;
    }
    // World values must be read before parent_ changes, because they are computed through it.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    bool wasActive = go->activeInHierarchy();
    Scene* scene = go->scene();
    // Keeps the object alive between leaving the old list and entering the new one.
    auto self = go->ref();

    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), self), sib.end());
    } else if (go->scene_) {
        go->scene_->RemoveRoot(go);
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(self);
        // A child holds no scene pointer of its own; AddRoot sets it again when the object becomes
        // a root.
        go->scene_ = nullptr;
    } else if (scene) {
        scene->AddRoot(self);
    }

    if (worldPositionStays) {
        if (parent) {
            localPosition_ = parent->InverseTransformPoint(wp);
            localRotation_ = Quaternion::Inverse(parent->rotation()) * wr;
            // World scale 6 under a parent scale of 2 gives local 3; an axis where the parent's
            // scale is 0 gets 0 instead of a division by zero.
            Vector3 ps = parent->lossyScale();
            localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0,
                           ps.z != 0 ? ws.z / ps.z : 0};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
    }
    // Needed even when the local values stay as they were, since a new parent changes the world
    // matrix.
    Touch();
    go->PropagateActive(wasActive);
    // The shared pointers keep the behaviours alive while callbacks run. One destroyed by an
    // earlier callback is skipped, and a standard exception is logged without stopping the rest.
    std::vector<std::shared_ptr<Behaviour>> all;
    go->CollectBehaviours(all, true);
    for (auto& b : all) {
        if (b->IsDestroyed()) continue;
        try {
            b->OnTransformParentChanged();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Touch();
}

void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = q.normalized();
    Touch();
}

void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    Touch();
}

Vector3 Transform::position() const {
    return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// Multiplies the local rotations from this node up to the root, each parent on the left; scale
// takes no part.
Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (const Transform* t = parent_; t; t = t->parent_)
        q = t->localRotation_ * q;
    return q;
}

void Transform::SetRotation(Quaternion q) {
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

// The per-axis product of the local scales. Rotations are left out, so it cannot express the skew
// of a rotated child under an unevenly scaled parent.
Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_)
        s = Vector3::Scale(t->localScale_, s);
    return s;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

Matrix4x4 Transform::localToWorldMatrix() const {
    // Recurses upwards only as far as the first ancestor whose matrix is still current.
    if (worldChanged_) {
        const Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        localToWorld_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        worldChanged_ = false;
    }
    return localToWorld_;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
    return localToWorldMatrix().inverse();
}

Vector3 Transform::TransformPoint(Vector3 p) const {
    return localToWorldMatrix().MultiplyPoint3x4(p);
}

Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    return worldToLocalMatrix().MultiplyPoint3x4(p);
}

void Transform::Translate(Vector3 delta, Space relativeTo) {
    if (relativeTo == Space::World)
        SetPosition(position() + delta);
    else
        SetPosition(position() + TransformDirection(delta));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
    Quaternion r = Quaternion::Euler(eulers);
    // The turn is multiplied on the right to act about the object's own axes and on the left to
    // act about the world's.
    if (relativeTo == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 dir = target - position();
    // The length is squared, so the limit is a distance of 1e-6; any nearer, the rotation is kept
    // for want of a usable direction.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

// Sums the counters up to the root, so a moved ancestor shows here without the counters of its
// descendants being changed.
uint64_t Transform::version() const {
    uint64_t v = version_;
    for (const Transform* t = parent_; t; t = t->parent_)
        v += t->version_;
    return v;
}

void Transform::Touch() {
    MarkWorldChanged();
    ++version_;
    OnTransformChanged();
}

// Watchers are kept as plain pointers, so one must be removed before it is destroyed. Null and
// repeated ones are ignored.
void Transform::AddWatcher(TransformWatcher* w) {
    if (w && std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end()) watchers_.push_back(w);
}

void Transform::RemoveWatcher(TransformWatcher* w) {
    std::erase(watchers_, w);
}

void Transform::MarkWorldChanged() {
    // A marked node has a fully marked subtree, so the walk can stop here. Watchers therefore hear
    // of the first change after the world matrix was computed; further moves are silent until it
    // is read again.
    if (worldChanged_) return;
    worldChanged_ = true;
    for (TransformWatcher* w : watchers_)
        w->OnTransformMoved(*this);
    for (auto& child : children_)
        child->transform()->MarkWorldChanged();
}

}  // namespace kestrel
