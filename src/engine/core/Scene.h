#pragma once
// Scenes own their root objects. One scene is active (new objects go there); a hidden scene holds
// objects that survive scene loads. Loading a scene replaces every other scene at the end of the
// frame in which it was asked for. Thread: main.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {

class GameObject;

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const std::vector<std::shared_ptr<GameObject>>& GetRootGameObjects() const { return roots_; }
    bool isLoaded() const { return loaded_; }

private:
    friend class GameObject;
    friend class Transform;
    friend class SceneManager;
    friend class Engine;
    void AddRoot(const std::shared_ptr<GameObject>& obj);
    void RemoveRoot(const GameObject* obj);

    std::string name_;
    std::vector<std::shared_ptr<GameObject>> roots_;
    bool loaded_ = true;
};

/// Fills a freshly created scene with its objects; throws on a missing or broken scene.
using SceneLoader = std::function<void(const std::string& sceneName)>;

class SceneManager {
public:
    static Scene* GetActiveScene();
    /// The hidden scene of objects marked to survive loads.
    static Scene* GetPersistentScene();
    /// Loads `name` at the end of this frame: every object not marked to survive is destroyed.
    static void LoadScene(const std::string& name);
    /// Loads now (outside a frame: start-up and tests). Throws what the loader throws.
    static void LoadSceneImmediate(const std::string& name);
    static void SetLoader(SceneLoader loader);
    /// Called after a scene's objects were created.
    static int AddSceneLoaded(std::function<void(Scene&)> callback);
    static void RemoveSceneLoaded(int id);
    static bool HasPendingLoad();
};

}  // namespace kestrel
