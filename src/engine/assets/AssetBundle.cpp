/*
 * Turns container bytes into open bundles and hands out their assets, decoded on first request and
 * cached by entry. The synchronous and asynchronous opens all end in Open, which checks the
 * container and adds the bundle to a shared list that name lookups walk. Loads by name, by entry
 * and by scene meet in LoadEntry, where the decoder gets a resolver that can call back into this
 * bundle or its dependencies. Asynchronous work is a queue of steps, run once per frame until each
 * reports done. Unload or destruction takes a bundle off the list.
 */
#include "engine/assets/AssetBundle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/SceneAsset.h"
#include "engine/assets/SceneFiles.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Strings.h"

namespace kestrel {

namespace {

// Holds raw pointers in opening order, so being listed does not keep a bundle alive. The
// destructor and Unload both remove the entry, which is why shared_from_this can be called on what
// is listed here.
std::vector<AssetBundle*>& OpenBundles() {
    static std::vector<AssetBundle*> open;
    return open;
}

/// Steps of asynchronous operations, advanced once per frame until they report done.
std::vector<std::function<bool()>>& Pending() {
    static std::vector<std::function<bool()>> pending;
    return pending;
}

// Runs each queued step once and keeps the unfinished ones in order. The queue is swapped out
// first because a step may call Enqueue, which would otherwise grow the vector being walked. With
// A and B queued, A unfinished and queueing C, and B done, the next frame starts with A, C.
void Pump() {
    if (Pending().empty()) return;
    std::vector<std::function<bool()>> now;
    now.swap(Pending());
    std::vector<std::function<bool()>> later;
    for (auto& step : now)
        if (!step()) later.push_back(std::move(step));
    // Operations started during the steps were queued into Pending(); keep them after the rest.
    later.insert(later.end(), std::make_move_iterator(Pending().begin()),
                 std::make_move_iterator(Pending().end()));
    // What Pending() held has been moved from by now; the swap puts the real queue back and lets
    // the empty shells go with the local vector.
    Pending().swap(later);
}

/// Dependencies by bundle name, from the most recently loaded manifest.
std::vector<std::pair<std::string, std::vector<std::string>>>& ManifestDependencies() {
    static std::vector<std::pair<std::string, std::vector<std::string>>> table;
    return table;
}

// Replaces the whole table, so names from an earlier manifest do not linger. LoadEntry calls this
// whenever a decoded asset turns out to be a manifest.
void RememberManifest(const AssetBundleManifest& manifest) {
    auto& table = ManifestDependencies();
    table.clear();
    for (const std::string& name : manifest.GetAllAssetBundles())
        table.emplace_back(name, manifest.GetAllDependencies(name));
}

/// Looks names up in a bundle, then in its dependencies.
class BundleResolver final : public AssetResolver {
public:
    explicit BundleResolver(AssetBundle& bundle) : bundle_(bundle) {}

    // Contains is false for a scene bundle, so such a bundle's own navigation meshes are tried
    // separately, and a scene bundle listed as a dependency is passed over. The first bundle that
    // contains the name decides the result: if its asset fails to decode, null is returned and
    // later dependencies are not tried.
    std::shared_ptr<Object> Resolve(const std::string& name) override {
        if (bundle_.Contains(name)) return bundle_.LoadAsset(name);
        if (auto own = bundle_.LoadSceneNavMesh(name)) return own;
        for (const std::string& dep : bundle_.dependencies())
            if (auto other = AssetBundle::FindOpen(dep); other && other->Contains(name))
                return other->LoadAsset(name);
        return nullptr;
    }

    // Text for messages about a name that was not found. For a bundle "ui" that depends on "fonts"
    // and on "icons", which is closed, it gives: bundle "ui" and its dependencies "fonts", "icons"
    // (not open).
    std::string Describe() const override {
        std::string out = "bundle \"" + bundle_.name() + "\"";
        auto deps = bundle_.dependencies();
        if (deps.empty()) return out + " (it has no dependencies)";
        out += " and its dependencies";
        for (size_t i = 0; i < deps.size(); ++i)
            out +=
                (i ? ", \"" : " \"") + deps[i] + "\"" + (AssetBundle::FindOpen(deps[i]) ? "" : " (not open)");
        return out;
    }

private:
    AssetBundle& bundle_;
};

void LogOpenFailure(const std::string& what) {
    Debug::LogError("AssetBundle: cannot open " + what);
}

/// An open file positioned at the container's start, with the container's size; throws AssetError.
struct ContainerFile {
    std::ifstream in;
    uint64_t size = 0;

    // Opening at the end makes tellg give the file size; the seek then moves to the container. A
    // 1000-byte file with offset 200 gives size 800. An offset equal to the file size is accepted
    // here with size 0 and is refused later as too short for a header.
    ContainerFile(const std::string& path, uint64_t offset) {
        in.open(path, std::ios::binary | std::ios::ate);
        if (!in) throw AssetError(path, {}, std::string("cannot read the file: ") + std::strerror(errno));
        const auto end = in.tellg();
        if (end < 0) throw AssetError(path, {}, "cannot read the file");
        const uint64_t fileSize = static_cast<uint64_t>(end);
        if (offset > fileSize)
            throw AssetError(path, {},
                             "truncated: the file has " + std::to_string(fileSize) +
                                 " bytes, fewer than the offset " + std::to_string(offset));
        size = fileSize - offset;
        in.seekg(static_cast<std::streamoff>(offset));
    }
    // Appends n bytes to out, so repeated calls build up the container piece by piece. The size
    // was taken when the file was opened, so a short read means the file no longer matches it.
    void Read(std::vector<uint8_t>& out, uint64_t n, const std::string& path) {
        const size_t at = out.size();
        out.resize(at + n);
        in.read(reinterpret_cast<char*>(out.data() + at), static_cast<std::streamsize>(n));
        if (static_cast<uint64_t>(in.gcount()) != n)
            throw AssetError(path, {}, "the file changed while it was read");
    }
};

}  // namespace

// Covers a bundle dropped without Unload. After Unload the pointer is already gone and the erase
// removes nothing.
AssetBundle::~AssetBundle() {
    auto& open = OpenBundles();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// Every open ends here. Reading the layout and comparing names come before anything is registered,
// so a refused container leaves the list as it was and costs one logged error.
std::shared_ptr<AssetBundle> AssetBundle::Open(std::vector<uint8_t> bytes, const std::string& source) {
    try {
        AssetBundleLayout layout = ReadAssetBundleLayout(bytes, source);
        for (AssetBundle* other : OpenBundles())
            if (other->name() == layout.name)
                throw AssetError(
                    source, {},
                    "another open bundle has the name \"" + layout.name + "\" (" + other->source_ + ")");
        // The constructor is private, which std::make_shared could not reach.
        auto bundle = std::shared_ptr<AssetBundle>(new AssetBundle());
        bundle->SetName(layout.name);
        bundle->source_ = source;
        bundle->bytes_ = std::move(bytes);
        // Both per-entry tables take their size from the local layout, so this must come before
        // the layout is moved into the bundle.
        bundle->loaded_.resize(layout.entries.size());
        bundle->decoding_.resize(layout.entries.size());
        bundle->layout_ = std::move(layout);
        bundle->open_ = true;
        // Listed last, once the bundle is complete, because lookups use whatever they find in the
        // list.
        OpenBundles().push_back(bundle.get());
        return bundle;
    } catch (const AssetError& e) {
        LogOpenFailure(e.what());
        return nullptr;
    }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint64_t offset) {
    std::vector<uint8_t> bytes;
    try {
        ContainerFile file(path, offset);
        file.Read(bytes, file.size, path);
    } catch (const AssetError& e) {
        LogOpenFailure(e.what());
        return nullptr;
    }
    // Stays outside the try block: Open catches and logs its own failures, so a bad file is
    // reported once.
    return Open(std::move(bytes), path);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes) {
    return Open(std::move(bytes), "memory");
}

// The frame hook is installed on the first call and not again, since the static initialiser runs
// once. Steps queued from inside a running step wait for the next frame (see Pump).
void AssetBundle::Enqueue(std::function<bool()> step) {
    static const bool hooked = [] {
        Engine::Get().AddHook(FramePhase::BeforeRoutines, Pump);
        return true;
    }();
    (void)hooked;
    Pending().push_back(std::move(step));
}

// Returns at once; the file is not touched until the first step runs, so a missing file is also
// reported then, with the request done and its bundle null. With the default of 8 MiB per frame, a
// 20 MiB container takes three steps: progress reads 0.4, then 0.8, and the third step reads the
// last 4 MiB and opens the bundle.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path,
                                                                         uint64_t offset) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    struct State {
        std::unique_ptr<ContainerFile> file;
        std::vector<uint8_t> bytes;
    };
    // Shared because std::function needs a copyable callable, and the unique_ptr inside State is
    // not copyable. It also carries the open file and the bytes read so far from one frame to the
    // next.
    auto state = std::make_shared<State>();
    Enqueue([request, state, path, offset]() -> bool {
        try {
            if (!state->file) {
                state->file = std::make_unique<ContainerFile>(path, offset);
                // Reserving the full size keeps the later appends from reallocating and copying
                // what was already read.
                state->bytes.reserve(state->file->size);
            }
            const uint64_t left = state->file->size - state->bytes.size();
            // The lower bound of 1 byte keeps the read moving when asyncReadBytesPerFrame is set
            // to 0; otherwise the request would never finish.
            state->file->Read(state->bytes,
                              std::min<uint64_t>(left, std::max<uint64_t>(asyncReadBytesPerFrame, 1)), path);
            if (state->bytes.size() < state->file->size) {
                request->progress_ =
                    static_cast<float>(state->bytes.size()) / static_cast<float>(state->file->size);
                return false;
            }
        } catch (const AssetError& e) {
            LogOpenFailure(e.what());
            request->done_ = true;
            return true;
        }
        // Closes the file before the container is parsed, since all its bytes are in memory now.
        state->file.reset();
        request->bundle_ = Open(std::move(state->bytes), path);
        // Set whether or not Open succeeded; a null bundle on a finished request is how the caller
        // sees the failure.
        request->done_ = true;
        return true;
    });
    return request;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // Held through a shared pointer so that copies of the step share one buffer instead of
    // duplicating the bytes. It also lets the non-mutable lambda move the bytes out.
    auto held = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    Enqueue([request, held]() -> bool {
        request->bundle_ = Open(std::move(*held), "memory");
        request->done_ = true;
        return true;
    });
    return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<std::shared_ptr<AssetBundle>> out;
    for (AssetBundle* b : OpenBundles())
        out.push_back(std::static_pointer_cast<AssetBundle>(b->shared_from_this()));
    return out;
}

size_t AssetBundle::openCount() {
    return OpenBundles().size();
}

// Reads the layout, which Unload leaves in place, so the names can still be listed after the
// bundle is closed.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> out;
    if (layout_.scene) return out;
    for (const AssetBundleEntry& e : layout_.entries)
        out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    if (!layout_.scene) return out;
    for (const AssetBundleEntry& e : layout_.entries)
        if (e.kind == AssetKind::Scene) out.push_back(e.name);
    return out;
}

// Two passes, so that an exact match anywhere beats a looser match earlier in the table. With
// entries "ui/Icon.png" and "icon", the name "icon" gives index 1, while "ICON" matches no entry
// exactly and gives index 0 through its short name.
int AssetBundle::Find(const std::string& name) const {
    const auto& entries = layout_.entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return static_cast<int>(i);
    for (size_t i = 0; i < entries.size(); ++i)
        if (EqualsIgnoreCase(entries[i].name, name) ||
            EqualsIgnoreCase(AssetShortName(entries[i].name), name))
            return static_cast<int>(i);
    return -1;
}

bool AssetBundle::Contains(const std::string& name) const {
    return open_ && !layout_.scene && Find(name) >= 0;
}

// Guards the public loads and logs why they are refused. Contains and LoadSceneNavMesh test the
// same state quietly, because the resolver calls them merely to find out where a name lives.
bool AssetBundle::Usable(const char* operation) const {
    if (!open_) {
        Debug::LogError("AssetBundle." + std::string(operation) + ": the bundle \"" + name() +
                        "\" is unloaded");
        return false;
    }
    if (layout_.scene) {
        Debug::LogError("AssetBundle." + std::string(operation) + ": \"" + name() +
                        "\" is a scene bundle; its scenes load by name through the scene manager");
        return false;
    }
    return true;
}

// Decodes an entry or returns the cached object. The index must belong to a bundle that is still
// open, because Unload empties loaded_. Failures are logged and give null, and they are not
// cached, so the next request decodes and logs again.
std::shared_ptr<Object> AssetBundle::LoadEntry(size_t index) {
    // An object that was destroyed since it was loaded does not count as cached; it is decoded
    // afresh.
    if (loaded_[index] && !loaded_[index]->IsDestroyed()) return loaded_[index];
    const AssetBundleEntry& e = layout_.entries[index];
    AssetPayload payload;
    payload.bundle = name();
    payload.name = e.name;
    payload.shortName = AssetShortName(e.name);
    payload.kind = e.kind;
    payload.texture = e.texture;
    // A view into bytes_, not a copy. ReadAssetBundleLayout has already checked that offset and
    // size lie within the container.
    payload.bytes = std::span<const uint8_t>(bytes_).subspan(e.offset, e.size);
    const AssetDecoder* decoder = AssetDecoders::Find(e.kind);
    if (!decoder) {
        Debug::LogError("AssetBundle: " + payload.Source() + ": no decoder is registered for " +
                        AssetKindName(e.kind) + " assets");
        return nullptr;
    }
    if (decoding_[index]) {
        // A template that names itself, or two that name each other: the name is reported missing.
        Debug::LogError("AssetBundle: " + payload.Source() + " names itself through the assets it names");
        return nullptr;
    }
    BundleResolver resolver(*this);
    payload.assets = &resolver;
    // A decoder may load other assets and so run other code: the bundle stays alive until it
    // returns, and Unload keeps the bytes while a decoder reads them.
    auto self = shared_from_this();
    // While this is set, a nested request for the same entry is turned away above. If A names B
    // and B names A, the second request for A arrives through the resolver during A's decoding and
    // gets null instead of recursing without end.
    decoding_[index] = 1;
    try {
        std::shared_ptr<Object> object = (*decoder)(payload);
        decoding_[index] = 0;
        if (!object) throw AssetError(payload.Source(), {}, "the decoder returned nothing");
        SetStoredAssetName(*object, e.name);
        // Loading a manifest has an effect beyond this bundle: from now on it answers
        // dependencies() for each bundle that had none set explicitly.
        if (auto manifest = std::dynamic_pointer_cast<AssetBundleManifest>(object))
            RememberManifest(*manifest);
        // Unload has emptied loaded_, so there is no slot to store into. The caller still gets the
        // object, but the bundle does not keep it and Unload(true) did not destroy it.
        if (!open_) return object;  // unloaded while decoding
        loaded_[index] = object;
        return object;
    } catch (const std::exception& ex) {
        if (index < decoding_.size()) decoding_[index] = 0;
        Debug::LogError("AssetBundle: cannot load " + std::string(AssetKindName(payload.kind)) +
                        " asset: " + ex.what());
        return nullptr;
    }
}

std::shared_ptr<Object> AssetBundle::LoadAsset(const std::string& name) {
    if (!Usable("LoadAsset")) return nullptr;
    const int index = Find(name);
    return index < 0 ? nullptr : LoadEntry(static_cast<size_t>(index));
}

// Stays silent when it does not apply, since the resolver tries it for any name its own bundle
// does not contain. A name that finds a scene instead of a mesh also gives null.
std::shared_ptr<Object> AssetBundle::LoadSceneNavMesh(const std::string& name) {
    if (!open_ || !layout_.scene) return nullptr;
    const int index = Find(name);
    if (index < 0 || layout_.entries[static_cast<size_t>(index)].kind != AssetKind::NavMesh) return nullptr;
    return LoadEntry(static_cast<size_t>(index));
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets() {
    std::vector<std::shared_ptr<Object>> out;
    if (!Usable("LoadAllAssets")) return out;
    for (size_t i = 0; i < layout_.entries.size(); ++i)
        if (auto object = LoadEntry(i)) out.push_back(std::move(object));
    return out;
}

// The step holds the bundle weakly, so a queued request does not keep it alive. If the bundle is
// gone by then, the request finishes empty; if it is merely unloaded, LoadAsset logs that and the
// request is empty too. The whole decode happens within one step.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name) {
    auto request = std::make_shared<AssetBundleRequest>();
    std::weak_ptr<AssetBundle> self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    Enqueue([request, self, name]() -> bool {
        if (auto bundle = self.lock())
            if (auto asset = bundle->LoadAsset(name)) request->assets_.push_back(std::move(asset));
        request->done_ = true;
        return true;
    });
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
    auto request = std::make_shared<AssetBundleRequest>();
    std::weak_ptr<AssetBundle> self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    Enqueue([request, self]() -> bool {
        if (auto bundle = self.lock()) request->assets_ = bundle->LoadAllAssets();
        request->done_ = true;
        return true;
    });
    return request;
}

// open_ is cleared first, so code run by the destruction below sees a closed bundle and a nested
// Unload returns at once.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!open_) return;
    open_ = false;
    auto& open = OpenBundles();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    std::vector<std::shared_ptr<Object>> loaded;
    // Taken out of the member before anything is destroyed, so the loop walks a vector that no
    // other code can reach.
    loaded.swap(loaded_);
    if (unloadAllLoadedObjects)
        for (const auto& object : loaded)
            Object::DestroyImmediate(object);
    // A running decoder reads bytes_ through its span, so the bytes then stay until the bundle
    // object itself goes. Otherwise swapping with an empty vector gives the memory back now, which
    // clear() would not do.
    if (std::find(decoding_.begin(), decoding_.end(), 1) == decoding_.end())
        std::vector<uint8_t>().swap(bytes_);
}

// The flag sets an explicitly empty list apart from no list: after passing an empty one, the
// bundle has no dependencies whatever the manifest says.
void AssetBundle::SetDependencies(std::vector<std::string> bundleNames) {
    dependencies_ = std::move(bundleNames);
    dependenciesSet_ = true;
}

// The manifest table is consulted on each call, so a manifest loaded after this bundle was opened
// still takes effect.
std::vector<std::string> AssetBundle::dependencies() const {
    if (dependenciesSet_) return dependencies_;
    for (const auto& [bundle, deps] : ManifestDependencies())
        if (EqualsIgnoreCase(bundle, name())) return deps;
    return {};
}

std::shared_ptr<AssetBundle> AssetBundle::FindOpen(const std::string& bundleName) {
    for (AssetBundle* b : OpenBundles())
        if (EqualsIgnoreCase(b->name(), bundleName))
            return std::static_pointer_cast<AssetBundle>(b->shared_from_this());
    return nullptr;
}

// A scene's name is known only from its decoded content, so scenes are decoded in opening order
// until one matches, and those passed on the way stay cached in their bundles. The comparison is
// case-sensitive. A scene that fails to decode is logged by LoadEntry and passed over.
std::shared_ptr<SceneAsset> AssetBundle::FindScene(const std::string& sceneName) {
    for (AssetBundle* bundle : std::vector<AssetBundle*>(OpenBundles())) {
        if (!bundle->layout_.scene) continue;
        for (size_t i = 0; i < bundle->layout_.entries.size(); ++i) {
            if (bundle->layout_.entries[i].kind != AssetKind::Scene) continue;
            auto scene = std::dynamic_pointer_cast<SceneAsset>(bundle->LoadEntry(i));
            if (scene && scene->sceneName() == sceneName) return scene;
        }
    }
    return nullptr;
}

// The lookup runs at each scene load, so bundles opened after this call count too, and a bundled
// scene takes precedence over a packaged file of the same name.
void AssetBundle::InstallSceneLoader() {
    SceneManager::SetLoader([](const std::string& sceneName) {
        if (auto scene = FindScene(sceneName)) {
            scene->Instantiate();
            return;
        }
        SceneFiles::LoadInto(sceneName);
    });
}

}  // namespace kestrel
