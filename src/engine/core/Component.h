#pragma once
// A component sits on exactly one game object for its whole life. The object owns it; the
// component's back-reference is non-owning.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace kestrel {

class GameObject;
class Transform;

class Component : public Object {
public:
    Component() = default;
    /// The owning object; null only after destruction.
    GameObject* gameObject() const { return gameObject_; }
    std::shared_ptr<GameObject> gameObjectRef() const;
    Transform* transform() const;
    const std::string& name() const override;
    void SetName(const std::string& name) override;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const;

    /// The first live component of type T on the same object.
    template <class T>
    std::shared_ptr<T> GetComponent() const {
        for (auto& c : SiblingComponents())
            if (auto t = std::dynamic_pointer_cast<T>(c); t && !t->IsDestroyed()) return t;
        return nullptr;
    }

    /// The component's type name as registered for serialization ("" when unregistered).
    virtual std::string TypeName() const { return {}; }
    /// Lists the serialized fields (see Serializer). Overrides call their base first.
    virtual void Serialize(class Serializer& s) {}

protected:
    friend class GameObject;
    /// The components of the owning object (empty once destroyed).
    const std::vector<std::shared_ptr<Component>>& SiblingComponents() const;
    void OnObjectDestroy() override;

private:
    GameObject* gameObject_ = nullptr;
};

}  // namespace kestrel
