#pragma once
// Serialized fields of components. A component lists its fields once in Serialize(); the same list
// serves reading a template, writing one and copying an object. Field order is the listing order.
//
// Kinds: plain values (numbers, strings, vectors, colours, rectangles, curves, gradients) and lists
// of the simple ones; references
// to objects and components of the same tree and lists of them; assets of a declared type
// (Asset<Material>(...)) and lists of them; plain structs with their own Serialize(Serializer&),
// single or in lists. The kinds added after the first ones have default implementations that list
// nothing, so a serializer that only needs plain values need not know them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"
#include "engine/math/Math.h"

namespace kestrel {

class GameObject;
class Component;

/// The declared type of an asset field: what an asset named by a template must be.
struct AssetType {
    const std::type_info* type = nullptr;
    bool (*accepts)(const Object& asset) = nullptr;

    template <class T>
    static AssetType Of() {
        static_assert(std::is_base_of_v<Object, T>, "assets are engine objects");
        return {&typeid(T), [](const Object& o) { return dynamic_cast<const T*>(&o) != nullptr; }};
    }
};

class Serializer {
public:
    virtual ~Serializer() = default;
    /// True while fields are being read into the component (template load), false while written.
    virtual bool reading() const = 0;
    /// True while a component drops the references it holds (its destruction): typed reference
    /// helpers then take the cleared value back although nothing is being read.
    virtual bool clearing() const { return false; }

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

    virtual void Field(const char* name, std::vector<double>& v) {}
    virtual void Field(const char* name, std::vector<Vector2>& v) {}
    virtual void Field(const char* name, std::vector<Vector3>& v) {}
    virtual void Field(const char* name, std::vector<Vector4>& v) {}
    virtual void Field(const char* name, std::vector<Color>& v) {}
    /// A float curve and a colour gradient (value types).
    virtual void Field(const char* name, AnimationCurve& v) {}
    virtual void Field(const char* name, Gradient& v) {}
    /// A list of references to objects of the same tree (elements may be null).
    virtual void Field(const char* name, std::vector<std::shared_ptr<GameObject>>& v) {}
    /// A list of references to components of `typeName` (elements may be null).
    virtual void ComponentListField(const char* name, std::vector<std::shared_ptr<Component>>& v,
                                    const char* typeName) {}
    /// An asset (a material, mesh, texture...) of the declared type, or null. Templates name it by
    /// its stored name; copies of live objects share the same asset object.
    virtual void AssetField(const char* name, std::shared_ptr<Object>& v, const AssetType& type) {}
    virtual void AssetListField(const char* name, std::vector<std::shared_ptr<Object>>& v,
                                const AssetType& type) {}

    /// Plain structs. BeginStruct answers whether the struct's fields follow (false: the data has
    /// none, the struct keeps its values); EndStruct closes it. BeginStructList answers the number
    /// of elements that follow (reading: the number in the data; writing: `size`), or kNoList when
    /// the data has none; each element is framed by BeginElement/EndElement. Use Struct/StructList.
    static constexpr size_t kNoList = static_cast<size_t>(-1);
    virtual bool BeginStruct(const char* name) { return false; }
    virtual void EndStruct() {}
    virtual size_t BeginStructList(const char* name, size_t size) { return kNoList; }
    virtual void BeginElement(size_t index) {}
    virtual void EndElement() {}
    virtual void EndStructList() {}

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
        if (reading() || clearing()) v = std::dynamic_pointer_cast<T>(c);
    }
    /// Typed list of component references.
    template <class T>
    void RefList(const char* name, std::vector<std::shared_ptr<T>>& v, const char* typeName) {
        std::vector<std::shared_ptr<Component>> list(v.begin(), v.end());
        ComponentListField(name, list, typeName);
        if (reading() || clearing()) {
            v.clear();
            for (auto& c : list)
                v.push_back(std::dynamic_pointer_cast<T>(c));
        }
    }
    /// Typed asset: Asset("mesh", sharedMesh).
    template <class T>
    void Asset(const char* name, std::shared_ptr<T>& v) {
        std::shared_ptr<Object> o = v;
        AssetField(name, o, AssetType::Of<T>());
        if (reading()) v = std::dynamic_pointer_cast<T>(o);
    }
    /// Typed list of assets: AssetList("materials", materials).
    template <class T>
    void AssetList(const char* name, std::vector<std::shared_ptr<T>>& v) {
        std::vector<std::shared_ptr<Object>> list(v.begin(), v.end());
        AssetListField(name, list, AssetType::Of<T>());
        if (reading()) {
            v.clear();
            for (auto& o : list)
                v.push_back(std::dynamic_pointer_cast<T>(o));
        }
    }
    /// A plain struct with its own `void Serialize(Serializer&)`, written as a JSON object.
    template <class S>
    void Struct(const char* name, S& v) {
        if (!BeginStruct(name)) return;
        v.Serialize(*this);
        EndStruct();
    }
    /// A list of plain structs; read elements start from a default-constructed S.
    template <class S>
    void StructList(const char* name, std::vector<S>& v) {
        size_t n = BeginStructList(name, v.size());
        if (n == kNoList) return;
        if (reading()) v.assign(n, S{});
        for (size_t i = 0; i < n && i < v.size(); ++i) {
            BeginElement(i);
            v[i].Serialize(*this);
            EndElement();
        }
        EndStructList();
    }
};

}  // namespace kestrel
