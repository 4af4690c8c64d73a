#pragma once
// Names of component types as they appear in templates and scenes ("LaunchMono", "Transform").
// A type is registered once under one name; templates create components by that name, and the
// writer looks up the name of a live component's exact type. Thread: main (register at start-up,
// before the first template is read).
//
// Contract for registered types: default-constructible; the constructor does not rely on an owning
// object (the template reader constructs detached instances to check a template's fields), and
// Serialize() only lists fields, calling its base first.
//
// Built in: "Transform" (creatable, the default transform), "Component" and "Behaviour" (base
// names, usable as the expected type of a component reference, not creatable), and the render
// components "Camera", "Light", "MeshFilter", "MeshRenderer", "SkinnedMeshRenderer" with the base
// name "Renderer".

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace kestrel {

class ComponentRegistry {
public:
    /// Registers T under `typeName`. Registering the same pair again does nothing; a name taken by
    /// another type, or T already registered under another name, throws std::logic_error.
    template <class T>
    static void Register(const std::string& typeName) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        static_assert(std::is_default_constructible_v<T> && !std::is_abstract_v<T>,
                      "a creatable component type needs a default constructor");
        RegisterType(
            typeName, typeid(T), [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); },
            [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
            std::is_base_of_v<Transform, T>);
    }
    /// Registers a base type name that references may expect ("Graphic" for any UI graphic). Base
    /// names cannot be created from a template.
    template <class T>
    static void RegisterBase(const std::string& typeName) {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        RegisterType(
            typeName, typeid(T), nullptr,
            [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
            std::is_base_of_v<Transform, T>);
    }

    static bool IsRegistered(const std::string& typeName);
    /// Registered and creatable (not a base name).
    static bool IsCreatable(const std::string& typeName);
    /// A registered type derived from Transform (goes in an object's "transform", not its components).
    static bool IsTransformType(const std::string& typeName);

    /// A new component that belongs to no object yet. Throws AssetError naming the type for an
    /// unknown or base-only name.
    static std::shared_ptr<Component> Create(const std::string& typeName);

    /// The registered name of the component's exact type; failing that its TypeName(); else "".
    static std::string NameOf(const Component& component);

    /// Whether the component is of the type registered as `typeName` (or derived from it). An
    /// empty name or "Component" accepts every component. Throws AssetError for an unknown name.
    static bool IsA(const Component& component, const std::string& typeName);

private:
    static void RegisterType(const std::string& typeName, std::type_index type,
                             std::function<std::shared_ptr<Component>()> factory,
                             std::function<bool(const Component&)> isA, bool isTransform);
};

}  // namespace kestrel
