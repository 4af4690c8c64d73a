#pragma once
// Object templates: a tree of objects with their transforms, components and fields, read from the
// JSON format of docs/formats/templates.md. A template is parsed and checked once (syntax, format
// version, component types, field types, references) and is immutable after; one template may be
// instantiated any number of times and shared freely. Thread: main.

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/AssetResolver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace kestrel {

namespace detail {
class ObjectTree;
}

class ObjectTemplate final : public Object {
public:
    /// Parses template JSON; `source` names it in error messages (a file path, say). Asset names
    /// in fields are looked up through `assets` during the call (see AssetResolver.h); the template
    /// keeps the assets found. Throws AssetError naming the source and the JSON path of the first
    /// problem (an asset that is missing or of the wrong type included).
    static std::shared_ptr<ObjectTemplate> Parse(std::string_view json, const std::string& source,
                                                 AssetResolver* assets = nullptr);
    /// Reads and parses a file. A missing or unreadable file throws AssetError as well.
    static std::shared_ptr<ObjectTemplate> LoadFile(const std::string& path, AssetResolver* assets = nullptr);
    /// A template of a live object and its children as they are now. Assets are written by the
    /// name they were loaded under and the template holds the same asset objects. A field that
    /// refers to an object outside them, an asset that was not loaded (made in code), or a
    /// component of an unregistered type throws AssetError.
    static std::shared_ptr<ObjectTemplate> FromObject(const GameObject& root);

    /// The template as JSON text in the documented format.
    std::string ToJson(bool pretty = true) const;
    /// Where the template came from (as given to Parse, or the file path).
    const std::string& source() const;
    /// name() is the root object's name.

    /// The parsed form, for the engine's own loaders (asset bundles).
    const detail::ObjectTree& tree() const { return *tree_; }

private:
    explicit ObjectTemplate(std::shared_ptr<const detail::ObjectTree> tree);
    std::shared_ptr<const detail::ObjectTree> tree_;
};

/// Creates the template's objects and returns the root, named "<root name>(Clone)". Without a
/// parent the root goes to the active scene; with one it becomes its child with the template's
/// local position, rotation and scale. Awake and OnEnable run as usual once the whole tree exists
/// and every reference field is set. If anything fails (a component's Awake throws, say) every
/// object made is destroyed again and the exception passes on.
std::shared_ptr<GameObject> Instantiate(const ObjectTemplate& original, Transform* parent = nullptr);
/// As above; a null template throws std::invalid_argument (as does a destroyed parent, for every
/// overload).
std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<ObjectTemplate>& original,
                                        Transform* parent = nullptr);
/// Copies a live object and its children through their serialized fields: references inside the
/// copied tree point into the copy, references outside it stay as they are. Without a parent the
/// copy takes the original's world position and rotation; with one, its local values. Asset fields
/// of the copy hold the same asset objects as the original's. State that
/// a component does not list in Serialize() is not copied. A null or destroyed original throws
/// std::invalid_argument; an unregistered component type throws AssetError.
std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original,
                                        Transform* parent = nullptr);

}  // namespace kestrel
