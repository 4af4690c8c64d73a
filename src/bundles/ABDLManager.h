#pragma once
// The registry of the engine asset bundles: one DownLoader per lower-cased bundle name for the whole
// process, the dependency table read once from the build's manifest (the bundle "streamingassets",
// asset "AssetBundleManifest"), load orders in which every bundle follows what it depends on, and
// release by owner tags ("signs"): a bundle stays loaded while a sign holds it, and the manager's
// loads take a bundle's dependencies under the same sign as the bundle.
//
// Bundle files are named by the hashed lower-cased bundle name (HotFixFormat::GetMd5ByString), in
// the writable data directory once the update brought them, else in the package; each begins with 8
// bytes that the loaders skip.
//
// A process-wide singleton (GetInstance); constructing a second one throws SingletonError.
// Thread: main.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bundles/DownLoader.h"

namespace ardenvale {

class ABDLManager {
public:
    using Asset = ardenvale::DownLoader::Asset;
    using DependencyMap = std::unordered_map<std::string, std::vector<std::string>>;

    static ABDLManager* GetInstance();
    /// Throws SingletonError when an instance exists.
    ABDLManager();
    ABDLManager(const ABDLManager&) = delete;
    ABDLManager& operator=(const ABDLManager&) = delete;

    /// The loader of a bundle (any case), created on first mention.
    std::shared_ptr<ardenvale::DownLoader> DownLoader(const std::string& path1);
    /// Makes sure the bundle is loaded (synchronously, dependencies first, under `sign`, or under the
    /// bundle's name when `sign` is empty) and returns its main asset. Null while the bundle (or a
    /// dependency) still loads over frames or waits for the background download.
    Asset GetAsset(const std::string& path, const std::string& sign);
    /// The same, returning the asset of that name (load-all bundles only).
    Asset GetAssetByName(const std::string& path, const std::string& name, const std::string& sign);
    /// The same, returning the loader.
    std::shared_ptr<ardenvale::DownLoader> GetDownLoader(const std::string& path, const std::string& sign);

    /// Whether the bundle or one of its dependencies is still pending in the background download.
    bool IsHotFixFile(const std::string& path);
    /// Unless the background download is complete: moves every pending bundle of the paths and their
    /// dependencies up in it, wanted soon (`sequence`) or quietly.
    void OnSequenceHoxFixFile(const std::vector<std::string>& path, bool sequence);

    /// Releases `sign` on the bundle's dependencies and then on the bundle; nothing when the bundle is
    /// not loaded.
    void UnLoadAsset(const std::string& path, const std::string& sign);
    /// Releases `sign` on every bundle of the load list of the paths (paths included).
    void UnLoadAsset(const std::vector<std::string>& path, const std::string& sign);
    /// Releases these signs on every loader.
    void UnLoad(const std::vector<std::string>& sign);
    /// On every loader keeps only the signs in `sign` or beginning with `keepStartsWith` (an empty
    /// prefix keeps none by prefix).
    void UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith);
    /// Drops every sign of every loader and unloads them.
    void Dispose();

    /// Everything the bundle depends on, in breadth-first order (the table entry of its lower-cased
    /// name; a name the table lacks gets an empty entry now); with `contain`, the name itself last.
    std::vector<std::string> GetDependencies(const std::string& path, bool contain);
    /// The load list of the paths (lower-cased, each once): every bundle before the bundles that
    /// depend on it (except inside dependency cycles); with `contain`, the paths are included and
    /// come last, in their order.
    std::vector<std::string> GetDependencies(const std::vector<std::string>& paths, bool contain);
    /// Reads the manifest into the table, once (nothing with bundles switched off). A missing or
    /// damaged manifest is a logged error; every bundle then has no dependencies.
    void WriteDependencies();
    bool IsWrite() const { return _isWrite; }

    /// Breadth-first closure of `pathRoot` over `map`, each name once, the root left out.
    static std::vector<std::string> GetAllDependencies(const std::string& pathRoot, const DependencyMap& map);
    /// The file of a bundle: its hashed name (plus the extension of the lower-cased name when
    /// `isExtension`) in the writable data directory when the file is there, else in the package.
    static std::string GetFullPathByMd5(const std::string& str, bool isExtension);

    /// Every loader made so far, in the order of first mention.
    const std::vector<std::shared_ptr<ardenvale::DownLoader>>& Loaders() const { return _loaders; }

private:
    /// The number of a name in the walk's arrays (a new name gets an empty table entry).
    uint32_t Id(const std::string& name);

    static inline ABDLManager* _instance = nullptr;

    std::unordered_map<std::string, std::shared_ptr<ardenvale::DownLoader>> _downLoader;
    std::vector<std::shared_ptr<ardenvale::DownLoader>> _loaders;
    DependencyMap _dependencies;
    bool _isWrite = false;

    // The table again as numbers, for the load-list walk, and the walk's reusable arrays.
    std::vector<std::string> _names;
    std::unordered_map<std::string, uint32_t> _ids;
    std::vector<std::vector<uint32_t>> _dependencyIds;
    struct Walk {
        std::vector<uint32_t> stamp;  // == generation: in the current list
        std::vector<int64_t> key;
        std::vector<int32_t> prev;
        std::vector<int32_t> next;
        std::vector<uint8_t> flags;
        // seenAt[b][j] == generation: b's j-th dependency was already in the list when b was walked.
        std::vector<std::vector<uint32_t>> seenAt;
        uint32_t generation = 0;
    } _walk;
};

}  // namespace ardenvale
