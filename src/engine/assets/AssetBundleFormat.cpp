/*
 * Reads and writes the bundle container: a fixed header, the bundle name, a table of entries with
 * their names, and the payloads. ReadAssetBundleLayout checks untrusted sizes and offsets against
 * the byte count and returns a layout that refers to payloads by offset. AssetBundleBuilder
 * collects assets under matching rules and Build writes them in the order the reader expects, so
 * the two must change together. Both share the name checks, the kind table and the two-byte
 * packing of texture settings.
 */
#include "engine/assets/AssetBundleFormat.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "engine/assets/AssetError.h"
#include "engine/core/Strings.h"
#include "engine/core/Utf8.h"

namespace kestrel {

namespace {

struct KindName {
    AssetKind kind;
    const char* name;
};
// The list of kinds the format accepts. IsKnownAssetKind walks it, so a kind without a row here is
// refused by both the reader and the builder, and AssetKindName calls it unknown.
constexpr KindName kKindNames[] = {
    {AssetKind::Text, "text"},
    {AssetKind::Texture, "texture"},
    {AssetKind::Mesh, "mesh"},
    {AssetKind::Material, "material"},
    {AssetKind::ObjectTemplate, "template"},
    {AssetKind::Shader, "shader"},
    {AssetKind::Scene, "scene"},
    {AssetKind::Manifest, "manifest"},
    {AssetKind::AnimationClip, "animation clip"},
    {AssetKind::AudioClip, "audio clip"},
    {AssetKind::AnimatorController, "animator controller"},
    {AssetKind::NavMesh, "navigation mesh"},
    {AssetKind::SpriteAtlas, "sprite atlas"},
};

// Numbers are stored low byte first and assembled byte by byte, so neither the host's byte order
// nor the alignment of p matters. The bytes 34 12 (hex) give 0x1234.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted as a plain
// int would reach the sign bit.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Read64(const uint8_t* p) {
    return static_cast<uint64_t>(Read32(p)) | (static_cast<uint64_t>(Read32(p + 4)) << 32);
}

/// Empty when acceptable, else what is wrong with the name.
std::string NameProblem(std::string_view name) {
    // Each answer is a predicate that callers put after a subject, as in "the bundle name "
    // followed by "is empty".
    if (name.empty()) return "is empty";
    // The limit counts bytes, not characters, and is checked before the name is decoded.
    if (name.size() > AssetBundleFormat::kMaxNameBytes)
        return "is longer than " + std::to_string(AssetBundleFormat::kMaxNameBytes) + " bytes";
    std::u32string decoded;
    if (!DecodeUtf8Strict(name, decoded)) return "is not UTF-8";
    // Refuses characters below 0x20, such as tabs and line breaks, which would also break up log
    // lines.
    for (char32_t c : decoded)
        if (c < 0x20) return "holds a control character";
    return {};
}

/// Printable form of a name from a file for messages (it may be anything).
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    // The cut at 80 bytes can fall inside a multi-byte character, so the remainder may not be
    // valid UTF-8. Replacement characters and control characters both come out as a question mark.
    for (char32_t c : DecodeUtf8(name.substr(0, 80))) {
        if (c < 0x20 || c == U'\uFFFD')
            out += '?';
        else
            AppendUtf8(out, c);
    }
    if (name.size() > 80) out += "...";
    return out + "\"";
}

}  // namespace

const char* AssetKindName(AssetKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "unknown";
}

// Takes the raw byte so that a value from a file can be tested before it is cast to the enum.
bool IsKnownAssetKind(uint8_t value) {
    for (const KindName& k : kKindNames)
        if (static_cast<uint8_t>(k.kind) == value) return true;
    return false;
}

// Compares lowercased endings, so case does not matter. The ".scene.json" test must come before
// ".json", which would match the same names: "Level1.Scene.JSON" is a scene, "door.json" a
// template. Names with no listed ending, such as "readme.md", count as text.
AssetKind AssetKindForFileName(std::string_view fileName) {
    const std::string p = AsciiLower(std::string(fileName));
    if (p.ends_with(".scene.json")) return AssetKind::Scene;
    if (p.ends_with(".json")) return AssetKind::ObjectTemplate;
    if (p.ends_with(".png") || p.ends_with(".jpg") || p.ends_with(".jpeg")) return AssetKind::Texture;
    if (p.ends_with(".mesh")) return AssetKind::Mesh;
    if (p.ends_with(".mat")) return AssetKind::Material;
    if (p.ends_with(".shader")) return AssetKind::Shader;
    if (p.ends_with(".anim")) return AssetKind::AnimationClip;
    if (p.ends_with(".wav")) return AssetKind::AudioClip;
    if (p.ends_with(".controller")) return AssetKind::AnimatorController;
    if (p.ends_with(".navmesh")) return AssetKind::NavMesh;
    if (p.ends_with(".spriteatlas")) return AssetKind::SpriteAtlas;
    return AssetKind::Text;
}

// The match is exact, including case and the space in names such as "audio clip". When nothing
// matches, out is left untouched.
bool AssetKindFromName(std::string_view name, AssetKind& out) {
    for (const KindName& k : kKindNames) {
        if (name == k.name) {
            out = k.kind;
            return true;
        }
    }
    return false;
}

// Takes the part after the last slash and cuts it at its first dot, not its last:
// "ui/door.scene.json" gives "door". A leading dot does not count as a cut, so ".hidden" stays
// whole, and a name ending in a slash gives an empty string.
std::string AssetShortName(std::string_view storedName) {
    size_t slash = storedName.rfind('/');
    std::string_view last = slash == std::string_view::npos ? storedName : storedName.substr(slash + 1);
    size_t dot = last.find('.');
    if (dot != std::string_view::npos && dot > 0) last = last.substr(0, dot);
    return std::string(last);
}

namespace {
// A scene bundle holds its scenes and the navigation meshes they name.
bool InSceneBundle(AssetKind kind) {
    return kind == AssetKind::Scene || kind == AssetKind::NavMesh;
}

// Byte 1 of a texture's table entry.
constexpr uint8_t kMipmapsBit = 1;
// Bit 0 holds the mipmap flag, bits 1 and 2 the filter, and bits 3 and 4 the wrap mode. The mask
// covers one two-bit field after shifting.
constexpr int kFilterShift = 1, kWrapShift = 3;
constexpr uint8_t kFieldMask = 3;
// Stored filter values: 0 is the filter textures have always had.
constexpr uint8_t kStoredBilinear = 0, kStoredPoint = 1, kStoredTrilinear = 2;
}  // namespace

// Packs the settings into the two bytes that DecodeTextureImportSettings reads. With mipmaps on,
// trilinear filtering (2) and wrap value 1, the flags are 1 + (2 << 1) + (1 << 3) = 13. Values
// that do not fit the format throw std::invalid_argument.
std::array<uint8_t, 2> EncodeTextureImportSettings(const TextureImportSettings& s) {
    if (s.anisoLevel < 0 || s.anisoLevel > TextureImportSettings::kMaxAnisoLevel)
        throw std::invalid_argument("anisotropic level " + std::to_string(s.anisoLevel) +
                                    " is outside 0 .. " +
                                    std::to_string(TextureImportSettings::kMaxAnisoLevel));
    // The filter is mapped case by case, so the stored numbers do not depend on how FilterMode
    // numbers its values.
    uint8_t filter = kStoredBilinear;
    switch (s.filter) {
        case FilterMode::Point:
            filter = kStoredPoint;
            break;
        case FilterMode::Trilinear:
            filter = kStoredTrilinear;
            break;
        case FilterMode::Bilinear:
            break;
        default:
            throw std::invalid_argument("unknown texture filter");
    }
    // Unlike the filter, the wrap mode is stored as its own enum value. It has to fit in two bits,
    // or it would spill into the bits above its field.
    const int wrap = static_cast<int>(s.wrap);
    if (wrap < 0 || wrap > kFieldMask) throw std::invalid_argument("unknown texture wrap mode");
    const uint8_t flags =
        static_cast<uint8_t>((s.mipmaps ? kMipmapsBit : 0) | (filter << kFilterShift) | (wrap << kWrapShift));
    return {flags, static_cast<uint8_t>(s.anisoLevel)};
}

// Accepts any pair of bytes: a stored filter of 3 reads as bilinear, the top three bits of the
// flags are ignored, and a level above the maximum is lowered to it. For flags 13, 13 >> 1 masked
// gives filter 2, and 13 >> 3 masked gives wrap 1.
TextureImportSettings DecodeTextureImportSettings(uint8_t flags, uint8_t anisoLevel) {
    TextureImportSettings s;
    s.mipmaps = (flags & kMipmapsBit) != 0;
    switch ((flags >> kFilterShift) & kFieldMask) {
        case kStoredPoint:
            s.filter = FilterMode::Point;
            break;
        case kStoredTrilinear:
            s.filter = FilterMode::Trilinear;
            break;
        default:
            s.filter = FilterMode::Bilinear;
            break;
    }
    // The four stored wrap values are TextureWrapMode's own.
    s.wrap = static_cast<TextureWrapMode>((flags >> kWrapShift) & kFieldMask);
    s.anisoLevel = std::min<int>(anisoLevel, TextureImportSettings::kMaxAnisoLevel);
    return s;
}

// Checks run from the header inwards, and each offset or length is tested before it is used to
// reach further bytes. The first problem throws an AssetError that names the source. The layout
// holds copies of the names and offsets into the container, so the caller may move the bytes
// afterwards.
AssetBundleLayout ReadAssetBundleLayout(std::span<const uint8_t> bytes, const std::string& source) {
    auto fail = [&](const std::string& problem) -> AssetError { return AssetError(source, {}, problem); };
    const uint64_t total = bytes.size();
    // Comes first because the fixed header fields below are read without further checks.
    if (total < AssetBundleFormat::kHeaderSize)
        throw fail("truncated: " + std::to_string(total) + " bytes, a bundle header needs " +
                   std::to_string(AssetBundleFormat::kHeaderSize));
    const uint8_t* p = bytes.data();
    if (std::memcmp(p, AssetBundleFormat::kMagic, 4) != 0) throw fail("not an asset bundle (wrong magic)");
    const uint16_t version = Read16(p + 4);
    if (version != AssetBundleFormat::kVersion)
        throw fail("bundle format version " + std::to_string(version) +
                   " is not supported (this build reads " + std::to_string(AssetBundleFormat::kVersion) +
                   ")");
    const uint16_t flags = Read16(p + 6);
    // A flag bit this reader does not know is refused instead of ignored.
    if (flags & ~AssetBundleFormat::kFlagScene) throw fail("unknown header flags " + std::to_string(flags));
    const uint32_t count = Read32(p + 8);
    const uint32_t nameLength = Read32(p + 12);
    const uint64_t tableOffset = Read64(p + 16);
    const uint64_t tableSize = Read64(p + 24);

    AssetBundleLayout layout;
    layout.scene = (flags & AssetBundleFormat::kFlagScene) != 0;
    // Written as a subtraction, which cannot go below zero after the header check above.
    if (nameLength > total - AssetBundleFormat::kHeaderSize)
        throw fail("truncated: the bundle name runs past the end of the " + std::to_string(total) +
                   "-byte file");
    layout.name.assign(reinterpret_cast<const char*>(p + AssetBundleFormat::kHeaderSize), nameLength);
    if (std::string why = NameProblem(layout.name); !why.empty()) throw fail("the bundle name " + why);

    const uint64_t tableStart = AssetBundleFormat::kHeaderSize + nameLength;
    // The order of the three tests matters: the subtraction is meaningful once tableOffset is
    // known not to exceed total. Adding instead could wrap around: for a 1000-byte bundle with
    // offset 900 and size 2^64 - 1, the sum wraps to 899 and would pass, while 1000 - 900 = 100
    // exposes the size. A gap between the bundle name and the table is allowed.
    if (tableOffset < tableStart || tableOffset > total || tableSize > total - tableOffset)
        throw fail("the asset table (offset " + std::to_string(tableOffset) + ", " +
                   std::to_string(tableSize) + " bytes) lies outside the " + std::to_string(total) +
                   "-byte bundle");
    // Bounds the count by what the table could hold before memory is reserved for it, so a damaged
    // count cannot ask for a huge allocation.
    if (count > tableSize / AssetBundleFormat::kEntryFixedSize)
        throw fail("the asset table of " + std::to_string(tableSize) + " bytes cannot hold " +
                   std::to_string(count) + " assets");

    layout.entries.reserve(count);
    std::set<std::string_view> names;
    uint64_t at = tableOffset;
    const uint64_t tableEnd = tableOffset + tableSize;
    for (uint32_t i = 0; i < count; ++i) {
        // at does not pass tableEnd, because it advances past a part after that part was checked
        // to fit; this subtraction therefore does not wrap.
        if (tableEnd - at < AssetBundleFormat::kEntryFixedSize)
            throw fail("asset table entry " + std::to_string(i) + " is cut off");
        // An entry is the kind (byte 0), two texture bytes (1 and 2), one byte that is not read
        // (3), the name length (4), the payload offset (8) and size (16), then the name itself.
        const uint8_t* e = p + at;
        const uint8_t kind = e[0];
        const uint32_t entryNameLength = Read32(e + 4);
        AssetBundleEntry entry;
        entry.offset = Read64(e + 8);
        entry.size = Read64(e + 16);
        at += AssetBundleFormat::kEntryFixedSize;
        if (entryNameLength > tableEnd - at)
            throw fail("the name of asset table entry " + std::to_string(i) + " runs past the table");
        entry.name.assign(reinterpret_cast<const char*>(p + at), entryNameLength);
        at += entryNameLength;
        if (std::string why = NameProblem(entry.name); !why.empty())
            throw fail("the name of asset table entry " + std::to_string(i) + " " + why);
        // Tested after the name is read so that the message can say which asset it is, and before
        // the cast to the enum.
        if (!IsKnownAssetKind(kind))
            throw fail("asset " + Quoted(entry.name) + " has unknown kind " + std::to_string(kind));
        entry.kind = static_cast<AssetKind>(kind);
        // For other kinds the two settings bytes are ignored, and the entry keeps its default
        // settings.
        if (entry.kind == AssetKind::Texture) entry.texture = DecodeTextureImportSettings(e[1], e[2]);
        // Offsets count from the start of the container. An empty payload may sit exactly at the
        // end, which is what Build writes when the last asset is empty.
        if (entry.offset > total || entry.size > total - entry.offset)
            throw fail("asset " + Quoted(entry.name) + " (offset " + std::to_string(entry.offset) + ", " +
                       std::to_string(entry.size) + " bytes) points past the end of the " +
                       std::to_string(total) + "-byte bundle");
        if (entry.kind == AssetKind::Scene && !layout.scene)
            throw fail("the scene " + Quoted(entry.name) + " is not in a scene bundle");
        // Navigation meshes pass both tests, since they may be in either sort of bundle.
        if (layout.scene && !InSceneBundle(entry.kind))
            throw fail("scene bundle holds the asset " + Quoted(entry.name) +
                       ", which is neither a scene nor a navigation mesh");
        layout.entries.push_back(std::move(entry));
    }
    // The entries must fill the table exactly; leftover bytes mean that count and tableSize
    // disagree.
    if (at != tableEnd)
        throw fail("the asset table has " + std::to_string(tableEnd - at) + " bytes after its last entry");
    // Done in a second pass because the set holds views into the entries' own strings. A view
    // taken before an entry was moved into the vector could point at the old string. Names that
    // differ in case count as different.
    for (const AssetBundleEntry& entry : layout.entries)
        if (!names.insert(entry.name).second)
            throw fail("the asset name " + Quoted(entry.name) + " is used twice");
    return layout;
}

AssetBundleBuilder::AssetBundleBuilder(std::string bundleName) : name_(std::move(bundleName)) {
    if (std::string why = NameProblem(name_); !why.empty())
        throw std::invalid_argument("bundle name " + Quoted(name_) + " " + why);
}

// Applies the reader's rules when an asset is added, so a mistake shows up at the call that made
// it. Every check comes before the push, so an asset that throws leaves the builder as it was.
void AssetBundleBuilder::Add(AssetKind kind, std::string name, std::vector<uint8_t> payload,
                             const TextureImportSettings& texture) {
    if (std::string why = NameProblem(name); !why.empty())
        throw std::invalid_argument("asset name " + Quoted(name) + " " + why);
    if (!IsKnownAssetKind(static_cast<uint8_t>(kind))) throw std::invalid_argument("unknown asset kind");
    for (const Asset& a : assets_) {
        if (a.name == name) throw std::invalid_argument("asset name " + Quoted(name) + " is used twice");
        // Tests both directions, because a scene may come before or after the asset it cannot
        // share a bundle with. A navigation mesh followed by a scene is accepted; a text asset
        // followed by a scene throws.
        if ((a.kind == AssetKind::Scene && !InSceneBundle(kind)) ||
            (kind == AssetKind::Scene && !InSceneBundle(a.kind)))
            throw std::invalid_argument(
                "a bundle holds either scenes (and their navigation meshes) or no scene (" + Quoted(name) +
                ")");
    }
    if (kind != AssetKind::Texture && texture != TextureImportSettings{})
        throw std::invalid_argument("asset " + Quoted(name) + " is not a texture but has texture settings");
    // Throws for settings out of range. Assets that are not textures store the encoded defaults
    // here, which the reader skips.
    const std::array<uint8_t, 2> settings = EncodeTextureImportSettings(texture);
    assets_.push_back({kind, std::move(name), std::move(payload), settings});
}

void AssetBundleBuilder::Add(AssetKind kind, std::string name, std::string_view payload,
                             const TextureImportSettings& texture) {
    Add(kind, std::move(name), std::vector<uint8_t>(payload.begin(), payload.end()), texture);
}

// Writes header, bundle name, table and payloads without gaps. For a bundle "ui" with one asset
// "a" of 5 bytes, the table starts at 32 + 2 = 34 and takes 24 + 1 = 25 bytes, the payload starts
// at 59, and the result is 64 bytes long.
std::vector<uint8_t> AssetBundleBuilder::Build() const {
    // The flag follows from the content: a builder that holds navigation meshes but no scene makes
    // an ordinary bundle.
    const bool scene = std::any_of(assets_.begin(), assets_.end(),
                                   [](const Asset& a) { return a.kind == AssetKind::Scene; });
    uint64_t tableSize = 0;
    uint64_t payloadSize = 0;
    for (const Asset& a : assets_) {
        tableSize += AssetBundleFormat::kEntryFixedSize + a.name.size();
        payloadSize += a.payload.size();
    }
    const uint64_t tableOffset = AssetBundleFormat::kHeaderSize + name_.size();

    // Sized once and filled in place.
    std::vector<uint8_t> out(static_cast<size_t>(tableOffset + tableSize + payloadSize));
    size_t at = 0;
    auto bytes = [&](const void* data, size_t n) {
        // An empty payload may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n) std::memcpy(out.data() + at, data, n);
        at += n;
    };
    // Writes the low byte first, the counterpart of Read16, Read32 and Read64. A value wider than
    // the field loses its upper bytes.
    auto number = [&](uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            out[at++] = static_cast<uint8_t>(v >> (8 * i));
    };
    bytes(AssetBundleFormat::kMagic, 4);
    number(AssetBundleFormat::kVersion, 2);
    number(scene ? AssetBundleFormat::kFlagScene : 0, 2);
    number(assets_.size(), 4);
    number(name_.size(), 4);
    number(tableOffset, 8);
    number(tableSize, 8);
    bytes(name_.data(), name_.size());
    // Runs ahead of the write position to give each entry its payload's future offset. This holds
    // as long as the last loop writes the payloads in the same order and with nothing between
    // them.
    uint64_t payloadAt = tableOffset + tableSize;
    for (const Asset& a : assets_) {
        number(static_cast<uint8_t>(a.kind), 1);
        number(a.settings[0], 1);
        number(a.settings[1], 1);
        // Fills byte 3 of the entry, so that the name length lands at byte 4, where the reader
        // looks for it.
        number(0, 1);
        number(a.name.size(), 4);
        number(payloadAt, 8);
        number(a.payload.size(), 8);
        bytes(a.name.data(), a.name.size());
        payloadAt += a.payload.size();
    }
    for (const Asset& a : assets_)
        bytes(a.payload.data(), a.payload.size());
    return out;
}

}  // namespace kestrel
