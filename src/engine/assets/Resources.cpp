/*
 * Turns resource paths into files below the resources directory and decodes them into templates,
 * textures, other assets, text or bytes. LoadAsset chooses the route: templates go to
 * LoadTemplate, images to LoadTexture, and other kinds to the decoder registered for them. Asset
 * names met inside a template or a decoded asset come back through ResourcesResolver to LoadAsset,
 * so one load can start others before it ends. Two static containers carry state between calls,
 * the template cache and the set of template files being parsed. Neither is locked, so calls must
 * stay on one thread.
 */
#include "engine/assets/Resources.h"

#include <filesystem>
#include <map>
#include <set>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/detail/ObjectTree.h"
#include "engine/assets/detail/ResourcePath.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

namespace kestrel {

namespace {

// Keyed by the file that Locate found, not by the resource path. Each entry is itself an owner,
// which is why UnloadUnusedAssets reads a use count of 1 as unused.
std::map<std::string, std::shared_ptr<ObjectTemplate>>& TemplateCache() {
    static std::map<std::string, std::shared_ptr<ObjectTemplate>> cache;
    return cache;
}

// The error_code overload does not throw: a file that cannot be examined counts as absent, and so
// does a directory.
bool IsFile(const std::string& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

/// The file for a path, or empty after logging why there is none.
std::string Locate(const char* caller, const std::string& path,
                   std::initializer_list<const char*> extensions) {
    std::string why;
    std::string first;
    for (const char* ext : extensions) {
        std::string file = detail::ResourceFile(path, ext, why);
        // A rejected path ends the search at once; the other endings are not tried.
        if (file.empty()) {
            Debug::LogError(std::string(caller) + ": rejected resource path \"" + path + "\": " + why);
            return {};
        }
        // The not-found message names the first candidate only, which for a texture is the path
        // without an added ending.
        if (first.empty()) first = file;
        if (IsFile(file)) return file;
    }
    Debug::LogError(std::string(caller) + ": no resource \"" + path + "\" (" + first + ")");
    return {};
}

// The single empty ending means the path is taken exactly as given.
std::optional<std::string> ReadResource(const char* caller, const std::string& path) {
    std::string file = Locate(caller, path, {""});
    if (file.empty()) return std::nullopt;
    auto text = detail::ReadWholeFile(file);
    if (!text) Debug::LogError(std::string(caller) + ": cannot read \"" + file + "\"");
    return text;
}

/// Resolves the asset names of one resources document; a name met twice gives the same object.
class ResourcesResolver final : public AssetResolver {
public:
    std::shared_ptr<Object> Resolve(const std::string& name) override {
        // A null result is remembered too, so a name that failed is neither tried nor logged again
        // by this resolver.
        if (auto it = found_.find(name); it != found_.end()) return it->second;
        auto asset = Resources::LoadAsset(name);
        found_.emplace(name, asset);
        return asset;
    }
    std::string Describe() const override {
        return "the resources directory (" + Application::resourcesPath + ")";
    }

private:
    std::map<std::string, std::shared_ptr<Object>> found_;
};

/// Template files being parsed now: a template that names itself is refused, not recursed into.
std::set<std::string>& TemplatesParsing() {
    static std::set<std::string> parsing;
    return parsing;
}

// Ignores ASCII case, so "A.JSON" ends with ".json". The size test comes first because the
// subtraction would wrap around for a string shorter than the ending.
bool EndsWith(const std::string& s, const char* ending) {
    std::string e(ending);
    return s.size() >= e.size() && EqualsIgnoreCase(s.substr(s.size() - e.size()), e);
}

}  // namespace

std::shared_ptr<ObjectTemplate> Resources::LoadTemplate(const std::string& path) {
    std::string file = Locate("Resources.Load", path, {".json"});
    if (file.empty()) return nullptr;
    auto& cache = TemplateCache();
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    // If A names B and B names A, the inner request for A arrives while A is still in the set and
    // gets null. The cache cannot catch this, since A enters it only after its parse has finished.
    if (TemplatesParsing().count(file)) {
        Debug::LogError("Resources.Load: \"" + file + "\" names itself through the assets it names");
        return nullptr;
    }
    auto text = detail::ReadWholeFile(file);
    if (!text) {
        Debug::LogError("Resources.Load: cannot read \"" + file + "\"");
        return nullptr;
    }
    ResourcesResolver resolver;
    TemplatesParsing().insert(file);
    std::shared_ptr<ObjectTemplate> t;
    try {
        t = ObjectTemplate::Parse(*text, file, &resolver);
    } catch (...) {
        // Without this a template that failed once would look like a cycle at every later load.
        TemplatesParsing().erase(file);
        throw;
    }
    TemplatesParsing().erase(file);
    SetStoredAssetName(*t, path);
    // Reached only after a successful parse, so a failed template is read again at the next
    // request.
    cache.emplace(file, t);
    return t;
}

std::shared_ptr<Object> Resources::LoadAsset(const std::string& path) {
    std::string why;
    std::string exact = detail::ResourceFile(path, "", why);
    if (exact.empty()) {
        Debug::LogError("Resources.LoadAsset: rejected resource path \"" + path + "\": " + why);
        return nullptr;
    }
    // With no file at the exact path, a template wins over an image of the same name. LoadTexture
    // comes last and logs the error if nothing fits.
    if (!IsFile(exact)) {
        std::string json = detail::ResourceFile(path, ".json", why);
        if (IsFile(json)) return LoadTemplate(path);
        return LoadTexture(path);
    }
    // Cuts the five characters of ".json", which LoadTemplate adds again: "UI/Main.json" becomes
    // "UI/Main", so both spellings share one cache entry.
    if (EndsWith(path, ".json")) return LoadTemplate(path.substr(0, path.size() - 5));
    const AssetKind kind = AssetKindForFileName(path);
    if (kind == AssetKind::Texture) return LoadTexture(path);
    const AssetDecoder* decoder = AssetDecoders::Find(kind);
    if (!decoder) {
        Debug::LogError("Resources.LoadAsset: no decoder is registered for " +
                        std::string(AssetKindName(kind)) + " assets (\"" + path + "\")");
        return nullptr;
    }
    auto bytes = detail::ReadWholeFile(exact);
    if (!bytes) {
        Debug::LogError("Resources.LoadAsset: cannot read \"" + exact + "\"");
        return nullptr;
    }
    // The payload only points at the resolver and at the bytes, so both must live until the
    // decoder has returned.
    ResourcesResolver resolver;
    AssetPayload payload;
    payload.bundle = "resources";
    payload.name = path;
    payload.shortName = AssetShortName(path);
    payload.kind = kind;
    payload.bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    payload.assets = &resolver;
    try {
        std::shared_ptr<Object> object = (*decoder)(payload);
        // Thrown inside the try so that an empty result is logged and answered with null like any
        // other decoding failure.
        if (!object) throw AssetError(exact, {}, "the decoder returned nothing");
        SetStoredAssetName(*object, path);
        return object;
    } catch (const std::exception& e) {
        Debug::LogError("Resources.LoadAsset: cannot load \"" + exact + "\": " + e.what());
        return nullptr;
    }
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
    return ReadResource("Resources.LoadText", path);
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& path) {
    auto text = ReadResource("Resources.LoadBytes", path);
    if (!text) return std::nullopt;
    // An empty file gives an empty vector; nullopt is left for a rejected, missing or unreadable
    // one.
    return std::vector<uint8_t>(text->begin(), text->end());
}

std::shared_ptr<Texture2D> Resources::LoadTexture(const std::string& path) {
    std::string file = Locate("Resources.LoadTexture", path, {"", ".png", ".jpg", ".jpeg"});
    if (file.empty()) return nullptr;
    auto bytes = detail::ReadWholeFile(file);
    if (!bytes) {
        Debug::LogError("Resources.LoadTexture: cannot read \"" + file + "\"");
        return nullptr;
    }
    auto texture = std::make_shared<Texture2D>();
    std::string error;
    if (!texture->LoadImage(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), &error)) {
        Debug::LogError("Resources.LoadTexture: \"" + file + "\" is not a readable image: " + error);
        return nullptr;
    }
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept. The name then ends at its
    // first dot: "UI/icon.big.png" gives "icon".
    std::string name = path.substr(path.find_last_of('/') + 1);
    texture->SetName(name.substr(0, name.find('.')));
    SetStoredAssetName(*texture, path);
    return texture;
}

bool Resources::IsSafePath(const std::string& path, std::string* why) {
    std::string reason;
    bool ok = detail::IsSafeResourcePath(path, reason);
    if (why) *why = reason;
    return ok;
}

// Makes a single pass in file order; a template whose last other holder goes later in the same
// pass stays until the next call.
void Resources::UnloadUnusedAssets() {
    auto& cache = TemplateCache();
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.use_count() == 1 ? cache.erase(it) : std::next(it);
}

void Resources::ClearCache() {
    TemplateCache().clear();
}

}  // namespace kestrel
