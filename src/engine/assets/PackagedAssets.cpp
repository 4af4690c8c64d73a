/*
 * Finds resources below Application::resourcesPath by a name without extension, ignoring ASCII
 * case, and loads them as templates, textures or text. Both loaders first run the name through
 * Checked, then resolve it to a relative path, and LoadFile picks the kind from the extension.
 * LoadAll also takes a folder and walks it to its full depth. A name that is rejected or not found
 * is logged and gives null or an empty list.
 */
#include "engine/assets/PackagedAssets.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/core/Utf8.h"

namespace fs = std::filesystem;

namespace kestrel {

namespace {

// Drops empty parts: "a//b/" gives {"a", "b"}, and "" gives none.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

/// Sorted entries of a directory (none when it cannot be listed).
std::vector<fs::directory_entry> Entries(const fs::path& dir) {
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(*it);
    // Directory iteration order is unspecified, so sorting keeps the choice between equal matches
    // the same from run to run.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return out;
}

/// 0 template, 1 image, 2 other file; nullopt for what is not an asset.
std::optional<int> Rank(const std::string& fileName) {
    const std::string lower = kestrel::AsciiLower(fileName);
    // Tested before ".json", which a scene file also ends with: menu.scene.json is skipped while
    // menu.json is a template.
    if (lower.ends_with(".scene.json")) return std::nullopt;
    if (lower.ends_with(".json")) return 0;
    if (lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg")) return 1;
    return 2;
}

/// The relative folder (as on disk) for the folder parts of a name, or nullopt.
std::optional<std::string> ResolveFolder(const std::vector<std::string>& parts, size_t count) {
    fs::path dir = Application::resourcesPath;
    // Stays empty for a count of 0, which stands for the resource folder itself.
    std::string rel;
    for (size_t i = 0; i < count; ++i) {
        std::error_code ec;
        std::string found;
        // The spelling asked for wins. The folder is listed only when that fails, and the first
        // match without case in sorted order is taken, so "ui/icons" can resolve to "UI/Icons".
        if (fs::is_directory(dir / parts[i], ec)) {
            found = parts[i];
        } else {
            for (const auto& e : Entries(dir))
                if (e.is_directory(ec) &&
                    kestrel::AsciiLower(e.path().filename().string()) == kestrel::AsciiLower(parts[i])) {
                    found = e.path().filename().string();
                    break;
                }
        }
        if (found.empty()) return std::nullopt;
        dir /= found;
        rel += (rel.empty() ? "" : "/") + found;
    }
    return rel;
}

/// Loads one file given by its relative path on disk.
std::shared_ptr<Object> LoadFile(const std::string& rel) {
    const std::string fileName = rel.substr(rel.find_last_of('/') + 1);
    const std::optional<int> rank = Rank(fileName);
    if (!rank) return nullptr;
    // Cuts the five characters of ".json": "ui/hud.json" becomes "ui/hud".
    if (*rank == 0) return Resources::LoadTemplate(rel.substr(0, rel.size() - 5));
    if (*rank == 1) return Resources::LoadTexture(rel);
    auto bytes = Resources::LoadBytes(rel);
    if (!bytes) return nullptr;
    return std::make_shared<TextAsset>(AssetShortName(fileName), std::string(bytes->begin(), bytes->end()));
}

/// The relative path on disk of the file for `name`, or nullopt.
std::optional<std::string> ResolveFile(const std::string& name) {
    const std::vector<std::string> parts = Split(name);
    if (parts.empty()) return std::nullopt;
    auto folder = ResolveFolder(parts, parts.size() - 1);
    if (!folder) return std::nullopt;
    const std::string wanted = kestrel::AsciiLower(parts.back());
    std::optional<std::string> best;
    // 3 lies above every rank, and the strict comparison below keeps the first file among equals.
    // With hero.jpg, hero.json and hero.png, bestRank goes to 1, then 0, and "hero" ends at
    // hero.json.
    int bestRank = 3;
    std::error_code ec;
    for (const auto& e : Entries(fs::path(Application::resourcesPath) / *folder)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string file = e.path().filename().string();
        const std::optional<int> rank = Rank(file);
        const size_t dot = file.find_last_of('.');
        // The stem ends at the last dot, and a leading dot starts no extension: data.v2.txt has
        // the stem "data.v2", and .config keeps its whole name.
        const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
        if (!rank || kestrel::AsciiLower(stem) != wanted || *rank >= bestRank) continue;
        bestRank = *rank;
        best = (folder->empty() ? "" : *folder + "/") + file;
    }
    return best;
}

// Must run before a name is resolved, as its parts are joined to resourcesPath without further
// checks.
bool Checked(const char* caller, const std::string& name) {
    std::string why;
    if (!Resources::IsSafePath(name, &why)) {
        Debug::LogError(std::string(caller) + ": rejected resource name \"" + name + "\": " + why);
        return false;
    }
    if (Application::resourcesPath.empty()) {
        Debug::LogError(std::string(caller) + ": Application::resourcesPath is not set");
        return false;
    }
    return true;
}

void Collect(const fs::path& dir, const std::string& rel, std::vector<std::shared_ptr<Object>>& out) {
    std::error_code ec;
    for (const auto& e : Entries(dir)) {
        const std::string child = (rel.empty() ? "" : rel + "/") + e.path().filename().string();
        // Rank gives an optional, so the file test asks whether there is a rank at all, and a
        // template's 0 passes. Files that fail to load are left out of the list.
        if (e.is_directory(ec))
            Collect(e.path(), child, out);
        else if (e.is_regular_file(ec) && Rank(e.path().filename().string()))
            if (auto object = LoadFile(child)) out.push_back(std::move(object));
    }
}

}  // namespace

std::shared_ptr<Object> PackagedAssets::Load(const std::string& name) {
    if (!Checked("PackagedAssets.Load", name)) return nullptr;
    auto file = ResolveFile(name);
    if (!file) {
        Debug::LogError("PackagedAssets.Load: no resource \"" + name + "\" below " +
                        Application::resourcesPath);
        return nullptr;
    }
    return LoadFile(*file);
}

std::vector<std::shared_ptr<Object>> PackagedAssets::LoadAll(const std::string& name) {
    std::vector<std::shared_ptr<Object>> out;
    if (!Checked("PackagedAssets.LoadAll", name)) return out;
    const std::vector<std::string> parts = Split(name);
    // A folder wins over a file of the same name, and an empty one gives an empty list without an
    // error. Unlike Load, a folder yields files that share a stem side by side, such as hero.json
    // and hero.png.
    if (auto folder = ResolveFolder(parts, parts.size())) {
        Collect(fs::path(Application::resourcesPath) / *folder, *folder, out);
        return out;
    }
    if (auto file = ResolveFile(name)) {
        if (auto object = LoadFile(*file)) out.push_back(std::move(object));
        return out;
    }
    Debug::LogError("PackagedAssets.LoadAll: no resource folder or resource \"" + name + "\" below " +
                    Application::resourcesPath);
    return out;
}

}  // namespace kestrel
