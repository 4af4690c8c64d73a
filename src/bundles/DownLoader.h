#pragma once
// The loader of one bundle (or, for names beginning with "cs" and with bundles switched off, one
// packaged resource). Owners ("signs") hold it; the bundle stays open while one does, and is unloaded
// with everything loaded from it when the last one lets go. A load asked for while the bundle is
// still pending in the background download fetches it first.
//
//   None --Load--> Running --(opened, assets read)--> Complete --last sign released--> None
//
// Every owner waiting for a load is called back once at its completion, in the order the owners
// first asked; a load whose owners all left in the meantime unloads instead of calling back. A load
// that fails (no file, a damaged file, an error answer of the background download) completes without
// assets; when a main asset was expected, "DownLoaderError:<name>" is logged. A background download
// that fails leaves the load waiting until a later run of it brings the bundle.
//
// Loaders are made and kept by ABDLManager (one per lower-cased name, for the whole process).
// Callbacks may do anything, including releasing this loader. Thread: main.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace ardenvale {

class DownLoader;
class HotFixManager;

enum class DownLoaderState { Running = 0, Complete = 1, None = 2 };

using DownLoaderComplete = std::function<void(DownLoader& loader)>;

class DownLoader : public std::enable_shared_from_this<DownLoader> {
public:
    using Asset = std::shared_ptr<kestrel::Object>;

    /// Extensions whose bundles load their main asset at completion.
    static inline std::vector<std::string> mainAssetExtensions = {".prefab", ".anim"};
    /// Name prefixes whose bundles load their main asset at completion.
    static inline std::vector<std::string> mainAssetDirectories = {"sound/"};

    /// A loader for the bundle `path` (lower-cased here), in state None.
    explicit DownLoader(const std::string& path);

    /// Adds an owner (once).
    void AddSign(const std::string& sign);
    /// Adds `sign` as an owner and loads: None starts the load (over frames when `async`, unless the
    /// name always loads at once), Running adds `complete` to the waiting callbacks, Complete calls it
    /// at once. `complete` may be empty.
    void Load(DownLoaderComplete complete, bool async, const std::string& sign);
    /// Removes the owner and its waiting callbacks; unloads when no owner is left.
    void UnLoad(const std::string& sign);
    /// The same for several owners; does nothing in state None.
    void UnLoad(const std::vector<std::string>& sign);
    /// Keeps only the owners in `sign` or beginning with `keepStartsWith` (empty: none); does nothing
    /// in state None.
    void UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith);
    /// Drops every owner and unloads.
    void Dispose();

    /// The main asset; with none loaded but the bundle open, the bundle's first asset, loaded now.
    Asset MainAsset();
    /// The asset with that object name, only for bundles that loaded all their assets (the first of a
    /// name wins); else null.
    Asset AssetByName(const std::string& name);
    /// Every asset, for bundles that loaded all of them.
    const std::vector<Asset>& AllAssets() const { return _allAssets; }

    /// Whether the bundle is still pending in the background download.
    bool IsHotFixFile() const;
    /// Moves a pending bundle up in the background download: wanted soon (`sequence`) or quietly.
    void SequenceHoxFixFile(bool sequence);

    const std::string& Path() const { return _path; }
    const std::string& Md5Path() const { return _md5Path; }
    DownLoaderState State() const { return _state; }
    const std::shared_ptr<kestrel::AssetBundle>& AssetBundle() const { return _assetBundle; }
    /// The bundle's file: the writable data directory's copy when there is one, else the package's.
    /// Settled once the data directory has it (a bundle still pending may arrive there later).
    const std::string& BundlePath();
    /// The owners holding the bundle, in the order they came.
    const std::vector<std::string>& Signs() const { return _sign; }
    bool IsLoadAll() const { return _isLoadAll; }
    void SetIsLoadAll(bool on) { _isLoadAll = on; }
    bool IsLevel() const { return _isLevel; }
    bool IsBundle() const { return _isBundle; }
    bool IsLoadMainAsset() const { return _isLoadMainAsset; }
    bool IsSynchro() const { return _synchro; }

    /// The update manager when it exists (it is never created here: starting it runs the update).
    static HotFixManager* Updates();

private:
    void LoadSync();
    /// After a bundle failed to open from the writable data directory: when its file holds no bundle
    /// (cut or damaged, not merely a name already open), removes it with a log line, so that the next
    /// start's update fetches it again.
    void ForgetDamagedDownload();
    kestrel::Routine LoadRoutine(std::shared_ptr<DownLoader> self);
    void OnHotFixFile(bool arrived);
    void TakeAssets(std::vector<Asset> all, Asset main);
    void Complete();
    void UnLoadNow();
    void RemoveSign(const std::string& sign);
    std::vector<DownLoaderComplete>& CompletesOf(const std::string& sign);
    /// The resource path of a packaged resource: the name up to its first "."; empty when it has none.
    std::string ResourcePath() const;

    bool _isBundle = true;
    std::string _path;
    std::string _md5Path;
    std::string _bundlePath;
    std::shared_ptr<kestrel::AssetBundle> _assetBundle;
    std::vector<std::pair<std::string, std::vector<DownLoaderComplete>>>
        _completes;  // by sign, first come first
    std::vector<std::string> _sign;
    DownLoaderState _state = DownLoaderState::None;
    bool _isLevel = false;
    bool _synchro = false;
    bool _isLoadAll = false;
    bool _unload = true;
    bool _isLoadMainAsset = false;
    Asset _mainAsset;
    std::vector<Asset> _allAssets;
    std::vector<DownLoaderComplete> _dlFunc;
    std::unordered_map<std::string, Asset> _assetByName;
    bool _assetByNameBuilt = false;
    bool _bundlePathSettled = false;
};

}  // namespace ardenvale
