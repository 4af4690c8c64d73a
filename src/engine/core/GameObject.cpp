/*
 * Creates scene objects, switches them on and off, finds them and tears them down. The tree lives
 * in the transforms: parents and children are reached through them, and the effective active state
 * and the scene come from walking up to the root. Switching first collects the behaviours of the
 * whole subtree, then calls them. Teardown has a fixed order: OnDisable and OnDestroy across the
 * subtree, then unlinking from the parent or scene, then marking everything destroyed.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace kestrel {

GameObject::GameObject(const std::string& name, std::shared_ptr<Transform> transform)
    : Object(name), transform_(std::move(transform)) {}

GameObject::~GameObject() = default;

std::shared_ptr<GameObject> GameObject::Create(const std::string& name) {
    return CreateWithTransform(name, std::make_shared<Transform>());
}

std::shared_ptr<GameObject> GameObject::CreateWithTransform(const std::string& name,
                                                            std::shared_ptr<Transform> transform) {
    // The transform is wired up here rather than through Attach. It becomes the first entry of
    // components_, so GetComponent finds it like any other component.
    std::shared_ptr<GameObject> go(new GameObject(name, transform));
    transform->gameObject_ = go.get();
    go->components_.push_back(transform);
    SceneManager::GetActiveScene()->AddRoot(go);
    return go;
}

void GameObject::SetLayer(int layer) {
    // Out-of-range layers go to the nearest end: 40 becomes 31, -1 becomes 0.
    layer_ = std::clamp(layer, 0, 31);
}

bool GameObject::activeInHierarchy() const {
    if (IsDestroyed()) return false;
    for (Transform* t = transform_.get(); t; t = t->parent())
        if (!t->gameObject()->activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on || IsDestroyed()) return;
    // The effective state must be read before the flag changes. Under an inactive parent it is
    // false before and after, so PropagateActive returns early and calls no behaviour.
    bool was = activeInHierarchy();
    activeSelf_ = on;
    PropagateActive(was);
}

void GameObject::PropagateActive(bool wasActive) {
    if (wasActive == activeInHierarchy()) return;
    std::vector<std::shared_ptr<Behaviour>> all;
    CollectBehaviours(all, true);
    for (auto& b : all) {
        if (b->IsDestroyed()) continue;
        // Read again for each behaviour: if one of these calls switches the object again, the
        // remaining behaviours follow the new state.
        if (activeInHierarchy())
            b->Activate();
        else
            b->Deactivate();
    }
}

// Appends this object's behaviours in component order, then each child's subtree. Without
// includeInactive, a switched-off object also cuts off everything below it.
void GameObject::CollectBehaviours(std::vector<std::shared_ptr<Behaviour>>& out, bool includeInactive) {
    if (!includeInactive && !activeSelf_) return;
    for (auto& c : components_)
        if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) out.push_back(b);
    for (auto& child : std::vector<std::shared_ptr<GameObject>>(transform_->children_))
        child->CollectBehaviours(out, includeInactive);
}

Scene* GameObject::scene() const {
    const Transform* t = transform_.get();
    while (t->parent())
        t = t->parent();
    return t->gameObject()->scene_;
}

void GameObject::Attach(const std::shared_ptr<Component>& component) {
    if (!component || component->gameObject_) throw std::logic_error("component is already attached");
    if (IsDestroyed()) throw std::logic_error("cannot add a component to a destroyed object");
    // The link and the list entry come before Activate, so code run during activation can already
    // reach its object and sibling components.
    component->gameObject_ = this;
    components_.push_back(component);
    if (auto b = std::dynamic_pointer_cast<Behaviour>(component)) {
        Engine::Get().RegisterBehaviour(b);
        b->Activate();
    }
}

void GameObject::Detach(Component* component) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const std::shared_ptr<Component>& c) { return c.get() == component; });
    if (it != components_.end()) components_.erase(it);
}

namespace {

// Depth-first, parents before children. The walk starts at the roots and skips a switched-off
// object with its subtree, so a match is active in the hierarchy without walking up. If found is
// already set the call returns at once, which lets Find reuse the variable for the next scene.
void FindByName(const std::vector<std::shared_ptr<GameObject>>& list, const std::string& name,
                std::shared_ptr<GameObject>& found) {
    for (auto& go : list) {
        if (found) return;
        if (!go->activeSelf() || go->IsDestroyed()) continue;
        if (go->name() == name) {
            found = go;
            return;
        }
        std::vector<std::shared_ptr<GameObject>> children;
        for (int i = 0; i < go->transform()->childCount(); ++i)
            children.push_back(go->transform()->GetChild(i)->gameObject()->ref());
        FindByName(children, name, found);
    }
}

// Unlike FindByName this also visits inactive objects, so the callback has to test for activity
// itself.
template <class F>
void ForEachObject(const std::vector<std::shared_ptr<GameObject>>& list, F&& f) {
    for (auto& go : list) {
        if (go->IsDestroyed()) continue;
        f(go);
        std::vector<std::shared_ptr<GameObject>> children;
        for (int i = 0; i < go->transform()->childCount(); ++i)
            children.push_back(go->transform()->GetChild(i)->gameObject()->ref());
        ForEachObject(children, f);
    }
}

std::vector<Scene*> LoadedScenes() {
    std::vector<Scene*> s{SceneManager::GetActiveScene()};
    // A scene listed twice would make the tag search return its objects twice.
    if (SceneManager::GetPersistentScene() != s[0]) s.push_back(SceneManager::GetPersistentScene());
    return s;
}

}  // namespace

std::shared_ptr<GameObject> GameObject::Find(const std::string& nameOrPath) {
    if (nameOrPath.empty()) return nullptr;
    if (nameOrPath.find('/') == std::string::npos) {
        std::shared_ptr<GameObject> found;
        for (Scene* s : LoadedScenes())
            FindByName(s->GetRootGameObjects(), nameOrPath, found);
        return found;
    }
    // For "/A/B/C" the path becomes "A/B/C", rootName "A" and rest "B/C". For "/A" rest is empty
    // and only roots named A can match.
    std::string path = nameOrPath[0] == '/' ? nameOrPath.substr(1) : nameOrPath;
    auto slash = path.find('/');
    std::string rootName = path.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    for (Scene* s : LoadedScenes())
        for (auto& root : s->GetRootGameObjects()) {
            if (root->IsDestroyed() || root->name() != rootName) continue;
            Transform* t = rest.empty() ? root->transform() : root->transform()->Find(rest);
            // Roots may share a name, so a missing or inactive target moves on to the next root
            // instead of ending the search.
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject()->ref();
        }
    return nullptr;
}

std::shared_ptr<GameObject> GameObject::FindWithTag(const std::string& tag) {
    auto all = FindGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<GameObject>> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<std::shared_ptr<GameObject>> out;
    for (Scene* s : LoadedScenes())
        ForEachObject(s->GetRootGameObjects(), [&](const std::shared_ptr<GameObject>& go) {
            if (go->tag() == tag && go->activeInHierarchy()) out.push_back(go);
        });
    return out;
}

bool GameObject::SendMessage(const std::string& method, const std::string& arg) {
    bool handled = false;
    // The loop runs over a copy because a handler may add or remove components. It does not stop
    // at the first receiver; one that handles the message is enough for success.
    auto comps = components_;
    for (auto& c : comps) {
        auto b = std::dynamic_pointer_cast<Behaviour>(c);
        if (!b || b->IsDestroyed()) continue;
        if (b->HandleMessage(method, arg)) handled = true;
    }
    if (!handled) Debug::LogError("SendMessage " + method + " has no receiver on " + name() + "!");
    return handled;
}

void GameObject::DontDestroyOnLoad(const std::shared_ptr<GameObject>& obj) {
    if (IsNull(obj)) return;
    GameObject* root = obj->transform()->root()->gameObject();
    Scene* persistent = SceneManager::GetPersistentScene();
    if (root->scene_ == persistent) return;
    // Holds the root in the gap between leaving one scene and joining the other, when no scene
    // owns it.
    auto keep = root->ref();
    if (root->scene_) root->scene_->RemoveRoot(root);
    persistent->AddRoot(keep);
}

void GameObject::OnObjectDestroy() {
    // Disable everything first, then destroy callbacks, children before their parent's components.
    std::vector<std::shared_ptr<Behaviour>> all;
    CollectBehaviours(all, true);
    for (auto& b : all)
        if (b->live_) {
            // Cleared before OnDisable runs. A logged exception does not keep the remaining
            // behaviours from getting their call.
            b->live_ = false;
            try {
                b->OnDisable();
            } catch (const std::exception& e) {
                Debug::LogException(e);
            }
        }
    for (auto& b : all) {
        if (b->IsDestroyed()) continue;
        try {
            // Behaviours that were never awoken get no OnDestroy. This pass starts only after the
            // OnDisable pass has covered the whole subtree.
            if (b->awoken_) b->OnDestroy();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
    // The list entry erased below may be the last other reference, so this one keeps the object
    // alive until DestroyTree is done.
    auto self = ref();
    if (Transform* p = transform_->parent()) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), self), sib.end());
        transform_->parent_ = nullptr;
        transform_->MarkWorldChanged();
    } else if (scene_) {
        scene_->RemoveRoot(this);
    }
    DestroyTree();
}

// Expects the subtree's callbacks to have run and the link above to be cut. The object marks
// itself last, so its own IsDestroyed stays false while its components are torn down.
void GameObject::DestroyTree() {
    for (auto& child : transform_->children_) {
        child->transform_->parent_ = nullptr;
        child->transform_->MarkWorldChanged();
        child->DestroyTree();
    }
    transform_->children_.clear();
    // A copy, so changes to components_ during a component's teardown cannot upset the loop. The
    // transform is in this list too, and transform_ still holds it afterwards.
    for (auto& c : std::vector<std::shared_ptr<Component>>(components_)) {
        if (c->IsDestroyed()) continue;
        c->OnObjectDestroy();
    }
    components_.clear();
    scene_ = nullptr;
    MarkDestroyed();
}

}  // namespace kestrel
