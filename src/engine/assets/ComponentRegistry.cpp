/*
 * Connects component type names, as written in asset documents, with C++ types. One table finds an
 * entry by name, for creating components and testing their type; the other finds the name by C++
 * type, for naming an existing component. Both are filled with the engine's own types on first
 * use, and RegisterType adds further ones through the same checks. Registration mistakes throw
 * std::logic_error, while unknown names met by Create or IsA throw AssetError.
 */
#include "engine/assets/ComponentRegistry.h"

#include <map>
#include <stdexcept>
#include <unordered_map>

#include "engine/assets/AssetError.h"
#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Renderer.h"

namespace kestrel {

namespace {

// What is known about one registered name. An empty factory marks a type that can be tested for
// but not created.
struct Entry {
    std::type_index type;
    std::function<std::shared_ptr<Component>()> factory;  // empty for base names
    std::function<bool(const Component&)> isA;
    bool isTransform;
};

struct Tables {
    std::map<std::string, Entry> byName;
    std::unordered_map<std::type_index, std::string> byType;
};

// Keeps names and types one to one: a name stands for one type, and a type has one name. Repeating
// the same pair is harmless, but the first entry stays, so a different factory or test passed the
// second time is ignored.
void Add(Tables& t, const std::string& name, Entry entry) {
    if (name.empty()) throw std::logic_error("ComponentRegistry: empty type name");
    if (auto it = t.byName.find(name); it != t.byName.end()) {
        if (it->second.type == entry.type) return;
        throw std::logic_error("ComponentRegistry: type name \"" + name +
                               "\" is already registered for another type");
    }
    if (auto it = t.byType.find(entry.type); it != t.byType.end())
        throw std::logic_error("ComponentRegistry: type is already registered as \"" + it->second +
                               "\", not \"" + name + "\"");
    // Both conflict checks come before the first insertion, so a rejected registration leaves the
    // tables unchanged.
    t.byType.emplace(entry.type, name);
    t.byName.emplace(name, std::move(entry));
}

// Entry for a default-constructible component. Its test uses dynamic_cast, so objects of classes
// derived from T match too.
template <class T>
Entry Creatable() {
    return {typeid(T), [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); },
            [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }, false};
}

Tables& Get() {
    // The built-ins go into a local Tables passed to Add directly; calling Get from here would
    // re-enter the static's own initialization.
    static Tables tables = [] {
        Tables t;
        // With no factory, "Component" works in IsA, where it matches every component, but Create
        // refuses it.
        Add(t, "Component", {typeid(Component), nullptr, [](const Component&) { return true; }, false});
        Add(t, "Behaviour",
            {typeid(Behaviour), nullptr,
             [](const Component& c) { return dynamic_cast<const Behaviour*>(&c) != nullptr; }, false});
        Add(t, "Transform",
            {typeid(Transform),
             [] { return std::static_pointer_cast<Component>(std::make_shared<Transform>()); },
             [](const Component& c) { return dynamic_cast<const Transform*>(&c) != nullptr; }, true});
        Add(t, "Camera", Creatable<Camera>());
        Add(t, "Light", Creatable<Light>());
        Add(t, "SceneSky", Creatable<SceneSky>());
        Add(t, "Renderer",
            {typeid(Renderer), nullptr,
             [](const Component& c) { return dynamic_cast<const Renderer*>(&c) != nullptr; }, false});
        Add(t, "MeshFilter", Creatable<MeshFilter>());
        Add(t, "MeshRenderer", Creatable<MeshRenderer>());
        Add(t, "SkinnedMeshRenderer", Creatable<SkinnedMeshRenderer>());
        return t;
    }();
    return tables;
}

// The returned pointer stays good as more types are registered, since map nodes do not move and
// entries are never removed or replaced.
const Entry* Find(const std::string& name) {
    auto& t = Get();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : &it->second;
}

}  // namespace

void ComponentRegistry::RegisterType(const std::string& typeName, std::type_index type,
                                     std::function<std::shared_ptr<Component>()> factory,
                                     std::function<bool(const Component&)> isA, bool isTransform) {
    Add(Get(), typeName, Entry{type, std::move(factory), std::move(isA), isTransform});
}

bool ComponentRegistry::IsRegistered(const std::string& typeName) {
    return Find(typeName) != nullptr;
}

// False both for an unknown name and for a base type; Create tells the two apart in its error
// messages.
bool ComponentRegistry::IsCreatable(const std::string& typeName) {
    const Entry* e = Find(typeName);
    return e && e->factory;
}

bool ComponentRegistry::IsTransformType(const std::string& typeName) {
    const Entry* e = Find(typeName);
    return e && e->isTransform;
}

std::shared_ptr<Component> ComponentRegistry::Create(const std::string& typeName) {
    const Entry* e = Find(typeName);
    if (!e) throw AssetError("unknown component type \"" + typeName + "\"");
    if (!e->factory)
        throw AssetError("component type \"" + typeName + "\" is a base type and cannot be created");
    return e->factory();
}

// Looks up the exact dynamic type. An object of an unregistered class derived from a registered
// one does not get the base's name, but whatever its own TypeName returns.
std::string ComponentRegistry::NameOf(const Component& component) {
    auto& t = Get();
    if (auto it = t.byType.find(std::type_index(typeid(component))); it != t.byType.end()) return it->second;
    return component.TypeName();
}

bool ComponentRegistry::IsA(const Component& component, const std::string& typeName) {
    // An empty name sets no restriction, so any component passes. This comes before the lookup
    // because no entry can have an empty name, and the lookup would end in the unknown-type error.
    if (typeName.empty()) return true;
    const Entry* e = Find(typeName);
    if (!e) throw AssetError("unknown component type \"" + typeName + "\"");
    return e->isA(component);
}

}  // namespace kestrel
