#pragma once
// The asset bundle container (docs/formats/bundles.md): a versioned, little-endian file holding named
// assets, each a typed payload. This header reads and writes the container itself; turning a payload
// into a live object is the business of the decoders (AssetDecoders.h), and keeping a bundle open is
// AssetBundle's. Bundle files come from downloads: the reader trusts nothing in them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Texture.h"

namespace kestrel {

/// What a payload holds. The numbers are stored in the container and never change.
enum class AssetKind : uint8_t {
    Text = 1,                 // text or raw bytes (TextAsset)
    Texture = 2,              // a PNG or JPEG image (Texture2D)
    Mesh = 3,                 // owned by the render module
    Material = 4,             // owned by the render module
    ObjectTemplate = 5,       // template JSON (docs/formats/templates.md)
    Shader = 6,               // owned by the render module
    Scene = 7,                // scene JSON (docs/formats/templates.md); only in scene bundles
    Manifest = 8,             // the bundle list with dependencies (AssetBundleManifest)
    AnimationClip = 9,        // clip JSON (docs/formats/animation.md); owned by the anim module
    AudioClip = 10,           // a RIFF WAVE file; owned by the audio module
    AnimatorController = 11,  // controller JSON (docs/formats/animation.md); owned by the anim module
    NavMesh = 12,             // a baked navigation mesh (docs/formats/navmesh.md); owned by the nav module
    SpriteAtlas = 13,         // sprite atlas JSON (docs/formats/sprites.md); owned by the UI module
};

/// "text", "texture", "mesh", ... ; "unknown" for a value outside the enumeration.
const char* AssetKindName(AssetKind kind);
/// True for the values listed above.
bool IsKnownAssetKind(uint8_t value);
/// The kind for its name as written above, false when there is none.
bool AssetKindFromName(std::string_view name, AssetKind& out);
/// The kind a file is packed and loaded as by its ending, in any case: ".scene.json" scene, ".json"
/// template, ".png"/".jpg"/".jpeg" texture, ".mesh", ".mat", ".shader", ".anim" animation clip,
/// ".wav" audio clip, ".controller" animator controller, ".navmesh" navigation mesh, ".spriteatlas"
/// sprite atlas, anything else text.
AssetKind AssetKindForFileName(std::string_view fileName);

/// Container constants.
struct AssetBundleFormat {
    static constexpr char kMagic[4] = {'K', 'B', 'D', 'L'};
    /// The container version this build reads and writes.
    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kHeaderSize = 32;
    static constexpr size_t kEntryFixedSize = 24;
    static constexpr size_t kMaxNameBytes = 1024;
    static constexpr uint16_t kFlagScene = 1;
};

/// How a texture asset asks to be sampled, stored in bytes 1 and 2 of its table entry (byte 1: bit 0
/// mipmaps, bits 1-2 filter, bits 3-4 wrap; byte 2: anisotropic level). All zero bytes are the
/// defaults below, so containers written before these settings existed read as they always did.
struct TextureImportSettings {
    /// Whether the texture keeps a mip chain, made on the device when its pixels are uploaded.
    bool mipmaps = false;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrap = TextureWrapMode::Repeat;
    /// 1 .. 16; 0 leaves the texture's own default.
    int anisoLevel = 0;

    static constexpr int kMaxAnisoLevel = 16;
    bool operator==(const TextureImportSettings&) const = default;
};

/// The two entry bytes of `settings`. Throws std::invalid_argument for an anisotropic level outside
/// 0 .. 16.
std::array<uint8_t, 2> EncodeTextureImportSettings(const TextureImportSettings& settings);
/// The settings of two entry bytes. Written by a newer writer, they may hold what this build does not
/// know: unknown bits and an unknown filter are ignored (the default), a level above 16 reads as 16.
TextureImportSettings DecodeTextureImportSettings(uint8_t flags, uint8_t anisoLevel);

/// One asset as listed in a container's table.
struct AssetBundleEntry {
    AssetKind kind = AssetKind::Text;
    std::string name;     // as stored: "ui/login.json"
    uint64_t offset = 0;  // of the payload, from the container's first byte
    uint64_t size = 0;
    /// Texture assets only; the defaults for every other kind.
    TextureImportSettings texture;
};

/// A container's header and table, checked against its size.
struct AssetBundleLayout {
    std::string name;  // the bundle's name as stored by the writer
    bool scene = false;
    std::vector<AssetBundleEntry> entries;  // in stored order
};

/// Reads and checks the header and asset table of the container `bytes`. Every problem (cut short,
/// wrong magic, other version, unknown flags or kinds, a name or payload outside the container,
/// malformed or repeated names, scenes mixed with kinds other than navigation meshes) throws AssetError with
/// `source` and a one-line description.
AssetBundleLayout ReadAssetBundleLayout(std::span<const uint8_t> bytes, const std::string& source);

/// The short name of a stored asset name: the last "/"-separated part up to its first ".":
/// "ui/Login.prefab.json" → "Login". Loaded objects carry it as their name.
std::string AssetShortName(std::string_view storedName);

/// Writes containers. Assets keep the order they are added in (the first one is the bundle's "first
/// named asset").
class AssetBundleBuilder {
public:
    explicit AssetBundleBuilder(std::string bundleName);

    /// Adds an asset. Throws std::invalid_argument for an empty, overlong, non-UTF-8 or repeated
    /// name, for mixing Scene assets with kinds other than navigation meshes, for texture settings other than
    /// the defaults on an asset that is not a texture, and for an anisotropic level outside 0 .. 16.
    void Add(AssetKind kind, std::string name, std::vector<uint8_t> payload,
             const TextureImportSettings& texture = {});
    void Add(AssetKind kind, std::string name, std::string_view payload,
             const TextureImportSettings& texture = {});

    size_t size() const { return assets_.size(); }
    /// The container; a bundle holding Scene assets is marked as a scene bundle.
    std::vector<uint8_t> Build() const;

private:
    struct Asset {
        AssetKind kind;
        std::string name;
        std::vector<uint8_t> payload;
        std::array<uint8_t, 2> settings;
    };
    std::string name_;
    std::vector<Asset> assets_;
};

}  // namespace kestrel
