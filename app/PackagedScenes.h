#pragma once
// Scenes that come in scene bundles (`*.kestrel`) rather than as scene files: finding the bundle
// that holds a scene among the bundles the manifest lists, and opening it with its dependencies.
// Thread: main.

#include <stdexcept>
#include <string>

namespace ardenvale {

/// A scene bundle or one of its dependencies that is listed but cannot be opened.
class PackagedSceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Opens the scene bundle that holds the scene `sceneName` (its "scene" value) and every bundle it
/// depends on, each from the writable data directory when the update brought it there, else from
/// the packaged assets (ABDLManager::GetFullPathByMd5), and reads the manifest so that the
/// scene's assets are found in those dependencies. Afterwards SceneManager::LoadScene(sceneName)
/// builds the scene from the bundle (AssetBundle::InstallSceneLoader). Scene bundles that do not
/// hold it are closed again. Returns false, with nothing left open, when there is no manifest or
/// no listed scene bundle holds the scene. A scene bundle whose dependencies do not all open is
/// passed over; when no other holds the scene, PackagedSceneError names the first such bundle and
/// the dependency (nothing is left open then either).
/// The bundles stay open (held here) until ClosePackagedScenes.
bool OpenPackagedScene(const std::string& sceneName);

/// Changes to the scene `sceneName` behind the screen transition: opens it as OpenPackagedScene
/// does (a scene file in the resources directory needs nothing opened), then SceneDistort
/// photographs the main camera and shows the photograph over the interface camera, the scene
/// replaces the current one, and the photograph fades out once its fade-in is complete. The
/// interface camera ("UICamera") carries the photograph only while it survives the change, which
/// the game arranges by keeping its interface across scene loads; without it, or without the
/// transition's template, the scene changes without the transition. Returns false, leaving the
/// current scene as it was, when neither a scene file nor a scene bundle holds the scene;
/// PackagedSceneError as OpenPackagedScene.
bool SwitchPackagedScene(const std::string& sceneName);

/// Makes interface sprites named by scenes and templates (an Image's "sprite") resolve from the
/// textures of the bundles OpenPackagedScene opened, in the order they were opened, before the
/// packaged resources directory (kestrel::Sprite::Resolve's own lookup), so that a scene from a
/// bundle can name the art it ships with. A name that is neither resolves to no sprite.
void InstallPackagedSpriteResolver();

/// Closes every bundle OpenPackagedScene opened, destroying the assets loaded from them.
void ClosePackagedScenes();

}  // namespace ardenvale
