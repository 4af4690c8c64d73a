/*
 * Loads one asset bundle or packaged resource for a set of named owners and unloads it when the
 * last of them leaves. Load sends a first request down one of three routes: the background
 * download, a coroutine over frames, or a direct read. Each route ends in Complete, which runs the
 * collected callbacks or, when _unload was set during the load, discards the result. UnLoadNow
 * returns a finished loader to None, from where Load can start again. The state and the _unload
 * flag are what a load in flight shares with the calls made in the meantime.
 */
#include "bundles/DownLoader.h"

#include <algorithm>
#include <exception>

#include "bundles/BundleHost.h"
#include "common/AssetDataPath.h"
#include "common/L.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/PackagedAssets.h"
#include "engine/core/Strings.h"
#include "engine/core/Utf8.h"
#include "engine/io/File.h"
#include "engine/io/Path.h"
#include "update/HotFixManager.h"
#include "update/HotFixVersion.h"

namespace ardenvale {

// Chooses the kind of load from the lower-cased name; the first matching rule wins.
// "Atlas/Dynamic/Icons.prefab" becomes "atlas/dynamic/icons.prefab" and is loaded whole and at
// once, so its extension no longer selects a main asset.
DownLoader::DownLoader(const std::string& path) : _path(kestrel::AsciiLower(path)) {
    _isBundle = !_path.starts_with("cs") && AssetDataPath::IsAssetBundle;
    _md5Path = HotFixFormat::GetMd5ByString(_path);
    const std::string extension = kestrel::Path::Extension(_path);
    if (extension == ".kestrel") {
        _isLevel = true;
    } else if (_path.starts_with("newatlas/dynamic/") || _path.starts_with("atlas/dynamic/")) {
        _isLoadAll = true;
        _synchro = true;
    } else if (_path.starts_with("atlasasync/")) {
        _isLoadAll = true;
    } else {
        // Either test is enough: "sound/click.ogg" qualifies by its prefix alone. The lists are
        // read here only, so a later change to them does not reach an existing loader.
        bool main = std::find(mainAssetExtensions.begin(), mainAssetExtensions.end(), extension) !=
                    mainAssetExtensions.end();
        for (const std::string& dir : mainAssetDirectories)
            main = main || _path.starts_with(dir);
        _isLoadMainAsset = main;
    }
}

HotFixManager* DownLoader::Updates() {
    return HotFixManager::Existing();  // looked up, never created here: it runs the update when it starts
}

const std::string& DownLoader::BundlePath() {
    if (_bundlePathSettled) return _bundlePath;
    const std::string data = HotFixManager::ExtendPath() + "/" + _md5Path;
    if (kestrel::File::Exists(data)) {
        _bundlePath = data;
        _bundlePathSettled = true;
    } else {
        // Not settled: the next call looks in the data directory again, so a download that arrives
        // later takes over from the package's copy.
        _bundlePath = AssetDataPath::SandPath + "/" + _md5Path;
    }
    return _bundlePath;
}

// Tells a damaged file from other open failures by parsing its layout past the 8-byte prefix, the
// same offset the loads pass to AssetBundle. The package's copy is never a candidate for removal.
void DownLoader::ForgetDamagedDownload() {
    const std::string data = HotFixManager::ExtendPath() + "/" + _md5Path;
    if (BundlePath() != data) return;
    std::string reason;
    try {
        const std::vector<uint8_t> bytes = kestrel::File::ReadAllBytes(data);
        if (bytes.size() < 8) throw std::runtime_error("shorter than its 8-byte prefix");
        kestrel::ReadAssetBundleLayout(std::span(bytes).subspan(8), data);
        return;  // a bundle after all: it failed for another reason
    } catch (const std::exception& e) {
        reason = e.what();
    }
    try {
        kestrel::File::Delete(data);
        // With the file gone, the next BundlePath call checks again and falls back to the
        // package's path.
        _bundlePathSettled = false;
        L::LogError("DownLoader: removed the damaged download of " + _path + " (" + reason +
                    "); the next start fetches it again");
    } catch (const std::exception& e) {
        L::LogError("DownLoader: the download of " + _path +
                    " is damaged and cannot be removed: " + e.what());
    }
}

// The returned reference holds only until an entry is added to or erased from _completes.
std::vector<DownLoaderComplete>& DownLoader::CompletesOf(const std::string& sign) {
    for (auto& [s, list] : _completes)
        if (s == sign) return list;
    return _completes.emplace_back(sign, std::vector<DownLoaderComplete>()).second;
}

void DownLoader::AddSign(const std::string& sign) {
    if (std::find(_sign.begin(), _sign.end(), sign) == _sign.end()) _sign.push_back(sign);
}

// Callbacks go with the owner, so one that leaves during a load is not called at its end.
// Unloading is left to the callers, which test whether _sign is empty.
void DownLoader::RemoveSign(const std::string& sign) {
    _sign.erase(std::remove(_sign.begin(), _sign.end(), sign), _sign.end());
    _completes.erase(std::remove_if(_completes.begin(), _completes.end(),
                                    [&](const auto& entry) { return entry.first == sign; }),
                     _completes.end());
}

void DownLoader::Load(DownLoaderComplete complete, bool async, const std::string& sign) {
    std::vector<DownLoaderComplete>& completes = CompletesOf(sign);
    AddSign(sign);
    // Withdraws an unload requested while the load was running: the load in flight is kept and
    // serves this owner too.
    _unload = false;
    if (_state == DownLoaderState::Running) {
        if (complete) completes.push_back(std::move(complete));
        return;
    }
    if (_state == DownLoaderState::Complete) {
        if (complete) complete(*this);
        return;
    }
    if (complete) completes.push_back(std::move(complete));
    // Set before a route starts, because OnHotFixFile ignores reports outside Running and LoadSync
    // reaches Complete within this call.
    _state = DownLoaderState::Running;
    if (IsHotFixFile()) {
        // The captured pointer keeps the loader alive until the download reports. This route comes
        // before the test of async and _synchro, so even a name that normally loads at once is
        // then read over frames.
        auto self = shared_from_this();
        Updates()->LoadHoxFixFile(_md5Path, [self](HotFixEvent evt, const HotFixBytes&) {
            self->OnHotFixFile(evt == HotFixEvent::Complete);
        });
    } else if (async && !_synchro) {
        BundleHost::Owner()->StartCoroutine(LoadRoutine(shared_from_this()));
    } else {
        LoadSync();
    }
}

void DownLoader::OnHotFixFile(bool arrived) {
    if (_state != DownLoaderState::Running) return;
    if (!arrived) {
        L::LogError("DownLoader: the background download of " + _path + " (" + _md5Path + ") failed");
        // A failed download still goes through Complete, so the waiting owners are called back,
        // without assets.
        Complete();
        return;
    }
    BundleHost::Owner()->StartCoroutine(LoadRoutine(shared_from_this()));
}

// Cuts at the first ".", not the last: "cs/a.b.txt" gives "cs/a".
std::string DownLoader::ResourcePath() const {
    const size_t dot = _path.find('.');
    return dot == std::string::npos ? std::string() : _path.substr(0, dot);
}

void DownLoader::TakeAssets(std::vector<Asset> all, Asset main) {
    _allAssets = std::move(all);
    _mainAsset = std::move(main);
}

void DownLoader::LoadSync() {
    try {
        if (_isBundle) {
            _assetBundle = kestrel::AssetBundle::LoadFromFile(BundlePath(), 8);
            if (!_assetBundle) ForgetDamagedDownload();
            // A level's bundle is only opened; no assets are read from it.
            if (_assetBundle && !_isLevel) {
                if (_isLoadAll) {
                    auto all = _assetBundle->LoadAllAssets();
                    // The first asset doubles as the main asset; an empty bundle leaves it null.
                    Asset first = all.empty() ? nullptr : all.front();
                    TakeAssets(std::move(all), std::move(first));
                } else if (_isLoadMainAsset) {
                    const auto names = _assetBundle->GetAllAssetNames();
                    if (!names.empty()) _mainAsset = _assetBundle->LoadAsset(names.front());
                }
            }
        } else if (!_isLevel) {
            // A packaged scene is loaded by name through the scene manager; nothing to read here.
            const std::string resource = ResourcePath();
            if (resource.empty()) {
                L::LogError("DownLoader: the packaged resource name \"" + _path +
                            "\" has no \".\" before its type");
            } else if (_isLoadAll) {
                auto all = kestrel::PackagedAssets::LoadAll(resource);
                Asset first = all.empty() ? nullptr : all.front();
                TakeAssets(std::move(all), std::move(first));
            } else {
                _mainAsset = kestrel::PackagedAssets::Load(resource);
            }
        }
    } catch (const std::exception& e) {
        L::LogError("DownLoader: loading " + _path + " failed: " + e.what());
    }
    // Outside the try block, so a failed read also ends the Running state. Otherwise the loader
    // would go on collecting callbacks without running them.
    Complete();
}

// The body never uses self, but as a coroutine parameter it lives in the coroutine's frame and
// keeps this loader alive across the waits.
kestrel::Routine DownLoader::LoadRoutine(std::shared_ptr<DownLoader> self) {
    if (_isBundle) {
        auto open = kestrel::AssetBundle::LoadFromFileAsync(BundlePath(), 8);
        co_await open;
        _assetBundle = open->assetBundle();
        if (!_assetBundle) ForgetDamagedDownload();
        if (_assetBundle && !_isLevel) {
            if (_isLoadAll) {
                auto request = _assetBundle->LoadAllAssetsAsync();
                co_await request;
                TakeAssets(request->allAssets(), request->asset());
            } else if (_isLoadMainAsset) {
                const auto names = _assetBundle->GetAllAssetNames();
                if (!names.empty()) {
                    auto request = _assetBundle->LoadAssetAsync(names.front());
                    co_await request;
                    _mainAsset = request->asset();
                }
            }
        }
        Complete();
        co_return;
    }
    // Load-all resources, levels and names without a "." skip the wait and fall through to
    // LoadSync, which logs a missing "." and calls Complete itself.
    if (!_isLoadAll && !_isLevel && !ResourcePath().empty()) {
        co_await kestrel::WaitForNextFrame{};
        _mainAsset = kestrel::PackagedAssets::Load(ResourcePath());
        Complete();
        co_return;
    }
    LoadSync();
}

void DownLoader::Complete() {
    if (!_mainAsset && _isLoadMainAsset)
        L::LogError("DownLoaderError:" + _path);
    else
        L::Log("DownLoader: " + _path);
    // Must precede the _unload test, because UnLoadNow releases assets only in state Complete.
    _state = DownLoaderState::Complete;
    if (_unload) {
        UnLoadNow();
        return;
    }
    for (auto& [sign, list] : _completes)
        for (auto& f : list)
            if (f) _dlFunc.push_back(std::move(f));
    _completes.clear();
    std::vector<DownLoaderComplete> calls;
    // The calls run from a local list because a callback may load or unload this loader, which
    // changes the member lists but not this loop. One that throws is logged and the rest still
    // run.
    calls.swap(_dlFunc);
    for (auto& f : calls) {
        try {
            f(*this);
        } catch (const std::exception& e) {
            L::LogError("DownLoader.Complete: a completion callback of " + _path + " failed: " + e.what());
        }
    }
}

void DownLoader::UnLoadNow() {
    _completes.clear();
    // During a running load this flag is the request left for Complete, which then calls this
    // method again to release what was opened.
    _unload = true;
    if (_state != DownLoaderState::Complete) return;
    L::Log("UnLoad: " + _path);
    _state = DownLoaderState::None;
    if (_assetBundle) _assetBundle->Unload(true);
    _assetBundle = nullptr;
    // The name index and its flag are reset together; a stale index would keep the old assets
    // alive and hand them out after the next load.
    _assetByName.clear();
    _assetByNameBuilt = false;
    _mainAsset = nullptr;
    _allAssets.clear();
}

// Removes the owner even in state None, whereas the list version returns before touching the
// owners.
void DownLoader::UnLoad(const std::string& sign) {
    RemoveSign(sign);
    if (_sign.empty() && _state != DownLoaderState::None) UnLoadNow();
}

void DownLoader::UnLoad(const std::vector<std::string>& sign) {
    if (_state == DownLoaderState::None) return;
    for (const std::string& s : sign)
        RemoveSign(s);
    if (_sign.empty()) UnLoadNow();
}

void DownLoader::UnLoadUnnecessary(const std::vector<std::string>& sign, const std::string& keepStartsWith) {
    if (_state == DownLoaderState::None) return;
    // Names are collected first because RemoveSign erases from _sign, which this loop walks. With
    // owners "a", "ui1" and "b", a list of "a" and the prefix "ui", only "b" is dropped.
    std::vector<std::string> drop;
    for (const std::string& s : _sign) {
        const bool listed = std::find(sign.begin(), sign.end(), s) != sign.end();
        const bool prefixed = !keepStartsWith.empty() && s.starts_with(keepStartsWith);
        if (!listed && !prefixed) drop.push_back(s);
    }
    for (const std::string& s : drop)
        RemoveSign(s);
    if (_sign.empty()) UnLoadNow();
}

// During a running load the owners and callbacks go now, the assets when the load completes.
void DownLoader::Dispose() {
    _sign.clear();
    UnLoadNow();
}

DownLoader::Asset DownLoader::MainAsset() {
    // Serves bundles that read no asset at completion: the first call loads one synchronously and
    // keeps it until the unload.
    if (!_mainAsset && _assetBundle && _assetBundle->isOpen() && !_isLevel) {
        const auto names = _assetBundle->GetAllAssetNames();
        if (!names.empty()) _mainAsset = _assetBundle->LoadAsset(names.front());
    }
    return _mainAsset;
}

DownLoader::Asset DownLoader::AssetByName(const std::string& name) {
    if (_allAssets.empty()) return nullptr;
    // Indexed on the first lookup and reused until the unload.
    if (!_assetByNameBuilt) {
        for (const Asset& a : _allAssets)
            if (a) _assetByName.emplace(a->name(), a);  // the first of a name stays
        _assetByNameBuilt = true;
    }
    auto it = _assetByName.find(name);
    if (it != _assetByName.end()) return it->second;
    return nullptr;
}

// A manager that does not exist counts as nothing pending, so callers may use Updates() without a
// null check once this returns true.
bool DownLoader::IsHotFixFile() const {
    HotFixManager* updates = Updates();
    return updates && updates->IsHotFixFile(_md5Path);
}

void DownLoader::SequenceHoxFixFile(bool sequence) {
    if (IsHotFixFile()) Updates()->SequenceHoxFixFile(_md5Path, sequence);
}

}  // namespace ardenvale
