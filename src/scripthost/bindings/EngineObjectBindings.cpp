// Engine objects: the object base, game objects, components, behaviours, transforms and audio clips.

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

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

    ClassBuilder<AudioClip>(L, "AudioClip")
        .Base<Object>()
        .Property("samples", [](AudioClip& c) { return c.samples(); })
        .Property("channels", [](AudioClip& c) { return c.channels(); })
        .Property("frequency", [](AudioClip& c) { return c.frequency(); })
        .Property("length", [](AudioClip& c) { return c.length(); });

    ClassBuilder<GameObject>(L, "GameObject")
        .Base<Object>()
        .Constructor([] { return GameObject::Create(); },
                     [](const std::string& n) { return GameObject::Create(n); })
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
        .Static("Find", &GameObject::Find)
        .Static("FindWithTag", &GameObject::FindWithTag)
        .Static("DontDestroyOnLoad", &GameObject::DontDestroyOnLoad);

    ClassBuilder<Component>(L, "Component")
        .Base<Object>()
        .Property("gameObject", &Component::gameObjectRef)
        .Property("transform",
                  [](Component& c) -> std::shared_ptr<Transform> {
                      auto go = c.gameObjectRef();
                      return go ? go->transformRef() : nullptr;
                  })
        .Property("tag", [](Component& c) { return c.tag(); })
        .Method("CompareTag", &Component::CompareTag);

    ClassBuilder<Behaviour>(L, "Behaviour")
        .Base<Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);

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
