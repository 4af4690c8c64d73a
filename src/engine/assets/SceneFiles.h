#pragma once
// Scenes loaded by name from the packaged resources: the scene "Launch" is the file
// `<Application::resourcesPath>/Launch.scene.json` (a name may have folders: "Maps/Town" is
// `Maps/Town.scene.json`). The file's "scene" key must equal the name it is loaded by.
// Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace kestrel {

class SceneFiles {
public:
    static constexpr const char* kExtension = ".scene.json";

    /// The file of a scene. Throws AssetError for a name with "..", an absolute name, or when
    /// the resources directory is not set.
    static std::string PathFor(const std::string& sceneName);
    /// Reads the scene file and creates its objects in the active scene. Throws AssetError (a
    /// missing file included); nothing is created then.
    static std::vector<std::shared_ptr<GameObject>> LoadInto(const std::string& sceneName);
    /// Makes LoadInto the loader of SceneManager.
    static void Install();
};

}  // namespace kestrel
