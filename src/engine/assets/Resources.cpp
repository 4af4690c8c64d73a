/*
 * Turns resource paths into files below the resources directory and reads them as templates, text,
 * bytes or textures. The loaders go through Locate, which rejects bad paths and logs what is
 * missing, and then read the file whole. Templates alone are kept, in one cache shared by the
 * static methods and keyed by the file path that Locate returned.
 */
#include "engine/assets/Resources.h"

#include <filesystem>
#include <map>

#include "engine/assets/AssetError.h"
#include "engine/assets/detail/ObjectTree.h"
#include "engine/assets/detail/ResourcePath.h"
#include "engine/core/Log.h"

namespace kestrel {

namespace {

// The map is created on first use, so the cache does not depend on the order in which static
// objects are initialised.
std::map<std::string, std::shared_ptr<ObjectTemplate>>& TemplateCache() {
    static std::map<std::string, std::shared_ptr<ObjectTemplate>> cache;
    return cache;
}

// False for directories too, so a folder "icons" does not hide the texture "icons.png". File
// system errors count as no file.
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
        // An empty result means the path was refused, not that the file is missing, so the
        // remaining extensions are not tried.
        std::string file = detail::ResourceFile(path, ext, why);
        if (file.empty()) {
            Debug::LogError(std::string(caller) + ": rejected resource path \"" + path + "\": " + why);
            return {};
        }
        // Kept for the log, which names the first candidate when none exists.
        if (first.empty()) first = file;
        if (IsFile(file)) return file;
    }
    Debug::LogError(std::string(caller) + ": no resource \"" + path + "\" (" + first + ")");
    return {};
}

std::optional<std::string> ReadResource(const char* caller, const std::string& path) {
    // The single empty extension makes the path match exactly one file.
    std::string file = Locate(caller, path, {""});
    if (file.empty()) return std::nullopt;
    auto text = detail::ReadWholeFile(file);
    if (!text) Debug::LogError(std::string(caller) + ": cannot read \"" + file + "\"");
    return text;
}

}  // namespace

std::shared_ptr<ObjectTemplate> Resources::LoadTemplate(const std::string& path) {
    std::string file = Locate("Resources.Load", path, {".json"});
    if (file.empty()) return nullptr;
    auto& cache = TemplateCache();
    // The file is located before the cache is asked, so a template whose file has gone is reported
    // missing even while cached. Changed content is not noticed until the entry is dropped.
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    auto text = detail::ReadWholeFile(file);
    if (!text) {
        Debug::LogError("Resources.Load: cannot read \"" + file + "\"");
        return nullptr;
    }
    // If Parse throws, nothing has been cached and the next call reads the file again.
    auto t = ObjectTemplate::Parse(*text, file);
    cache.emplace(file, t);
    return t;
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
    return ReadResource("Resources.LoadText", path);
}

std::optional<std::vector<uint8_t>> Resources::LoadBytes(const std::string& path) {
    auto text = ReadResource("Resources.LoadBytes", path);
    if (!text) return std::nullopt;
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
    // Without a slash, npos + 1 wraps to 0 and the whole path is used. The name ends at the first
    // dot: "ui/icon.big.png" gives "icon".
    std::string name = path.substr(path.find_last_of('/') + 1);
    texture->SetName(name.substr(0, name.find('.')));
    return texture;
}

bool Resources::IsSafePath(const std::string& path, std::string* why) {
    // A local string takes the reason because the caller may pass a null why.
    std::string reason;
    bool ok = detail::IsSafeResourcePath(path, reason);
    if (why) *why = reason;
    return ok;
}

void Resources::UnloadUnusedAssets() {
    auto& cache = TemplateCache();
    // A count of 1 is the cache's own pointer. erase returns the next entry, so the loop never
    // steps from an erased one.
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.use_count() == 1 ? cache.erase(it) : std::next(it);
}

void Resources::ClearCache() {
    TemplateCache().clear();
}

}  // namespace kestrel
