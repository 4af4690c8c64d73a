#pragma once
// A named object in a scene with a transform, components, a layer, a tag, an active switch and a
// static mark.
// Ownership: a scene owns its root objects; an object owns its components and (through its
// transform) its children. Thread: main.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"

namespace kestrel {

class Scene;
class Transform;

class GameObject final : public Object {
public:
    /// Creates an active object at the root of the active scene.
    static std::shared_ptr<GameObject> Create(const std::string& name = "GameObject");
    /// Creates an object whose transform is of type T (a rectangle transform, say).
    template <class T>
    static std::shared_ptr<GameObject> CreateWith(const std::string& name) {
        return CreateWithTransform(name, std::make_shared<T>());
    }
    static std::shared_ptr<GameObject> CreateWithTransform(const std::string& name,
                                                           std::shared_ptr<Transform> transform);
    ~GameObject() override;

    std::shared_ptr<GameObject> ref() { return std::static_pointer_cast<GameObject>(shared_from_this()); }
    Transform* transform() const { return transform_.get(); }
    const std::shared_ptr<Transform>& transformRef() const { return transform_; }

    int layer() const { return layer_; }
    void SetLayer(int layer);
    const std::string& tag() const { return tag_; }
    void SetTag(const std::string& tag) { tag_ = tag; }
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);

    /// Marks an object that never moves: navigation bakes take its geometry (NavMeshBuilder). Only
    /// this object is marked, not its children. Off by default.
    bool isStatic() const { return isStatic_; }
    void SetStatic(bool on) { isStatic_ = on; }

    /// The scene this object's root belongs to.
    Scene* scene() const;

    template <class T, class... Args>
    std::shared_ptr<T> AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        Attach(c);
        return c;
    }
    /// Attaches a component made elsewhere (by the template loader, say).
    void Attach(const std::shared_ptr<Component>& component);

    template <class T>
    std::shared_ptr<T> GetComponent() const {
        for (auto& c : components_)
            if (auto t = std::dynamic_pointer_cast<T>(c); t && !t->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<std::shared_ptr<T>> GetComponents() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& c : components_)
            if (auto t = std::dynamic_pointer_cast<T>(c); t && !t->IsDestroyed()) out.push_back(t);
        return out;
    }
    template <class T>
    std::shared_ptr<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<std::shared_ptr<T>> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    std::shared_ptr<T> GetComponentInParent() const;
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    /// Finds an active object by name anywhere, or by path "A/B/C" from a root ("/A/B" anchors at a root).
    static std::shared_ptr<GameObject> Find(const std::string& nameOrPath);
    static std::shared_ptr<GameObject> FindWithTag(const std::string& tag);
    static std::vector<std::shared_ptr<GameObject>> FindGameObjectsWithTag(const std::string& tag);

    /// Calls the handlers registered for `method` on every behaviour of this object. Returns false
    /// (and logs an error) when nothing handled it.
    bool SendMessage(const std::string& method, const std::string& arg = {});

    /// Keeps this object's root alive across scene loads.
    static void DontDestroyOnLoad(const std::shared_ptr<GameObject>& obj);

protected:
    void OnObjectDestroy() override;

private:
    friend class Transform;
    friend class Scene;
    friend class Engine;
    friend class Component;
    GameObject(const std::string& name, std::shared_ptr<Transform> transform);
    void Detach(Component* component);
    void PropagateActive(bool wasActive);
    void CollectBehaviours(std::vector<std::shared_ptr<class Behaviour>>& out, bool includeInactive);
    void DestroyTree();  // marks the subtree destroyed once its callbacks ran

    std::shared_ptr<Transform> transform_;
    std::vector<std::shared_ptr<Component>> components_;
    int layer_ = 0;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool isStatic_ = false;
    Scene* scene_ = nullptr;  // for root objects; children ask their root
};

}  // namespace kestrel

#include "engine/core/Transform.h"

namespace kestrel {

template <class T>
std::shared_ptr<T> GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto c = GetComponent<T>()) return c;
    for (int i = 0; i < transform_->childCount(); ++i)
        if (auto c = transform_->GetChild(i)->gameObject()->GetComponentInChildren<T>(includeInactive))
            return c;
    return nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<std::shared_ptr<T>> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    auto own = GetComponents<T>();
    out.insert(out.end(), own.begin(), own.end());
    for (int i = 0; i < transform_->childCount(); ++i) {
        auto sub = transform_->GetChild(i)->gameObject()->GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

template <class T>
std::shared_ptr<T> GameObject::GetComponentInParent() const {
    for (Transform* t = transform_.get(); t; t = t->parent())
        if (auto c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

}  // namespace kestrel
