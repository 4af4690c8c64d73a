// Engine objects: the object base, game objects, components, behaviours, transforms and audio clips.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

// Components by the name their type is registered under ("Rigidbody", "BoxCollider"; base names
// such as "Collider" or "Behaviour" match every type derived from them). An unknown name is an
// error rather than a silent nil.
void CheckTypeName(const std::string& type, const char* member) {
    if (!ComponentRegistry::IsRegistered(type))
        throw std::invalid_argument(std::string(member) + ": no component type is registered as \"" + type +
                                    "\"");
}

// Answers the object's own components of the type, in the order components() holds them. The name
// is checked before the object, so a misspelt type is reported even when the object is gone too.
// With `firstOnly` the result has at most one entry.
std::vector<std::shared_ptr<Component>> ComponentsOf(GameObject& g, const std::string& type,
                                                     const char* member, bool firstOnly) {
    CheckTypeName(type, member);
    std::vector<std::shared_ptr<Component>> out;
    for (const auto& c : Live(g, member).components()) {
        // A destroyed component can still sit in the list, so it is skipped here rather than
        // handed to a script. IsA, not a comparison of names, is what lets "Collider" find a
        // BoxCollider.
        if (c->IsDestroyed() || !ComponentRegistry::IsA(*c, type)) continue;
        out.push_back(c);
        if (firstOnly) break;
    }
    return out;
}

// No match answers a null pointer, not an error; only an unregistered name throws, inside
// ComponentsOf.
std::shared_ptr<Component> FirstComponent(GameObject& g, const std::string& type, const char* member) {
    auto found = ComponentsOf(g, type, member, true);
    return found.empty() ? nullptr : found.front();
}

// Components of the type on the object and its descendants, depth first, the object first. Inactive
// objects (and what is below them) count only with `includeInactive`.
void CollectInChildren(GameObject& g, const std::string& type, bool includeInactive, bool firstOnly,
                       std::vector<std::shared_ptr<Component>>& out) {
    // Returning here prunes the whole subtree. The test applies to the starting object as well: an
    // inactive root without `includeInactive` gives an empty result even if it carries the
    // component itself.
    if (g.IsDestroyed() || (!includeInactive && !g.activeInHierarchy())) return;
    for (const auto& c : g.components()) {
        if (c->IsDestroyed() || !ComponentRegistry::IsA(*c, type)) continue;
        out.push_back(c);
        if (firstOnly) return;
    }
    // A component on the object itself has already been taken at this point, which is what puts a
    // parent's matches before those of its children.
    Transform* t = g.transform();
    for (int i = 0; t && i < t->childCount(); ++i) {
        Transform* child = t->GetChild(i);
        if (!child || !child->gameObject()) continue;
        CollectInChildren(*child->gameObject(), type, includeInactive, firstOnly, out);
        // `out` starts empty in InChildren, so with `firstOnly` anything in it means the last
        // child's subtree had the match. With children A and B and a match somewhere below A, B is
        // never visited.
        if (firstOnly && !out.empty()) return;
    }
}

// Checks the name and the starting object once, then leaves the walk to CollectInChildren. The
// recursion makes no further name checks, and it passes over destroyed descendants silently
// instead of raising an error for them.
std::vector<std::shared_ptr<Component>> InChildren(GameObject& g, const std::string& type,
                                                   bool includeInactive, bool firstOnly, const char* member) {
    CheckTypeName(type, member);
    std::vector<std::shared_ptr<Component>> out;
    CollectInChildren(Live(g, member), type, includeInactive, firstOnly, out);
    return out;
}

// The first component of the type on the object or the nearest ancestor that has one.
std::shared_ptr<Component> InParent(GameObject& g, const std::string& type, const char* member) {
    CheckTypeName(type, member);
    // The walk begins at the object's own transform, so a match on the object wins over one on its
    // parent, and it ends at the root, whose parent is null. Unlike the search through children,
    // it never looks at whether an object is active.
    for (Transform* t = Live(g, member).transform(); t; t = t->parent()) {
        GameObject* owner = t->gameObject();
        if (!owner) continue;
        for (const auto& c : owner->components())
            if (!c->IsDestroyed() && ComponentRegistry::IsA(*c, type)) return c;
    }
    return nullptr;
}

// Reduces an InChildren result to one component or null. The callers pass `firstOnly` as true, so
// the vector holds at most one entry and no further matches are gathered only to be dropped.
std::shared_ptr<Component> FirstOf(std::vector<std::shared_ptr<Component>> v) {
    return v.empty() ? nullptr : v.front();
}

// A new component of the registered type on the object, returned as its own class. Base names
// (which cannot be created) and transform types (an object has exactly one transform) are errors.
std::shared_ptr<Component> AddNamedComponent(GameObject& g, const std::string& type) {
    const char* member = "GameObject.AddComponent";
    CheckTypeName(type, member);
    // Tested before IsCreatable so that a transform type gets the message about the single
    // transform, whether or not it could be created. All the refusals come before Create, so a
    // refused call leaves no half-made component behind.
    if (ComponentRegistry::IsTransformType(type))
        throw std::invalid_argument(std::string(member) + ": \"" + type +
                                    "\" is a transform type; an object has exactly one transform");
    if (!ComponentRegistry::IsCreatable(type))
        throw std::invalid_argument(std::string(member) + ": \"" + type +
                                    "\" is a base type and cannot be created");
    // Called only for its check; the returned reference is not needed. It stands before Create so
    // that nothing is built for an object that cannot take it.
    Live(g, member);
    auto c = ComponentRegistry::Create(type);
    // Attach and the return use the same pointer, so the script receives the very component that
    // now belongs to the object.
    g.Attach(c);
    return c;
}

// A new object whose transform is of the registered transform type ("RectTransform" for UI).
std::shared_ptr<GameObject> CreateWithTransform(const std::string& name, const std::string& type) {
    // The messages say "GameObject" alone because this function is registered as the third
    // constructor form, not as a named method.
    const char* member = "GameObject";
    CheckTypeName(type, member);
    // A transform type that cannot be created is refused here with the same message as a type that
    // is no transform at all.
    if (!ComponentRegistry::IsTransformType(type) || !ComponentRegistry::IsCreatable(type))
        throw std::invalid_argument(std::string(member) + ": \"" + type + "\" is not a transform type");
    // Create answers a general component pointer, and the cast gives null for anything that is not
    // a Transform. The IsTransformType test above is what the cast relies on.
    auto t = std::dynamic_pointer_cast<Transform>(ComponentRegistry::Create(type));
    return GameObject::CreateWithTransform(name, t);
}

// Turns a component into the game object that the search helpers work on. It throws when there is
// no owner, so callers can use the reference without a null test. `member` is the component's
// member, which keeps the script's own call in the message.
GameObject& OwnerOf(Component& c, const char* member) {
    GameObject* g = Live(c, member).gameObject();
    if (!g) throw std::runtime_error(std::string(member) + ": the object has been destroyed");
    return *g;
}

}  // namespace

// Registers the classes in order of derivation: each one comes after the class it names in Base.
// Keep that order when adding a class. Many entries are lambdas because a function pointer carries
// no default arguments; one lambda per argument count spells out each form a script may call, as
// with Destroy with and without a delay.
void ExportEngineObjects(lua_State* L) {
    ClassBuilder<Object>(L, "Object")
        .Property(
            "name", [](Object& o) { return o.name(); }, [](Object& o, const std::string& n) { o.SetName(n); })
        .Method("GetInstanceID", &Object::GetInstanceID)
        .Static(
            "Destroy", [](std::shared_ptr<Object> o) { Object::Destroy(o); },
            [](std::shared_ptr<Object> o, float delay) { Object::Destroy(o, delay); })
        .Static("DestroyImmediate", &Object::DestroyImmediate)
        .Static("IsNull", [](std::shared_ptr<Object> o) { return IsNull(o); });

    // Only getters are given, so the clip's figures are read-only for scripts.
    ClassBuilder<AudioClip>(L, "AudioClip")
        .Base<Object>()
        .Property("samples", [](AudioClip& c) { return c.samples(); })
        .Property("channels", [](AudioClip& c) { return c.channels(); })
        .Property("frequency", [](AudioClip& c) { return c.frequency(); })
        .Property("length", [](AudioClip& c) { return c.length(); });

    // Objects are built through the Create functions, never with a plain constructor: unnamed,
    // named, or named with a transform type. activeSelf and activeInHierarchy have no setter; a
    // script changes the state through SetActive.
    ClassBuilder<GameObject>(L, "GameObject")
        .Base<Object>()
        .Constructor([] { return GameObject::Create(); },
                     [](const std::string& n) { return GameObject::Create(n); }, &CreateWithTransform)
        .Property("transform", [](GameObject& g) { return g.transformRef(); })
        .Property("layer", &GameObject::layer, &GameObject::SetLayer)
        .Property(
            "tag", [](GameObject& g) { return g.tag(); }, &GameObject::SetTag)
        .Property("activeSelf", &GameObject::activeSelf)
        .Property("activeInHierarchy", &GameObject::activeInHierarchy)
        .Method("SetActive", &GameObject::SetActive)
        .Method("CompareTag", &GameObject::CompareTag)
        .Method(
            "SendMessage", [](GameObject& g, const std::string& m) { return g.SendMessage(m); },
            [](GameObject& g, const std::string& m, const std::string& a) { return g.SendMessage(m, a); })
        .Method("GetComponent",
                [](GameObject& g, const std::string& type) {
                    return FirstComponent(g, type, "GameObject.GetComponent");
                })
        .Method("GetComponents",
                [](GameObject& g, const std::string& type) {
                    return ComponentsOf(g, type, "GameObject.GetComponents", false);
                })
        .Method(
            "GetComponentInChildren",
            [](GameObject& g, const std::string& type) {
                // The two flags are `includeInactive` and `firstOnly`: without a second script
                // argument inactive objects are left out, and the search stops at the first match.
                return FirstOf(InChildren(g, type, false, true, "GameObject.GetComponentInChildren"));
            },
            [](GameObject& g, const std::string& type, bool inactive) {
                return FirstOf(InChildren(g, type, inactive, true, "GameObject.GetComponentInChildren"));
            })
        .Method(
            "GetComponentsInChildren",
            [](GameObject& g, const std::string& type) {
                // Same defaults as the single form, but with `firstOnly` false, so the whole
                // subtree is walked and a list is returned, empty when nothing matches.
                return InChildren(g, type, false, false, "GameObject.GetComponentsInChildren");
            },
            [](GameObject& g, const std::string& type, bool inactive) {
                return InChildren(g, type, inactive, false, "GameObject.GetComponentsInChildren");
            })
        .Method("GetComponentInParent",
                [](GameObject& g, const std::string& type) {
                    return InParent(g, type, "GameObject.GetComponentInParent");
                })
        .Method("AddComponent", &AddNamedComponent)
        .Static("Find", &GameObject::Find)
        .Static("FindWithTag", &GameObject::FindWithTag)
        .Static("DontDestroyOnLoad", &GameObject::DontDestroyOnLoad);

    ClassBuilder<Component>(L, "Component")
        .Base<Object>()
        .Property("gameObject", &Component::gameObjectRef)
        .Property("transform",
                  [](Component& c) -> std::shared_ptr<Transform> {
                      // A component without an owner answers a null transform here, whereas
                      // GetComponent and GetComponents below go through OwnerOf and raise an error
                      // when the owner is missing.
                      auto go = c.gameObjectRef();
                      return go ? go->transformRef() : nullptr;
                  })
        .Property("tag", [](Component& c) { return c.tag(); })
        .Method("CompareTag", &Component::CompareTag)
        .Method("GetComponent",
                [](Component& c, const std::string& type) {
                    // OwnerOf runs before FirstComponent checks the type name, so a missing owner
                    // is reported ahead of an unregistered type.
                    return FirstComponent(OwnerOf(c, "Component.GetComponent"), type,
                                          "Component.GetComponent");
                })
        .Method("GetComponents", [](Component& c, const std::string& type) {
            return ComponentsOf(OwnerOf(c, "Component.GetComponents"), type, "Component.GetComponents",
                                false);
        });

    ClassBuilder<Behaviour>(L, "Behaviour")
        .Base<Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

    // Assigning `parent` calls SetParent with the parent alone, the same as the one-argument
    // method; only the two-argument form lets a script choose the second value. lossyScale,
    // forward, right, up and childCount are registered without setters and are read-only.
    ClassBuilder<Transform>(L, "Transform")
        .Base<Component>()
        .Property(
            "parent", [](Transform& t) -> Transform* { return t.parent(); },
            [](Transform& t, Transform* p) { t.SetParent(p); })
        .Property("childCount", &Transform::childCount)
        .Property("position", &Transform::position, &Transform::SetPosition)
        .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
        .Property("rotation", &Transform::rotation, &Transform::SetRotation)
        .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
        .Property("lossyScale", &Transform::lossyScale)
        .Property("forward", &Transform::forward)
        .Property("right", &Transform::right)
        .Property("up", &Transform::up)
        .Method(
            "SetParent", [](Transform& t, Transform* p) { t.SetParent(p); },
            [](Transform& t, Transform* p, bool stays) { t.SetParent(p, stays); })
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", &Transform::Find)
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("IsChildOf", [](Transform& t, Transform* o) { return t.IsChildOf(o); })
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("Translate", [](Transform& t, Vector3 d) { t.Translate(d); })
        .Method("Rotate", [](Transform& t, Vector3 e) { t.Rotate(e); })
        .Method("LookAt", [](Transform& t, Vector3 p) { t.LookAt(p); });
}

}  // namespace ardenvale::bindings
