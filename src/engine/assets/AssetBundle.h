#pragma once
// An open asset bundle: a container file (AssetBundleFormat.h) whose assets load on request, through
// the decoder of their kind (AssetDecoders.h).
//
// - Opening reads and checks the whole container; a file that is missing, cut short, of another
//   format or version, or whose table points outside it opens as null after one logged error naming
//   the file and the problem. Two open bundles never share a name: opening a second one with the name
//   of an open bundle fails the same way.
// - A bundle stays open until Unload; it keeps each asset it loaded and hands out the same object on
//   the next request. Unload(true) also destroys those objects (IsNull becomes true for them);
//   Unload(false) only lets go of them.
// - Templates, scenes and materials of a bundle name other assets ({"asset": name}); a name is looked
//   up in the bundle itself first, then in its dependencies in order (open bundles by name; one that
//   is not open is passed over). Loaded assets remember their stored name (StoredAssetName), which
//   writing a template gives back.
// - Scene bundles hold scenes, and the navigation meshes those scenes name: their scenes are loaded
//   by scene name through the scene manager (InstallSceneLoader), not as assets, and their
//   navigation meshes as the scenes' assets (LoadSceneNavMesh).
// - Asynchronous operations finish on a later frame (file reads go in pieces of
//   asyncReadBytesPerFrame), driven by the engine's frame before routines resume, so a routine waiting
//   for one resumes in the frame it finishes.
//
// Thread: main.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleFormat.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"

namespace kestrel {

class AssetBundle;
class SceneAsset;

/// An asynchronous open. assetBundle() is null until done, and null when the open failed.
class AssetBundleCreateRequest final : public AsyncOperation {
public:
    bool isDone() const override { return done_; }
    float progress() const override { return done_ ? 1.0f : progress_; }
    const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }

private:
    friend class AssetBundle;
    bool done_ = false;
    float progress_ = 0.0f;
    std::shared_ptr<AssetBundle> bundle_;
};

/// An asynchronous asset load. asset() is the asset (the first one for a load of all), allAssets()
/// every asset loaded; both empty until done, and when the bundle was unloaded before.
class AssetBundleRequest final : public AsyncOperation {
public:
    bool isDone() const override { return done_; }
    std::shared_ptr<Object> asset() const { return assets_.empty() ? nullptr : assets_.front(); }
    const std::vector<std::shared_ptr<Object>>& allAssets() const { return assets_; }

private:
    friend class AssetBundle;
    bool done_ = false;
    std::vector<std::shared_ptr<Object>> assets_;
};

class AssetBundle final : public Object {
public:
    ~AssetBundle() override;

    /// Opens the container that starts `offset` bytes into the file and runs to its end.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, uint64_t offset = 0);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                       uint64_t offset = 0);
    /// Opens a container held in memory (the bytes are taken over).
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes);

    /// The bundles open now, in the order they were opened.
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    static size_t openCount();
    /// Bytes an asynchronous file open reads per frame.
    static inline uint64_t asyncReadBytesPerFrame = 8u << 20;

    /// The scene named `sceneName` (its "scene" key) in an open scene bundle; null when none has it.
    static std::shared_ptr<SceneAsset> FindScene(const std::string& sceneName);
    /// Makes the scene manager load a scene from an open scene bundle when one has it, else from the
    /// packaged scene files (SceneFiles).
    static void InstallSceneLoader();

    /// name() is the bundle's name as stored. source() is the file path (or "memory").
    const std::string& source() const { return source_; }
    bool isOpen() const { return open_; }
    bool isStreamedSceneAssetBundle() const { return layout_.scene; }

    /// Stored asset names in stored order (for a scene bundle, empty: see GetAllScenePaths).
    std::vector<std::string> GetAllAssetNames() const;
    /// For a scene bundle, the stored names of its scenes (not of its navigation meshes).
    std::vector<std::string> GetAllScenePaths() const;
    /// Whether LoadAsset(name) would find an asset.
    bool Contains(const std::string& name) const;

    /// The asset stored under `name`; failing that, the first whose stored name or short name
    /// (AssetShortName) equals `name` ignoring ASCII case. Null when there is none (silently), when its
    /// kind has no decoder or its payload is damaged (logged errors), for a scene bundle and after
    /// Unload (logged errors).
    std::shared_ptr<Object> LoadAsset(const std::string& name);
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name));
    }
    /// For a scene bundle: the navigation mesh stored under `name` (found as LoadAsset finds
    /// names), which its scenes name; null when there is none and for other bundles (they load
    /// theirs with LoadAsset). A mesh that does not decode is a logged error, as for LoadAsset.
    std::shared_ptr<Object> LoadSceneNavMesh(const std::string& name);
    /// Every asset that loads, in stored order (those that fail are logged and left out).
    std::vector<std::shared_ptr<Object>> LoadAllAssets();
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();

    /// The bundles, by name, whose assets this bundle's assets may name, searched in this order
    /// after the bundle itself. Until set: every bundle the most recently loaded manifest
    /// (AssetBundleManifest) lists as a dependency of this one (GetAllDependencies), else none.
    void SetDependencies(std::vector<std::string> bundleNames);
    std::vector<std::string> dependencies() const;
    /// The open bundle of that name (ignoring ASCII case), or null.
    static std::shared_ptr<AssetBundle> FindOpen(const std::string& bundleName);

    /// Closes the bundle (see above). A second call does nothing.
    void Unload(bool unloadAllLoadedObjects);

private:
    AssetBundle() = default;
    static std::shared_ptr<AssetBundle> Open(std::vector<uint8_t> bytes, const std::string& source);
    static void Enqueue(std::function<bool()> step);
    int Find(const std::string& name) const;
    std::shared_ptr<Object> LoadEntry(size_t index);
    bool Usable(const char* operation) const;

    std::string source_;
    std::vector<uint8_t> bytes_;
    AssetBundleLayout layout_;
    std::vector<std::shared_ptr<Object>> loaded_;  // by entry
    std::vector<char> decoding_;                   // by entry: its decoder is running now
    bool open_ = false;
    bool dependenciesSet_ = false;
    std::vector<std::string> dependencies_;
};

}  // namespace kestrel
