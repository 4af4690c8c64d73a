/*
 * Maps bundle names to shared loaders and works out in what order and under which signs they load
 * and unload. WriteDependencies fills two parallel forms of the dependency table, names in
 * _dependencies and numbers in _dependencyIds; before that, a load list holds at most the
 * requested names. Calls for one path read the name table directly, while calls for several walk
 * the numbered one to find an order. GetDownLoader starts loads through ABDownLoader, whose
 * constructor comes back here for its load list and loaders.
 */
#include "bundles/ABDLManager.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "bundles/ABDownLoader.h"
#include "common/AssetDataPath.h"
#include "common/L.h"
#include "common/SingletonError.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/core/Utf8.h"
#include "engine/io/File.h"
#include "engine/io/Path.h"
#include "update/HotFixManager.h"
#include "update/HotFixVersion.h"

namespace ardenvale {

ABDLManager* ABDLManager::GetInstance() {
    if (!_instance) new ABDLManager();  // lives for the process; the constructor registers it
    return _instance;
}

ABDLManager::ABDLManager() {
    // The check comes before the assignment, so a failed second construction leaves the first
    // instance registered.
    if (_instance) throw SingletonError();
    _instance = this;
}

// The lower-cased name is the key, so "UI/Main" and "ui/main" share one loader. A new loader goes
// into both containers: the map for lookup, the vector for the order in which the bulk releases
// visit them. Nothing is loaded here.
std::shared_ptr<ardenvale::DownLoader> ABDLManager::DownLoader(const std::string& path1) {
    std::string name = kestrel::AsciiLower(path1);
    auto it = _downLoader.find(name);
    if (it != _downLoader.end()) return it->second;
    auto loader = std::make_shared<ardenvale::DownLoader>(name);
    _downLoader.emplace(std::move(name), loader);
    _loaders.push_back(loader);
    return loader;
}

std::shared_ptr<ardenvale::DownLoader> ABDLManager::GetDownLoader(const std::string& path,
                                                                  const std::string& sign) {
    auto loader = DownLoader(path);
    if (loader->State() == DownLoaderState::None) {
        // The load runs under the bundle's own name when no sign is given, so that name is also
        // the sign to release later. The chain may still be running when Load returns, which is
        // why GetAsset and GetAssetByName check the state again.
        ABDownLoader::Create(path, sign.empty() ? loader->Path() : sign, false)->Load(nullptr, nullptr);
    } else if (!sign.empty()) {
        // The sign holds the dependencies too, as a load under it would have: releasing the sign the
        // bundle was first loaded under must not unload what this holder still needs.
        for (const std::string& dep : GetDependencies(path, false))
            DownLoader(dep)->AddSign(sign);
        loader->AddSign(sign);
    }
    return loader;
}

ABDLManager::Asset ABDLManager::GetAsset(const std::string& path, const std::string& sign) {
    auto loader = GetDownLoader(path, sign);
    return loader->State() == DownLoaderState::Complete ? loader->MainAsset() : nullptr;
}

ABDLManager::Asset ABDLManager::GetAssetByName(const std::string& path, const std::string& name,
                                               const std::string& sign) {
    auto loader = GetDownLoader(path, sign);
    return loader->State() == DownLoaderState::Complete ? loader->AssetByName(name) : nullptr;
}

bool ABDLManager::IsHotFixFile(const std::string& path) {
    // The bundle itself is tested first, then its dependencies, and the first pending one ends the
    // search. Asking creates loaders for names not mentioned before.
    if (DownLoader(path)->IsHotFixFile()) return true;
    for (const std::string& dep : GetDependencies(path, false))
        if (DownLoader(dep)->IsHotFixFile()) return true;
    return false;
}

void ABDLManager::OnSequenceHoxFixFile(const std::vector<std::string>& path, bool sequence) {
    HotFixManager* updates = ardenvale::DownLoader::Updates();
    // Without an updater, or once its download is complete, there is nothing to reorder, so the
    // list is not even built.
    if (!updates || updates->IsHoxFixComplete()) return;
    for (const std::string& name : GetDependencies(path, true)) {
        auto loader = DownLoader(name);
        if (loader->IsHotFixFile()) loader->SequenceHoxFixFile(sequence);
    }
}

void ABDLManager::UnLoadAsset(const std::string& path, const std::string& sign) {
    auto loader = DownLoader(path);
    // A bundle in state None returns before its dependencies are touched, so signs held on them
    // stay. The overload for several paths has no such check and releases the sign on its whole
    // list.
    if (loader->State() == DownLoaderState::None) return;
    for (const std::string& dep : GetDependencies(path, false))
        DownLoader(dep)->UnLoad(sign);
    loader->UnLoad(sign);
}

void ABDLManager::UnLoadAsset(const std::vector<std::string>& path, const std::string& sign) {
    for (const std::string& name : GetDependencies(path, true))
        DownLoader(name)->UnLoad(sign);
}

void ABDLManager::UnLoad(const std::vector<std::string>& sign) {
    // The loop runs over a copy: if a release leads to DownLoader() being called for a new name,
    // _loaders may reallocate, which would invalidate an iterator into it. A loader added that way
    // is not visited in this pass.
    for (const auto& loader : std::vector(_loaders))
        loader->UnLoad(sign);
}

void ABDLManager::UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith) {
    for (const auto& loader : std::vector(_loaders))
        loader->UnLoadUnnecessary(sign, keepStartsWith);
}

void ABDLManager::Dispose() {
    for (const auto& loader : std::vector(_loaders))
        loader->Dispose();
}

std::vector<std::string> ABDLManager::GetDependencies(const std::string& path, bool contain) {
    const std::string name = kestrel::AsciiLower(path);
    // The result is a copy, so callers can go on calling DownLoader() and GetDependencies() while
    // they iterate over it.
    std::vector<std::string> out = _dependencies[name];
    if (contain) out.push_back(name);
    return out;
}

// Numbers are dense and equal the name's index, so _names and _dependencyIds must grow together
// here. Growth may move the elements of both, so no reference into them may be held across a call.
// An existing entry in _dependencies is kept.
uint32_t ABDLManager::Id(const std::string& name) {
    auto it = _ids.find(name);
    if (it != _ids.end()) return it->second;
    const uint32_t id = static_cast<uint32_t>(_names.size());
    _names.push_back(name);
    _ids.emplace(name, id);
    _dependencyIds.emplace_back();
    _dependencies.try_emplace(name);
    return id;
}

std::vector<std::string> ABDLManager::GetDependencies(const std::vector<std::string>& paths, bool contain) {
    // The walk goes from the back of the list to its front; dependencies that are new go to the
    // front, and a dependency found behind the bundle that needs it moves to the front, unless the two
    // depend on each other. Every change happens at the front, so a bundle's place is told by a key
    // that only ever decreases there, and the list is linked through arrays indexed by the bundles'
    // numbers: each step costs the same however long the list.
    std::vector<uint32_t> requested;
    requested.reserve(paths.size());
    // All numbers are given out before the arrays are sized and before the walk takes references
    // into _dependencyIds; the walk itself adds no names.
    for (const std::string& p : paths)
        requested.push_back(Id(kestrel::AsciiLower(p)));

    Walk& w = _walk;
    const size_t count = _names.size();
    // The arrays only grow and are kept between calls. New stamps are 0, a value the generation
    // never has during a walk, so new bundles count as not in the list.
    if (w.stamp.size() < count) {
        w.stamp.resize(count, 0);
        w.key.resize(count);
        w.prev.resize(count);
        w.next.resize(count);
        w.flags.resize(count);
        w.seenAt.resize(count);
    }
    // Raising the generation empties the previous list without touching the arrays. When the
    // 32-bit counter wraps to 0, old stamps could match again, so the stamps and seenAt are
    // cleared and counting restarts at 1.
    if (++w.generation == 0) {
        std::fill(w.stamp.begin(), w.stamp.end(), 0);
        for (auto& seen : w.seenAt)
            std::fill(seen.begin(), seen.end(), 0);
        w.generation = 1;
    }
    const uint32_t gen = w.generation;
    constexpr int32_t kNone = -1;
    constexpr uint8_t kRequested = 1, kNeeded = 2;
    int32_t head = kNone, tail = kNone;
    int64_t frontKey = 0, backKey = 0;
    // Whether `dependent` was walked while `dependency`, one of its dependencies, was in the list.
    auto seenBy = [&](uint32_t dependent, uint32_t dependency) {
        const std::vector<uint32_t>& deps = _dependencyIds[dependent];
        const std::vector<uint32_t>& seen = w.seenAt[dependent];
        // The seen list of a bundle not walked yet may be empty or shorter than its dependencies,
        // hence the smaller of the two sizes.
        for (size_t j = 0; j < std::min(seen.size(), deps.size()); ++j)
            if (deps[j] == dependency && seen[j] == gen) return true;
        return false;
    };
    auto enter = [&](uint32_t id, uint8_t flags) {
        w.stamp[id] = gen;
        w.flags[id] = flags;
        w.prev[id] = w.next[id] = kNone;
    };
    auto pushFront = [&](uint32_t id) {
        w.next[id] = head;
        w.prev[id] = kNone;
        if (head != kNone) w.prev[head] = static_cast<int32_t>(id);
        head = static_cast<int32_t>(id);
        if (tail == kNone) tail = head;
        w.key[id] = --frontKey;
    };
    // Closes the gap around the bundle but leaves its own links stale; pushFront must follow to
    // set them.
    auto unlink = [&](uint32_t id) {
        (w.prev[id] != kNone ? w.next[w.prev[id]] : head) = w.next[id];
        (w.next[id] != kNone ? w.prev[w.next[id]] : tail) = w.prev[id];
    };

    // Requested bundles are appended in order with rising keys, and repeats are skipped: A, B, A
    // gives A with key 1 and B with key 2.
    for (uint32_t id : requested) {
        if (w.stamp[id] == gen) continue;
        enter(id, kRequested);
        w.prev[id] = tail;
        (tail != kNone ? w.next[tail] : head) = static_cast<int32_t>(id);
        tail = static_cast<int32_t>(id);
        w.key[id] = ++backKey;
    }

    // The previous link is read only after the item's dependencies are handled, so bundles pushed
    // to the front in this step are walked too, and a moved bundle is walked again. Example: A
    // needs C and B, B needs C. Walking A gives B, C, A with keys -2, -1, 1. C adds nothing;
    // walking B finds C behind it and moves it to key -3, giving C, B, A.
    for (int32_t item = tail; item != kNone; item = w.prev[item]) {
        const auto itemId = static_cast<uint32_t>(item);
        const std::vector<uint32_t>& deps = _dependencyIds[itemId];
        std::vector<uint32_t>& seen = w.seenAt[itemId];
        if (seen.size() != deps.size()) seen.assign(deps.size(), 0);
        for (size_t j = 0; j < deps.size(); ++j) {
            const uint32_t dep = deps[j];
            // A new dependency is not marked as seen or needed. It lacks kRequested, so the output
            // keeps it anyway.
            if (w.stamp[dep] != gen) {
                enter(dep, 0);
                pushFront(dep);
                continue;
            }
            seen[j] = gen;
            w.flags[dep] |= kNeeded;
            // A greater key means the dependency stands behind the item. The seenBy test ends
            // cycles: with A and B needing each other and A requested, walking B moves A to the
            // front, then walking A again finds that B has already seen A and leaves B in place.
            // The result is A, B.
            if (w.key[dep] > w.key[itemId] && !seenBy(dep, itemId)) {
                unlink(dep);
                pushFront(dep);
            }
        }
    }

    std::vector<std::string> out;
    // The key range counts every append and every push, so a moved bundle counts twice and the
    // reservation is an upper bound: 1 - (-3) = 4 for the three bundles in the example above.
    out.reserve(static_cast<size_t>(backKey - frontKey));
    for (int32_t id = head; id != kNone; id = w.next[id])
        // Without `contain`, a requested bundle stays only as a dependency of another one.
        if (contain || !(w.flags[id] & kRequested) || (w.flags[id] & kNeeded)) out.push_back(_names[id]);
    return out;
}

std::vector<std::string> ABDLManager::GetAllDependencies(const std::string& pathRoot,
                                                         const DependencyMap& map) {
    std::vector<std::string> result;
    std::unordered_set<std::string> inResult;
    // The queue holds pointers to pathRoot and to strings inside the map, which does not change
    // here, so they stay valid and no names are copied while queued.
    std::deque<const std::string*> queue{&pathRoot};
    while (!queue.empty()) {
        const std::string& head = *queue.front();
        queue.pop_front();
        // Names are checked when taken out, not when queued, so one may wait in the queue several
        // times; this check also ends cycles.
        if (!inResult.insert(head).second) continue;
        result.push_back(head);
        auto it = map.find(head);
        if (it != map.end())
            for (const std::string& d : it->second)
                queue.push_back(&d);
    }
    // The root is taken out first and so is always element 0. With a needing b and c, and b
    // needing c and d, the result a, b, c, d becomes b, c, d.
    result.erase(result.begin());
    return result;
}

void ABDLManager::WriteDependencies() {
    if (_isWrite || !AssetDataPath::IsAssetBundle) return;
    // Set before the file is opened, so a failed read is not tried again and IsWrite() then
    // returns true as well.
    _isWrite = true;
    const std::string path = GetFullPathByMd5("streamingassets", false);
    auto bundle = kestrel::AssetBundle::LoadFromFile(path, 8);
    if (!bundle) {
        L::LogError("ABDLManager.WriteDependencies: no manifest bundle \"streamingassets\" (" + path +
                    "); bundles load without dependencies");
        return;
    }
    auto manifest = bundle->LoadAsset<kestrel::AssetBundleManifest>("AssetBundleManifest");
    if (!manifest) {
        L::LogError("ABDLManager.WriteDependencies: the bundle \"streamingassets\" (" + path +
                    ") holds no manifest \"AssetBundleManifest\"; bundles load without dependencies");
    } else {
        DependencyMap all;
        const std::vector<std::string> names = manifest->GetAllAssetBundles();
        for (const std::string& name : names)
            all[name] = manifest->GetAllDependencies(name);
        // The closure follows entries of other bundles, so it can start only when the whole map is
        // filled.
        for (const std::string& name : names)
            _dependencies[name] = GetAllDependencies(name, all);
        for (const std::string& name : names)
            Id(name);
        for (const std::string& name : names) {
            std::vector<uint32_t> ids;
            // Id may insert into _dependencies while this loop reads one of its entries; a rehash
            // of an unordered_map leaves references to its elements valid.
            for (const std::string& dep : _dependencies[name])
                ids.push_back(Id(dep));
            // The numbers keep the order of the names in _dependencies, so both forms of the table
            // describe the same lists.
            _dependencyIds[Id(name)] = std::move(ids);
        }
    }
    bundle->Unload(true);
}

std::string ABDLManager::GetFullPathByMd5(const std::string& str, bool isExtension) {
    std::string name = HotFixFormat::GetMd5ByString(str);
    if (isExtension) name += kestrel::Path::Extension(kestrel::AsciiLower(str));
    const std::string data = HotFixManager::ExtendPath() + "/" + name;
    // The file is looked for on each call, so a bundle that arrives in the data directory later is
    // found from then on.
    if (kestrel::File::Exists(data)) return data;
    return AssetDataPath::SandPath + "/" + name;
}

}  // namespace ardenvale
