#pragma once
// Serialized fields of components. A component lists its fields once in Serialize(); the same list
// serves reading a template, writing one and copying an object. Field order is the listing order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

class GameObject;
class Component;

class Serializer {
public:
    virtual ~Serializer() = default;
    /// True while fields are being read into the component (template load), false while written.
    virtual bool reading() const = 0;

    virtual void Field(const char* name, bool& v) = 0;
    virtual void Field(const char* name, int32_t& v) = 0;
    virtual void Field(const char* name, int64_t& v) = 0;
    virtual void Field(const char* name, float& v) = 0;
    virtual void Field(const char* name, double& v) = 0;
    virtual void Field(const char* name, std::string& v) = 0;
    virtual void Field(const char* name, Vector2& v) = 0;
    virtual void Field(const char* name, Vector3& v) = 0;
    virtual void Field(const char* name, Vector4& v) = 0;
    virtual void Field(const char* name, Quaternion& v) = 0;
    virtual void Field(const char* name, Color& v) = 0;
    virtual void Field(const char* name, Rect& v) = 0;
    virtual void Field(const char* name, std::vector<std::string>& v) = 0;
    virtual void Field(const char* name, std::vector<float>& v) = 0;
    virtual void Field(const char* name, std::vector<int32_t>& v) = 0;
    /// A reference to another object of the same template or scene, stored as its path relative
    /// to the template root ("" for the root itself). Resolved after every object exists.
    virtual void Field(const char* name, std::shared_ptr<GameObject>& v) = 0;
    /// A reference to a component on an object of the same template or scene.
    virtual void ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) = 0;

    /// Enumerations travel as their integer value.
    template <class E>
    requires std::is_enum_v<E>
    void Field(const char* name, E& v) {
        int32_t i = static_cast<int32_t>(v);
        Field(name, i);
        if (reading()) v = static_cast<E>(i);
    }
    /// Typed component reference.
    template <class T>
    void Ref(const char* name, std::shared_ptr<T>& v, const char* typeName) {
        std::shared_ptr<Component> c = v;
        ComponentField(name, c, typeName);
        if (reading()) v = std::dynamic_pointer_cast<T>(c);
    }
};

}  // namespace kestrel
