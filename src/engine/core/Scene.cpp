/*
 * Keeps the active and the persistent scene in one process-wide state and swaps the active one on
 * a load. During a frame LoadScene only records a name; ProcessPendingSceneLoad later hands it to
 * LoadSceneImmediate, which destroys the old roots, installs an empty scene, lets the loader fill
 * it and then runs the callbacks.
 */
#include "engine/core/Scene.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace kestrel {

void Scene::AddRoot(const std::shared_ptr<GameObject>& obj) {
    roots_.push_back(obj);
    obj->scene_ = this;
}

void Scene::RemoveRoot(const GameObject* obj) {
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [&](auto& g) { return g.get() == obj; }),
                 roots_.end());
}

namespace detail {

struct SceneState {
    std::unique_ptr<Scene> active = std::make_unique<Scene>("Untitled");
    std::unique_ptr<Scene> persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    SceneLoader loader;
    std::map<int, std::function<void(Scene&)>> loaded;
    int nextId = 1;
    std::string pending;
    bool hasPending = false;
};

SceneState& Scenes() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static SceneState* s = new SceneState();
    return *s;
}

void DestroyRoots(Scene& scene) {
    // A copy, so the loop holds even when destroying a root changes the scene's own list.
    auto roots = scene.GetRootGameObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        Object::DestroyImmediate(*it);
}

void ResetScenes() {
    auto& s = Scenes();
    DestroyRoots(*s.active);
    DestroyRoots(*s.persistent);
    s.active = std::make_unique<Scene>("Untitled");
    s.persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    s.pending.clear();
    s.hasPending = false;
}

void ProcessPendingSceneLoad() {
    auto& s = Scenes();
    if (!s.hasPending) return;
    std::string name = s.pending;
    // Cleared before the load, so a request made while it runs is not wiped afterwards and a
    // failed load is not retried.
    s.hasPending = false;
    try {
        SceneManager::LoadSceneImmediate(name);
    } catch (const std::exception& e) {
        Debug::LogError(std::string("SceneManager.LoadScene: ") + e.what());
    }
}

}  // namespace detail

Scene* SceneManager::GetActiveScene() {
    return detail::Scenes().active.get();
}
Scene* SceneManager::GetPersistentScene() {
    return detail::Scenes().persistent.get();
}

void SceneManager::LoadScene(const std::string& name) {
    auto& s = detail::Scenes();
    // A later request in the same frame replaces an earlier one; only the last name is loaded.
    s.pending = name;
    s.hasPending = true;
    if (!Engine::Get().inFrame()) detail::ProcessPendingSceneLoad();
}

void SceneManager::LoadSceneImmediate(const std::string& name) {
    auto& s = detail::Scenes();
    // Checked before anything is destroyed: without a loader the old scene stays as it was.
    if (!s.loader) throw std::runtime_error("no scene loader installed (scene " + name + ")");
    detail::DestroyRoots(*s.active);
    // In place before the loader runs, so GetActiveScene already gives the new scene. If the
    // loader throws, this scene stays active and the callbacks are skipped.
    s.active = std::make_unique<Scene>(name);
    Time::timeSinceLevelLoad = 0.0;
    s.loader(name);
    // Copied so that a callback can add or remove entries; one removed during the pass is still
    // called.
    auto callbacks = s.loaded;
    for (auto& [id, cb] : callbacks)
        cb(*s.active);
}

void SceneManager::SetLoader(SceneLoader loader) {
    detail::Scenes().loader = std::move(loader);
}

int SceneManager::AddSceneLoaded(std::function<void(Scene&)> callback) {
    auto& s = detail::Scenes();
    s.loaded[s.nextId] = std::move(callback);
    return s.nextId++;
}

void SceneManager::RemoveSceneLoaded(int id) {
    detail::Scenes().loaded.erase(id);
}

bool SceneManager::HasPendingLoad() {
    return detail::Scenes().hasPending;
}

}  // namespace kestrel
