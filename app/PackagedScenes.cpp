/*
 * Finds the bundle that holds a scene, keeps it open with its dependencies and serves sprites from
 * the open bundles. OpenPackagedScene adds to the list behind Kept(), the sprite resolver reads
 * that list afresh at each lookup, and ClosePackagedScenes empties it. SwitchPackagedScene closes
 * nothing, so bundles gather there over successive scene changes.
 */
#include "PackagedScenes.h"

#include <memory>
#include <vector>

#include "bundles/ABDLManager.h"
#include "common/AssetDataPath.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneFiles.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/io/File.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Sprite.h"
#include "render/post/SceneDistort.h"

namespace ardenvale {

namespace {

bool EndsWith(const std::string& s, const std::string& end) {
    // The size test comes first because the unsigned subtraction would wrap round for a name
    // shorter than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::shared_ptr<kestrel::AssetBundle> OpenBundle(const std::string& name) {
    const std::string path = ABDLManager::GetFullPathByMd5(name, false);
    if (!kestrel::File::Exists(path)) return nullptr;
    return kestrel::AssetBundle::LoadFromFile(path, 8);
}

// The bundles opened here; a bundle stays open while someone holds it.
std::vector<std::shared_ptr<kestrel::AssetBundle>>& Kept() {
    static std::vector<std::shared_ptr<kestrel::AssetBundle>> kept;
    return kept;
}

}  // namespace

void ClosePackagedScenes() {
    // The list is emptied before the first Unload, so a sprite lookup made in the meantime finds
    // no half-closed bundle in it.
    auto kept = std::move(Kept());
    Kept().clear();
    for (auto& b : kept)
        b->Unload(true);
}

bool OpenPackagedScene(const std::string& sceneName) {
    AssetDataPath::GetInstance();  // the packaged assets directory
    if (auto open = kestrel::AssetBundle::FindScene(sceneName)) return true;
    auto manifestBundle = OpenBundle("streamingassets");
    if (!manifestBundle) return false;
    auto manifest = manifestBundle->LoadAsset<kestrel::AssetBundleManifest>("AssetBundleManifest");
    // Passing false closes the bundle but keeps the manifest loaded from it, which the loop below
    // reads.
    manifestBundle->Unload(false);
    if (!manifest) return false;

    // Each scene bundle is opened with its dependencies (a scene names their assets), asked for
    // the scene, and closed again with what it opened when the scene is not there.
    std::string unopened;  // a scene bundle passed over because a dependency does not open
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        // An open bundle can be passed over: had it held the scene, FindScene above would have
        // found it.
        if (!EndsWith(name, ".kestrel") || kestrel::AssetBundle::FindOpen(name)) continue;
        auto holder = OpenBundle(name);
        if (!holder) continue;
        std::vector<std::shared_ptr<kestrel::AssetBundle>> opened{holder};
        auto closeAll = [&] {
            for (auto& b : opened)
                b->Unload(true);
        };
        holder->SetDependencies(manifest->GetAllDependencies(name));
        bool complete = true;
        for (const std::string& dependency : manifest->GetAllDependencies(name)) {
            // A dependency that is already open is not added to opened, so closeAll leaves it to
            // whoever opened it.
            if (kestrel::AssetBundle::FindOpen(dependency)) continue;
            auto bundle = OpenBundle(dependency);
            if (!bundle) {
                if (unopened.empty())
                    unopened = "the scene bundle \"" + name + "\" needs \"" + dependency +
                               "\", which does not open (" +
                               ABDLManager::GetFullPathByMd5(dependency, false) + ")";
                complete = false;
                break;
            }
            bundle->SetDependencies(manifest->GetAllDependencies(dependency));
            opened.push_back(bundle);
        }
        // The scene was not found before the loop, so a hit now comes from the bundles just
        // opened.
        if (!complete || !kestrel::AssetBundle::FindScene(sceneName)) {
            closeAll();
            continue;
        }
        Kept().insert(Kept().end(), opened.begin(), opened.end());
        kestrel::Debug::Log("ardenvale-client: scene \"" + sceneName + "\" from the bundle \"" + name +
                            "\" and " + std::to_string(opened.size() - 1) + " dependencies");
        return true;
    }
    // Thrown only after the whole list was tried, as a later bundle may still hold the scene.
    if (!unopened.empty()) throw PackagedSceneError("scene \"" + sceneName + "\": " + unopened);
    return false;
}

void InstallPackagedSpriteResolver() {
    kestrel::Sprite::SetResolver([](const std::string& name) -> std::shared_ptr<kestrel::Sprite> {
        std::shared_ptr<kestrel::Texture2D> texture;
        // A bundle can be closed elsewhere while it is still held here, hence the isOpen test.
        // When the name does not load as a texture, the search goes on to the next bundle.
        for (const auto& bundle : Kept())
            if (bundle->isOpen() && !bundle->isStreamedSceneAssetBundle() && bundle->Contains(name))
                if ((texture = bundle->LoadAsset<kestrel::Texture2D>(name))) break;
        if (!texture) texture = kestrel::Resources::LoadTexture(name);
        if (!texture || texture->width() == 0 || texture->height() == 0) return nullptr;
        auto sprite = kestrel::Sprite::Create(texture);
        sprite->SetName(name);
        return sprite;
    });
}

bool SwitchPackagedScene(const std::string& sceneName) {
    // Opening comes before the fade, so a false result or an exception leaves no transition begun.
    if (!kestrel::File::Exists(kestrel::SceneFiles::PathFor(sceneName)) && !OpenPackagedScene(sceneName))
        return false;
    SceneDistort::FadeIn(nullptr, nullptr);
    kestrel::SceneManager::LoadSceneImmediate(sceneName);
    SceneDistort::FadeOut();  // waits for the fade-in to complete
    return true;
}

}  // namespace ardenvale
