/*
 * Creates copies of templates under a parent and destroys objects again. Both AddChild forms check
 * the template, instantiate it and finish in Place, so live objects and asset templates end up
 * with the same local transform and layer. Destroy picks deferred or immediate destruction by
 * whether the application is playing.
 */
#include "ui/BriskTools.h"

#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Transform.h"

namespace ardenvale::Brisk::UI {

using kestrel::GameObject;

namespace {
bool Alive(const std::shared_ptr<GameObject>& go) {
    return !kestrel::IsNull(go);
}
}  // namespace

std::shared_ptr<GameObject> BriskTools::Place(const std::shared_ptr<GameObject>& parent,
                                              const std::shared_ptr<GameObject>& instance) {
    // Without a live parent the instance is returned as it was created: its transform and layer
    // are not reset.
    if (!instance || !Alive(parent)) return instance;
    kestrel::Transform* t = instance->transform();
    if (t->parent() != parent->transform()) t->SetParent(parent->transform(), false);
    t->SetLocalPosition(kestrel::Vector3::zero());
    t->SetLocalRotation(kestrel::Quaternion::identity());
    t->SetLocalScale(kestrel::Vector3::one());
    instance->SetLayer(parent->layer());
    return instance;
}

std::shared_ptr<GameObject> BriskTools::AddChild(const std::shared_ptr<GameObject>& parent,
                                                 const std::shared_ptr<GameObject>& prefab) {
    if (kestrel::IsNull(prefab))
        throw std::invalid_argument("BriskTools.AddChild: the template object is missing");
    auto instance = kestrel::Instantiate(prefab, Alive(parent) ? parent->transform() : nullptr);
    return Place(parent, instance);
}

std::shared_ptr<GameObject> BriskTools::AddChild(const std::shared_ptr<GameObject>& parent,
                                                 const std::shared_ptr<kestrel::ObjectTemplate>& prefab) {
    if (!prefab) throw std::invalid_argument("BriskTools.AddChild: the template is missing");
    auto instance = kestrel::Instantiate(*prefab, Alive(parent) ? parent->transform() : nullptr);
    return Place(parent, instance);
}

void BriskTools::Destroy(const std::shared_ptr<kestrel::Object>& obj) {
    if (kestrel::IsNull(obj)) return;
    // A transform stands for its whole object, so passing either one destroys the object with
    // everything on it. Another component matches neither cast, leaves go empty and is destroyed
    // alone further down.
    std::shared_ptr<GameObject> go = std::dynamic_pointer_cast<GameObject>(obj);
    if (!go)
        if (auto t = std::dynamic_pointer_cast<kestrel::Transform>(obj)) go = t->gameObjectRef();
    if (go) {
        if (kestrel::Application::isPlaying) {
            // Destruction waits for the end of the frame, so code that walks the old parent's
            // children before then would still meet the object without this step.
            go->transform()->SetParent(nullptr);
            kestrel::Object::Destroy(go);
        } else {
            kestrel::Object::DestroyImmediate(go);
        }
        return;
    }
    if (kestrel::Application::isPlaying)
        kestrel::Object::Destroy(obj);
    else
        kestrel::Object::DestroyImmediate(obj);
}

}  // namespace ardenvale::Brisk::UI
