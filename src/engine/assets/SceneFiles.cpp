/*
 * Maps a scene name to its file, checks that the file belongs to that name, creates its objects
 * and offers this as the loader of SceneManager.
 */
#include "engine/assets/SceneFiles.h"

#include "engine/assets/AssetError.h"
#include "engine/assets/SceneAsset.h"
#include "engine/assets/detail/ObjectTree.h"
#include "engine/assets/detail/ResourcePath.h"
#include "engine/core/Scene.h"

namespace kestrel {

std::string SceneFiles::PathFor(const std::string& sceneName) {
    std::string why;
    std::string file = detail::ResourceFile(sceneName, kExtension, why);
    if (file.empty()) throw AssetError("scene \"" + sceneName + "\"", {}, "rejected scene name: " + why);
    return file;
}

std::vector<std::shared_ptr<GameObject>> SceneFiles::LoadInto(const std::string& sceneName) {
    std::string file = PathFor(sceneName);
    auto text = detail::ReadWholeFile(file);
    if (!text) throw AssetError(file, {}, "no scene file for scene \"" + sceneName + "\"");
    auto scene = SceneAsset::Parse(*text, file);
    // The comparison is exact, case and folders included: Maps/Town.scene.json must name
    // "Maps/Town". It comes before Instantiate, so a mismatch creates no objects.
    if (scene->sceneName() != sceneName)
        throw AssetError(
            file, "$.scene",
            "the file names scene \"" + scene->sceneName() + "\" but was loaded as \"" + sceneName + "\"");
    return scene->Instantiate();
}

void SceneFiles::Install() {
    // The loader has no use for the returned list and drops it; an AssetError passes through to
    // whoever runs the loader.
    SceneManager::SetLoader([](const std::string& sceneName) { LoadInto(sceneName); });
}

}  // namespace kestrel
