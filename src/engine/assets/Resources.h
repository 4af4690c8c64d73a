#pragma once
// Packaged resources loaded by path below Application::resourcesPath. Paths are relative,
// "/"-separated and may not contain ".." (or a backslash): a path from outside input cannot reach
// files outside the resources directory. A rejected path is treated like a missing resource.
//
// - Templates: "CSWindow/Prefabs/HotFixView" is `<resourcesPath>/CSWindow/Prefabs/HotFixView.json`.
//   Parsed templates are cached by file and shared; a broken template throws AssetError.
// - Text and bytes: the file at exactly `<resourcesPath>/<path>` (give the extension).
// - Textures: `<path>` itself when it is a file, else `<path>.png`, `.jpg`, `.jpeg`; PNG or JPEG
//   content. Each call gives a new texture (textures are mutable; they are not cached).
//
// - Any asset (LoadAsset): what a template's {"asset": path} names. `<path>` itself when it is a file,
//   its kind from its ending as the pack tool gives it (`.json` template, `.png`/`.jpg`/`.jpeg`
//   texture, `.mesh`, `.mat`, `.shader`), decoded by the registered decoder; else the template
//   `<path>.json`; else the texture `<path>.png`, `.jpg`, `.jpeg`.
//
// Asset names inside a resources template (and in a material loaded by LoadAsset) are resource paths,
// resolved as LoadAsset does; every asset loaded here remembers its path as its stored name.
//
// A missing resource returns null (or nullopt) and logs an error. Thread: main.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

class Resources {
public:
    /// Load<ObjectTemplate>(path) or Load<Texture2D>(path).
    template <class T>
    static std::shared_ptr<T> Load(const std::string& path) {
        if constexpr (std::is_same_v<T, ObjectTemplate>)
            return LoadTemplate(path);
        else if constexpr (std::is_same_v<T, Texture2D>)
            return LoadTexture(path);
        else
            static_assert(sizeof(T) == 0, "Resources::Load supports ObjectTemplate and Texture2D");
    }

    static std::shared_ptr<ObjectTemplate> LoadTemplate(const std::string& path);
    static std::optional<std::string> LoadText(const std::string& path);
    static std::optional<std::vector<uint8_t>> LoadBytes(const std::string& path);
    /// Null (and a logged error) for a missing file and for content that is not a PNG or JPEG image.
    static std::shared_ptr<Texture2D> LoadTexture(const std::string& path);
    /// Any asset (see above); null (and a logged error) when there is none or it does not decode.
    static std::shared_ptr<Object> LoadAsset(const std::string& path);

    /// Whether a resource path is acceptable (see above); `why` says what is wrong.
    static bool IsSafePath(const std::string& path, std::string* why = nullptr);

    /// Drops cached templates that nobody else holds.
    static void UnloadUnusedAssets();
    /// Drops every cached template (held templates stay valid for their holders).
    static void ClearCache();
};

}  // namespace kestrel
