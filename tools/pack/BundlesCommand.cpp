// ardenvale-pack bundles: engine asset bundles from a content description.
//
//   bundles --src DIR --out DIR [--settings FILE]
//       reads DIR/bundles.json (docs/formats/bundles.md), packs each bundle's files, and writes every
//       bundle to OUT under the hashed name of its lower-cased name, after the 8-byte file prefix;
//       then writes the manifest bundle "streamingassets" with the asset "AssetBundleManifest".
//
// --settings reads the client's settings file; its "AssetDataPath" section is applied (so ResObscur
// changes the hashed names).

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "PackCommand.h"
#include "SpriteAtlasPack.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetError.h"
#include "engine/audio/AudioAssets.h"
#include "engine/core/Strings.h"
#include "engine/core/Utf8.h"
#include "engine/io/File.h"
#include "engine/io/Json.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Texture2D.h"
#include "gltf/GltfImport.h"
#include "scene/SceneNavBake.h"
#include "update/HotFixVersion.h"

namespace fs = std::filesystem;
using kestrel::AssetKind;
using pack::PackError;

namespace {

// Nine elements because the literal ends in a zero byte; WriteBundle copies only the first 8.
constexpr char kFilePrefix[9] = "AVBUNDLE";  // the 8 bytes the client skips
// Reserved: ReadDescription refuses a described bundle of this name, which would otherwise be
// written to the same file as the manifest.
constexpr const char* kManifestBundle = "streamingassets";

AssetKind KindOf(const std::string& path) {
    return kestrel::AssetKindForFileName(path);
}

// Applied to an entry's path, not its stored name, so renaming an entry does not change how it is
// read.
bool IsGltf(const std::string& path) {
    const std::string p = kestrel::AsciiLower(path);
    return p.ends_with(".glb") || p.ends_with(".gltf");
}

// One item of a bundle's "files" list. ReadDescription fills it and refuses combinations of
// options that do not fit together, so the packing code can rely on the flags. `kind` has no
// default: whoever makes an entry must set it before it is checked or packed.
struct FileEntry {
    std::string path;  // relative to --src, "/"-separated: also the stored asset name unless renamed
    // Left empty by the parser when the entry gives no "name"; ReadDescription then fills it from
    // the path, with the ending changed for a baked mesh.
    std::string name;
    AssetKind kind;
    bool gltf = false;                       // expands into the assets of a glTF model (docs/formats/gltf.md)
    bool optimize = false;                   // glTF only: meshes reordered for the vertex cache and fetch
    kestrel::TextureImportSettings texture;  // textures only
    bool hasTexture = false;                 // the entry gave "texture"
    bool bakeNavMesh = false;                // a .mesh file or a scene baked into a navigation mesh
    kestrel::NavMeshBuildSettings agent;     // bake only
    // Set for scenes only. A bake from a mesh file stores its result under `name` instead.
    std::string navMeshName;                 // a scene's bake: the navigation mesh packed beside it

    pack::GltfColliders colliders = pack::GltfColliders::None;  // glTF only: colliders on mesh nodes

    // A sprite atlas packed from images ("pack"): the atlas and its texture are made, not read.
    bool packAtlas = false;
    // Paths relative to --src, in the order listed. They pass the same path checks as ordinary
    // files, and their contents are read only in AddPackedAtlas.
    std::vector<std::string> atlasImages;
    int atlasPadding = 1;
};

/// The "pack" list of a sprite atlas entry (image paths, at most SpriteAtlas's 4096) and its
/// "padding" (0 to 16 pixels, default 1).
void ReadAtlasPack(const rapidjson::Value& entry, const std::string& at, FileEntry& file) {
    auto p = entry.FindMember("pack");
    auto pad = entry.FindMember("padding");
    // Without "pack" the entry stays an ordinary file, and a ".spriteatlas" is then read as it is.
    // A lone "padding" would have no effect, so it is refused.
    if (p == entry.MemberEnd()) {
        if (pad != entry.MemberEnd())
            throw PackError(at + ": \"padding\" applies to packed sprite atlases only");
        return;
    }
    if (!p->value.IsArray() || p->value.Empty() || p->value.Size() > 4096)
        throw PackError(at + ": \"pack\" must list 1 to 4096 image paths");
    for (rapidjson::SizeType i = 0; i < p->value.Size(); ++i) {
        const std::string iat = at + ".pack[" + std::to_string(i) + "]";
        if (!p->value[i].IsString()) throw PackError(iat + " must be a path");
        file.atlasImages.emplace_back(p->value[i].GetString(), p->value[i].GetStringLength());
        // Judged by the file name alone; whether the file exists comes out when it is read for
        // packing.
        if (kestrel::AssetKindForFileName(file.atlasImages.back()) != AssetKind::Texture)
            throw PackError(iat + ": \"" + file.atlasImages.back() +
                            "\" is not a \".png\" or \".jpg\" image");
    }
    if (pad != entry.MemberEnd()) {
        // IsInt refuses fractions and strings, so 2.5 is an error and is not rounded.
        if (!pad->value.IsInt() || pad->value.GetInt() < 0 || pad->value.GetInt() > 16)
            throw PackError(at + ": \"padding\" must be a whole number from 0 to 16");
        file.atlasPadding = pad->value.GetInt();
    }
    // This flag sends the entry down its own path, both in ReadDescription and when packing.
    file.packAtlas = true;
}

/// The "agent" object of a navigation mesh bake: {"radius": 0.5, "height": 2, "maxClimb": 0.4,
/// "maxSlope": 45, "cellSize": 0.2, "cellHeight": 0.1}, every member optional.
kestrel::NavMeshBuildSettings ReadAgentSettings(const rapidjson::Value& v, const std::string& at) {
    if (!v.IsObject()) throw PackError(at + ": \"agent\" must be an object");
    // Starts from the struct's own defaults, so members left out keep them.
    kestrel::NavMeshBuildSettings s;
    // Maps each JSON name to the member of `s` it sets. A new setting needs only a new row here.
    const std::pair<const char*, float*> fields[] = {
        {"radius", &s.agentRadius}, {"height", &s.agentHeight}, {"maxClimb", &s.maxClimb},
        {"maxSlope", &s.maxSlope},  {"cellSize", &s.cellSize},  {"cellHeight", &s.cellHeight}};
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string key(m->name.GetString(), m->name.GetStringLength());
        float* field = nullptr;
        for (const auto& [name, target] : fields)
            if (key == name) field = target;
        // An unknown name is an error, so a misspelt setting cannot quietly leave the default in
        // force.
        if (!field) throw PackError(at + ": agent." + key + " is not an agent setting");
        if (!m->value.IsNumber()) throw PackError(at + ": agent." + key + " must be a number");
        *field = static_cast<float>(m->value.GetDouble());
    }
    // Checked once all members are in, so the order of the members in the file does not matter.
    if (std::string problem = s.Check(); !problem.empty()) throw PackError(at + ": agent: " + problem);
    return s;
}

/// The "colliders" value of a glTF entry: "box", "convex" or "mesh".
pack::GltfColliders ReadColliders(const rapidjson::Value& v, const std::string& at) {
    // None is never returned: it stands for an entry without "colliders", and there is no word for
    // it in the description.
    const std::string c = v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : "";
    if (c == "box") return pack::GltfColliders::Box;
    if (c == "convex") return pack::GltfColliders::Convex;
    if (c == "mesh") return pack::GltfColliders::Mesh;
    throw PackError(at + ": \"colliders\" must be \"box\", \"convex\" or \"mesh\"");
}

/// The "texture" object of a file entry: {"mipmaps": true, "filter": "trilinear", "wrap": "repeat",
/// "aniso": 4}, every member optional. Unknown members and values are errors naming the entry.
kestrel::TextureImportSettings ReadTextureSettings(const rapidjson::Value& v, const std::string& at) {
    if (!v.IsObject()) throw PackError(at + ": \"texture\" must be an object");
    // Members left out keep the import defaults, so an empty object is valid and changes nothing.
    kestrel::TextureImportSettings s;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
        const std::string key(m->name.GetString(), m->name.GetStringLength());
        const std::string mat = at + ": texture." + key;
        const rapidjson::Value& value = m->value;
        if (key == "mipmaps") {
            if (!value.IsBool()) throw PackError(mat + " must be true or false");
            s.mipmaps = value.GetBool();
        } else if (key == "filter") {
            const std::string f = value.IsString() ? value.GetString() : "";
            if (f == "point")
                s.filter = kestrel::FilterMode::Point;
            else if (f == "bilinear")
                s.filter = kestrel::FilterMode::Bilinear;
            else if (f == "trilinear")
                s.filter = kestrel::FilterMode::Trilinear;
            else
                throw PackError(mat + " must be \"point\", \"bilinear\" or \"trilinear\"");
        } else if (key == "wrap") {
            const std::string w = value.IsString() ? value.GetString() : "";
            if (w == "repeat")
                s.wrap = kestrel::TextureWrapMode::Repeat;
            else if (w == "clamp")
                s.wrap = kestrel::TextureWrapMode::Clamp;
            else if (w == "mirror")
                s.wrap = kestrel::TextureWrapMode::Mirror;
            else if (w == "mirroronce")
                s.wrap = kestrel::TextureWrapMode::MirrorOnce;
            else
                throw PackError(mat + " must be \"repeat\", \"clamp\", \"mirror\" or \"mirroronce\"");
        } else if (key == "aniso") {
            // The bound comes from TextureImportSettings, and the message is built from the same
            // constant, so the two cannot drift apart.
            if (!value.IsInt() || value.GetInt() < 0 ||
                value.GetInt() > kestrel::TextureImportSettings::kMaxAnisoLevel)
                throw PackError(mat + " must be a whole number from 0 to " +
                                std::to_string(kestrel::TextureImportSettings::kMaxAnisoLevel));
            s.anisoLevel = value.GetInt();
        } else {
            throw PackError(at + ": \"texture\" has the unknown member \"" + key +
                            "\" (mipmaps, filter, wrap, aniso)");
        }
    }
    return s;
}

// One described bundle. The files keep the order of the description, which is also the order they
// are packed in. Names are lower-cased on reading so that dependencies, lookups and hashed file
// names agree whatever case the author used.
struct BundleEntry {
    std::string name;  // lower-cased
    std::vector<FileEntry> files;
    std::vector<std::string> dependencies;  // lower-cased
};

// An optional member that is absent gives an empty string, while one that is present but empty is
// an error. Callers can therefore take an empty result to mean "not given".
std::string StringMember(const rapidjson::Value& v, const char* key, const std::string& where,
                         bool required) {
    auto it = v.FindMember(key);
    if (it == v.MemberEnd()) {
        if (required) throw PackError(where + ": \"" + key + "\" is missing");
        return {};
    }
    if (!it->value.IsString() || it->value.GetStringLength() == 0)
        throw PackError(where + ": \"" + key + "\" must be a non-empty string");
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

/// A file path from the description: relative, "/"-separated, no "." or ".." parts, inside --src.
void CheckFilePath(const std::string& path, const std::string& where) {
    // Needs a non-empty path, since front() reads the first character; ReadDescription tests an
    // entry's path for that before calling. A zero byte can come in through a JSON escape and
    // would cut the name short in system calls.
    if (path.front() == '/' || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        throw PackError(where + ": \"" + path + "\" must be a relative path with \"/\" separators");
    size_t start = 0;
    // "<=" gives a trailing slash its empty last part. For "a/" the first part is "a" and start
    // becomes 2, the length; the second pass then finds an empty part and refuses the path. For
    // "a/b" start ends at 4, beyond the length 3, and the loop stops.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            throw PackError(where + ": \"" + path + "\" may not have empty, \".\" or \"..\" parts");
        start = slash + 1;
    }
}

// Reads and checks the whole description and throws PackError at the first problem, naming the
// entry by its index. It opens none of the described files. On return, bundle names are unique and
// lower-case, each dependency names a described bundle, and each file entry has its kind and
// stored name.
std::vector<BundleEntry> ReadDescription(const fs::path& src) {
    const fs::path file = src / "bundles.json";
    std::string text;
    try {
        text = kestrel::File::ReadAllText(file.string());
    } catch (const std::exception& e) {
        throw PackError(e.what());
    }
    const std::string where = file.string();
    rapidjson::Document doc;
    // The parser gives a byte offset, which is turned into a text position for the message.
    if (auto error = kestrel::ParseJson<rapidjson::kParseDefaultFlags>(doc, text))
        throw PackError(where + ": not JSON: " + error->message + " at " +
                        kestrel::TextPosition::Of(text, error->offset).ToString());
    if (!doc.IsObject()) throw PackError(where + ": must be a JSON object");
    auto format = doc.FindMember("format");
    // A missing or different format number is refused before anything else is interpreted.
    if (format == doc.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != 1)
        throw PackError(where + ": \"format\" must be 1");
    auto list = doc.FindMember("bundles");
    if (list == doc.MemberEnd() || !list->value.IsArray() || list->value.Empty())
        throw PackError(where + ": \"bundles\" must be a non-empty array");

    std::vector<BundleEntry> bundles;
    std::set<std::string> names;
    for (rapidjson::SizeType i = 0; i < list->value.Size(); ++i) {
        const rapidjson::Value& b = list->value[i];
        const std::string at = where + ": bundles[" + std::to_string(i) + "]";
        if (!b.IsObject()) throw PackError(at + " must be an object");
        BundleEntry bundle;
        // Lower-cased before the two tests below, so "UI" and "ui" count as the same bundle and no
        // spelling of the manifest's name gets through.
        bundle.name = kestrel::AsciiLower(StringMember(b, "name", at, true));
        if (bundle.name == kManifestBundle)
            throw PackError(at + ": \"streamingassets\" is the manifest's bundle");
        if (!names.insert(bundle.name).second)
            throw PackError(at + ": the bundle \"" + bundle.name +
                            "\" is described twice (names ignore case)");
        auto files = b.FindMember("files");
        // The array must be there but may be empty; Bundles refuses an empty list only for scene
        // bundles.
        if (files == b.MemberEnd() || !files->value.IsArray())
            throw PackError(at + ": \"files\" must be an array");
        for (rapidjson::SizeType f = 0; f < files->value.Size(); ++f) {
            const rapidjson::Value& entry = files->value[f];
            const std::string fat = at + ".files[" + std::to_string(f) + "]";
            FileEntry file;
            std::string kind;
            // A plain string is the short form: just a path, with every option at its default.
            if (entry.IsString()) {
                file.path = entry.GetString();
            } else if (entry.IsObject()) {
                file.path = StringMember(entry, "path", fat, true);
                file.name = StringMember(entry, "name", fat, false);
                kind = StringMember(entry, "kind", fat, false);
                // Here the options are checked only for their form. Whether they suit the file is
                // decided further down, once the path has told what kind of file it is.
                if (auto o = entry.FindMember("optimize"); o != entry.MemberEnd()) {
                    if (!o->value.IsBool()) throw PackError(fat + ": \"optimize\" must be true or false");
                    file.optimize = o->value.GetBool();
                }
                if (auto c = entry.FindMember("colliders"); c != entry.MemberEnd())
                    file.colliders = ReadColliders(c->value, fat);
                if (auto t = entry.FindMember("texture"); t != entry.MemberEnd()) {
                    file.texture = ReadTextureSettings(t->value, fat);
                    // Remembered apart from the values, so that even an empty "texture" object on
                    // a file that is not a texture is reported.
                    file.hasTexture = true;
                }
                const std::string bake = StringMember(entry, "bake", fat, false);
                if (!bake.empty() && bake != "navmesh")
                    throw PackError(fat + ": \"bake\" must be \"navmesh\"");
                file.bakeNavMesh = bake == "navmesh";
                // Needs the "bake" value read just above; without a bake the agent's size would
                // have no use.
                if (auto a = entry.FindMember("agent"); a != entry.MemberEnd()) {
                    if (!file.bakeNavMesh)
                        throw PackError(fat + ": \"agent\" applies to navigation mesh bakes only");
                    file.agent = ReadAgentSettings(a->value, fat);
                }
                ReadAtlasPack(entry, fat, file);
            } else {
                throw PackError(fat + " must be a path or an object with \"path\"");
            }
            if (file.path.empty()) throw PackError(fat + ": the path is empty");
            CheckFilePath(file.path, fat);
            file.gltf = IsGltf(file.path);
            if (file.gltf && !kind.empty())
                throw PackError(
                    fat + ": a glTF file expands into assets of their own kinds; \"kind\" is not allowed");
            // Only a true value is refused: "optimize": false is accepted on other files, as it
            // asks for nothing.
            if (file.optimize && !file.gltf)
                throw PackError(fat + ": \"optimize\" applies to glTF files only");
            if (file.colliders != pack::GltfColliders::None && !file.gltf)
                throw PackError(fat + ": \"colliders\" applies to glTF files only");
            // Fails here and does not pack the meshes unoptimized, so the option either takes
            // effect or stops the tool.
            if (file.optimize && !pack::GltfOptimizeAvailable())
                throw PackError(fat + ": \"optimize\" needs meshoptimizer, which this build does not have");
            // For a packed atlas the path only names the result; nothing is read from it. A
            // "texture" object is allowed although the entry is not a texture, because
            // AddPackedAtlas applies it to the image it makes.
            if (file.packAtlas) {
                for (size_t i = 0; i < file.atlasImages.size(); ++i)
                    CheckFilePath(file.atlasImages[i], fat + ".pack[" + std::to_string(i) + "]");
                if (KindOf(file.path) != AssetKind::SpriteAtlas || !kind.empty() || file.bakeNavMesh ||
                    file.gltf)
                    throw PackError(fat +
                                    ": a packed sprite atlas is a \".spriteatlas\" path, without \"kind\" or "
                                    "\"bake\"");
                if (file.name.empty()) file.name = file.path;
                file.kind = AssetKind::SpriteAtlas;
                bundle.files.push_back(std::move(file));
                continue;
            }
            // The source file's kind picks the form of the bake. A scene is stored as it is and
            // gains a second asset, while a mesh file is replaced by its bake.
            if (file.bakeNavMesh) {
                if (file.hasTexture) throw PackError(fat + ": \"texture\" applies to textures only");
                const AssetKind from = KindOf(file.path);
                if ((from != AssetKind::Mesh && from != AssetKind::Scene) || !kind.empty())
                    throw PackError(fat +
                                    ": a navigation mesh is baked from a \".mesh\" file or a scene "
                                    "(\".scene.json\"), without \"kind\"");
                if (from == AssetKind::Scene) {
                    // The scene stays; its navigation mesh goes beside it, named after it.
                    if (file.name.empty()) file.name = file.path;
                    // Lower-cased only for the comparison; the new name keeps the author's
                    // spelling. The ending is 11 characters long, so "maps/Town.scene.json" gives
                    // "maps/Town.navmesh". A scene renamed to "Town" has no such ending and gives
                    // "Town.navmesh".
                    const std::string lower = kestrel::AsciiLower(file.name);
                    file.navMeshName =
                        (lower.ends_with(".scene.json") ? file.name.substr(0, file.name.size() - 11)
                                                        : file.name) +
                        ".navmesh";
                    file.kind = AssetKind::Scene;
                    bundle.files.push_back(std::move(file));
                    continue;
                }
                // Drops the 5 characters of ".mesh": "maps/floor.mesh" is stored as
                // "maps/floor.navmesh". A name given in the entry is used unchanged.
                if (file.name.empty()) file.name = file.path.substr(0, file.path.size() - 5) + ".navmesh";
                bundle.files.push_back(std::move(file));
                // The kind is that of the result, not of the file read. Bundles tells the two
                // bakes apart by it: Scene means a mesh beside the scene, anything else means the
                // bytes are replaced.
                bundle.files.back().kind = AssetKind::NavMesh;
                continue;
            }
            if (file.name.empty()) file.name = file.path;
            // The file name sets the kind first; a given "kind" then overwrites it, as
            // AssetKindFromName writes its answer into file.kind. Manifest is refused because this
            // tool makes that asset itself.
            file.kind = KindOf(file.path);
            if (!kind.empty() &&
                (!kestrel::AssetKindFromName(kind, file.kind) || file.kind == AssetKind::Manifest))
                throw PackError(
                    fat + ": unknown kind \"" + kind +
                    "\" (text, texture, mesh, material, template, shader, scene, animation clip)");
            if (file.hasTexture && file.gltf)
                throw PackError(fat +
                                ": a glTF file's textures take their settings from its samplers; "
                                "\"texture\" is not allowed");
            // Tested after "kind" has been applied, so a file with an unusual ending can take
            // texture settings if it is declared a texture.
            if (file.hasTexture && file.kind != AssetKind::Texture)
                throw PackError(fat + ": \"texture\" applies to textures only, and this file is a " +
                                kestrel::AssetKindName(file.kind));
            bundle.files.push_back(std::move(file));
        }
        auto deps = b.FindMember("dependencies");
        if (deps != b.MemberEnd()) {
            if (!deps->value.IsArray()) throw PackError(at + ": \"dependencies\" must be an array");
            for (rapidjson::SizeType d = 0; d < deps->value.Size(); ++d) {
                if (!deps->value[d].IsString())
                    throw PackError(at + ".dependencies[" + std::to_string(d) + "] must be a string");
                // Lower-cased like the bundle names, so the check below and the later lookups can
                // compare them directly.
                bundle.dependencies.push_back(kestrel::AsciiLower(deps->value[d].GetString()));
            }
        }
        bundles.push_back(std::move(bundle));
    }
    // Done once all bundles are read, so a bundle may depend on one that comes later in the list.
    for (const BundleEntry& b : bundles)
        for (const std::string& d : b.dependencies)
            if (!names.count(d))
                throw PackError(where + ": the bundle \"" + b.name + "\" depends on \"" + d +
                                "\", which is not described");
    return bundles;
}

/// Checks what the client will read from a file of this kind, as far as the pack tool can.
void CheckPayload(const FileEntry& file, const std::vector<uint8_t>& bytes, const std::string& source) {
    // Decodes the bytes and throws the result away; only a failure matters. Kinds without a branch
    // here, such as meshes and materials, pass unchecked. Assets made from a glTF file and baked
    // navigation meshes come through here too, so the same tests apply to them as to files read
    // from disk.
    if (file.kind == AssetKind::Texture) {
        kestrel::Texture2D texture;
        std::string why;
        if (!texture.LoadImage(bytes, &why)) throw PackError(source + ": not a PNG or JPEG image: " + why);
    } else if (file.kind == AssetKind::AudioClip) {
        try {
            (void)kestrel::AudioAssets::DecodeWav(bytes, file.name, source);
        } catch (const kestrel::AssetError& e) {
            throw PackError(std::string("not a playable WAVE file: ") + e.what());
        }
    } else if (file.kind == AssetKind::NavMesh) {
        try {
            (void)kestrel::NavMesh::Decode(bytes, file.name, source);
        } catch (const kestrel::AssetError& e) {
            throw PackError(std::string("not a loadable navigation mesh: ") + e.what());
        }
    } else if (file.kind == AssetKind::ObjectTemplate || file.kind == AssetKind::Scene ||
               file.kind == AssetKind::AnimatorController || file.kind == AssetKind::SpriteAtlas) {
        // For these kinds only the JSON syntax is checked, not whether the members make sense to
        // the client.
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        rapidjson::Document doc;
        if (auto error = kestrel::ParseJson<rapidjson::kParseDefaultFlags>(doc, text))
            throw PackError(source + ": not JSON: " + error->message + " at " +
                            kestrel::TextPosition::Of(text, error->offset).ToString());
    }
}

/// Bakes a navigation mesh from the triangles of a mesh file, as placed in the file.
std::vector<uint8_t> BakeNavMesh(const FileEntry& file, const std::vector<uint8_t>& bytes,
                                 const std::string& source) {
    try {
        // The mesh is decoded, its triangles are handed to the builder, and the navigation data is
        // built for the entry's agent and encoded. CheckPayload later decodes the result again. A
        // failure on the way becomes a PackError, so the tool reports it like any other bad entry.
        auto mesh = kestrel::RenderAssets::DecodeMesh(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), source);
        kestrel::NavMeshBuilder builder;
        builder.AddMesh(*mesh, nullptr);
        return kestrel::NavMesh::Encode(builder.BuildDetourData(file.agent));
    } catch (const kestrel::AssetError& e) {
        throw PackError(std::string("cannot bake a navigation mesh: ") + e.what());
    } catch (const std::exception& e) {
        throw PackError(source + ": cannot bake a navigation mesh: " + e.what());
    }
}

/// The meshes a bundle holds, by stored name in stored order: what its scenes' bakes look up.
using PackedMeshes = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

/// The mesh `name` among the meshes of `order` (a scene bundle, then its dependencies), found as an
/// open bundle finds a name: its stored name, else its stored or short name ignoring case.
const std::vector<uint8_t>* FindPackedMesh(const std::map<std::string, PackedMeshes>& packed,
                                           const std::vector<std::string>& order, const std::string& name) {
    // An exact name wins over a loose one only within the same bundle. With the order a, b, where
    // a holds "Floor.mesh" and b holds "floor.mesh", asking for "floor.mesh" finds the one in a.
    // The pointer returned leads into `packed`, so it is good only until that bundle's mesh list
    // changes.
    for (const std::string& bundle : order) {
        auto it = packed.find(bundle);
        // A bundle has an entry only once its packing has begun, so a scene bundle whose turn
        // comes later is passed over.
        if (it == packed.end()) continue;
        for (const auto& [stored, bytes] : it->second)
            if (stored == name) return &bytes;
        for (const auto& [stored, bytes] : it->second)
            if (kestrel::EqualsIgnoreCase(stored, name) ||
                kestrel::EqualsIgnoreCase(kestrel::AssetShortName(stored), name))
                return &bytes;
    }
    return nullptr;
}

/// A bundle and every bundle it depends on, directly or not, nearest first.
std::vector<std::string> LookupOrder(const std::vector<BundleEntry>& bundles, const std::string& first) {
    // A breadth-first walk that uses the result as its own queue. It goes by index because
    // push_back may move the elements. If a needs b and c, b needs d and c needs a, the order is
    // a, b, c, d. Names already listed are not added again, so a circle of dependencies ends too.
    std::vector<std::string> order{first};
    for (size_t i = 0; i < order.size(); ++i)
        for (const BundleEntry& b : bundles)
            if (b.name == order[i])
                for (const std::string& d : b.dependencies)
                    if (std::find(order.begin(), order.end(), d) == order.end()) order.push_back(d);
    return order;
}

/// Expands a glTF file into its assets, named after the file's stored name without its ending.
void AddGltf(kestrel::AssetBundleBuilder& builder, const FileEntry& file, const fs::path& path,
             const fs::path& root, const std::vector<uint8_t>& bytes, const std::string& source,
             PackedMeshes& meshes) {
    pack::GltfImportOptions options;
    // A dot counts as the start of an ending only after the last slash. "models/crate.glb" gives
    // the prefix "models/crate" and the root name "crate". In "models/v1.2/crate" the last dot
    // lies in the folder name, so the whole name stays as the prefix, and the root name is "crate"
    // again.
    const size_t slash = file.name.find_last_of('/');
    const size_t dot = file.name.find_last_of('.');
    options.prefix = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? file.name.substr(0, dot)
                         : file.name;
    // The cut above is always behind the last slash, so the slash's position holds for the
    // shortened prefix as well.
    options.rootName = slash == std::string::npos ? options.prefix : options.prefix.substr(slash + 1);
    options.baseDir = path.parent_path();
    options.root = root;
    options.optimize = file.optimize;
    options.colliders = file.colliders;
    pack::GltfImportResult imported;
    try {
        imported = pack::ImportGltf(bytes, options);
    } catch (const pack::GltfError& e) {
        throw PackError(source + ": " + e.what());
    }
    // Warnings go to stderr and do not stop the packing; only errors do.
    for (const std::string& w : imported.warnings)
        std::fprintf(stderr, "warning: %s: %s\n", source.c_str(), w.c_str());
    for (pack::GltfAsset& asset : imported.assets) {
        const std::string where = source + ": " + asset.name;
        // A stand-alone entry that lets the generated asset go through CheckPayload. Its name and
        // kind are all that function needs.
        FileEntry entry;
        entry.path = entry.name = asset.name;
        entry.kind = asset.kind;
        CheckPayload(entry, asset.payload, where);
        // Copied before the builder takes the payload by move, so that scene bakes can find the
        // meshes of a glTF file under their generated names.
        if (asset.kind == AssetKind::Mesh) meshes.emplace_back(asset.name, asset.payload);
        try {
            builder.Add(asset.kind, asset.name, std::move(asset.payload), asset.texture);
        } catch (const std::invalid_argument& e) {
            throw PackError(where + ": " + e.what());
        }
    }
}

/// Packs a sprite atlas entry's images into "<atlas name without .spriteatlas>.png" and adds it with
/// the atlas; each sprite is named after its image file without the ending.
void AddPackedAtlas(kestrel::AssetBundleBuilder& builder, const FileEntry& file, const fs::path& root,
                    const std::string& source) {
    std::vector<pack::AtlasSpriteImage> images;
    for (const std::string& image : file.atlasImages) {
        std::error_code ec;
        // Resolves symbolic links, so an image reached through a link that leaves --src is caught.
        // CheckFilePath looks only at the text of the path and cannot see that.
        const fs::path path = fs::weakly_canonical(root / image, ec);
        const auto rel = path.lexically_relative(root);
        // With the root /data/src, a file that resolves to /data/other/a.png has the relative path
        // ../other/a.png, so its first part is "..". The test for empty comes first because
        // begin() must not be read on an empty path.
        if (ec || rel.empty() || *rel.begin() == "..")
            throw PackError(source + ": " + image + " lies outside --src");
        pack::AtlasSpriteImage entry;
        entry.source = source + ": " + image;
        // Folder and ending are dropped: "ui/ok.png" becomes the sprite "ok". Images of the same
        // name in different folders therefore ask for the same sprite name.
        entry.name = path.stem().string();
        try {
            entry.bytes = kestrel::File::ReadAllBytes(path.string());
        } catch (const std::exception& e) {
            throw PackError(entry.source + ": " + e.what());
        }
        images.push_back(std::move(entry));
    }
    const std::string base = file.name.substr(0, file.name.size() - std::string_view(".spriteatlas").size());
    pack::PackedAtlas packed;
    try {
        packed = pack::PackSpriteAtlas(images, file.atlasPadding, base + ".png");
    } catch (const PackError& e) {
        throw PackError(source + ": " + e.what());
    }
    try {
        // Two assets come out of one entry: the packed image, which takes the entry's texture
        // settings, and the atlas JSON under the entry's own name.
        builder.Add(AssetKind::Texture, base + ".png", std::move(packed.png), file.texture);
        builder.Add(AssetKind::SpriteAtlas, file.name, std::string_view(packed.json));
    } catch (const std::invalid_argument& e) {
        throw PackError(source + ": " + e.what());
    }
}

void WriteBundle(const fs::path& out, const std::string& name, const std::vector<uint8_t>& container) {
    // The prefix stands in front of the container and is not part of it, so a reader has to skip 8
    // bytes before parsing.
    std::vector<uint8_t> bytes(kFilePrefix, kFilePrefix + 8);
    bytes.insert(bytes.end(), container.begin(), container.end());
    // The file name is the hash of the bundle's name, so the name itself does not appear in the
    // output folder. The names passed in are already lower-case.
    kestrel::File::WriteAllBytesAtomic((out / ardenvale::HotFixFormat::GetMd5ByString(name)).string(), bytes);
}

// Reads the description, builds each described bundle in memory and only then writes. A bad entry
// therefore stops the tool before any file in --out has changed. Problems are thrown as PackError;
// 0 is returned once everything is written.
int Bundles(int argc, char** argv) {
    const pack::Flags flags(argc, argv, 2, {"--src", "--out", "--settings"});
    const fs::path src = flags.Require("--src");
    const fs::path out = flags.Require("--out");
    // Must come before the first WriteBundle, since the settings can change the hashed names.
    pack::ApplySettingsFile(flags.Get("--settings"));
    std::error_code ec;
    if (!fs::is_directory(src, ec)) throw PackError("--src " + src.string() + ": not a directory");
    // A folder that does not exist yet is fine and is created before writing; only something else
    // in its place is refused.
    if (fs::exists(out, ec) && !fs::is_directory(out, ec))
        throw PackError("--out " + out.string() + ": not a directory");

    const std::vector<BundleEntry> bundles = ReadDescription(src);
    // Made absolute and free of links once, because the test for files outside --src compares
    // resolved paths part by part.
    const fs::path root = fs::weakly_canonical(fs::absolute(src));
    // Scene bundles go last: their navigation bakes take the meshes the other bundles packed.
    std::map<std::string, PackedMeshes> packedMeshes;
    // Indexed by place in the description. Building goes in two passes, but the output and the
    // manifest keep the author's order.
    std::vector<std::vector<uint8_t>> containers(bundles.size());
    for (const bool scenes : {false, true})
        for (size_t bi = 0; bi < bundles.size(); ++bi) {
            const BundleEntry& b = bundles[bi];
            // The name alone decides, and it is lower-cased by now, so "Town.Kestrel" counts as a
            // scene bundle too.
            const bool sceneBundle = b.name.ends_with(".kestrel");
            if (sceneBundle != scenes) continue;
            kestrel::AssetBundleBuilder builder(b.name);
            // Adding further bundles to a std::map does not move existing entries, so the
            // reference stays valid while the files are packed.
            PackedMeshes& meshes = packedMeshes[b.name];
            for (const FileEntry& file : b.files) {
                const std::string source = "bundle \"" + b.name + "\": " + file.path;
                // Scenes and other assets may not share a bundle: a texture in "town.kestrel" and
                // a scene in "props" are both errors. The passes rely on this, as it puts meshes
                // listed as files in bundles of the first pass.
                if ((file.kind == AssetKind::Scene) != sceneBundle)
                    throw PackError(
                        source + (sceneBundle ? ": a \".kestrel\" bundle holds scenes (\".scene.json\") only"
                                              : ": scenes go in bundles named \"*.kestrel\""));
                // Comes before any reading, because the path of a packed atlas need not exist on
                // disk.
                if (file.packAtlas) {
                    AddPackedAtlas(builder, file, root, source);
                    continue;
                }
                // The same test as for atlas images: links are resolved first, then the path must
                // still lie below the root.
                const fs::path path = fs::weakly_canonical(root / file.path, ec);
                const auto rel = path.lexically_relative(root);
                if (ec || rel.empty() || *rel.begin() == "..")
                    throw PackError(source + ": lies outside --src");
                std::vector<uint8_t> bytes;
                try {
                    bytes = kestrel::File::ReadAllBytes(path.string());
                } catch (const std::exception& e) {
                    throw PackError(source + ": " + e.what());
                }
                // A glTF file is not stored itself. AddGltf checks and adds the assets it expands
                // into, so the steps below do not apply.
                if (file.gltf) {
                    AddGltf(builder, file, path, root, bytes, source, meshes);
                    continue;
                }
                std::vector<uint8_t> sceneNavMesh;
                if (file.bakeNavMesh && file.kind == AssetKind::Scene) {
                    const std::vector<std::string> order = LookupOrder(bundles, b.name);
                    // Text for the bake's messages, saying where a mesh was looked for. With the
                    // order town.kestrel, props, rocks it reads: bundle "town.kestrel" or its
                    // dependencies "props", "rocks". The loop starts at 1 because the first name
                    // is the bundle itself.
                    std::string lookedIn = "bundle \"" + b.name + "\"";
                    for (size_t i = 1; i < order.size(); ++i)
                        lookedIn += (i == 1 ? " or its dependencies \"" : ", \"") + order[i] + "\"";
                    if (order.size() == 1) lookedIn += " (it has no dependencies)";
                    pack::SceneNavBake bake = pack::BakeSceneNavMesh(
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), source,
                        file.agent,
                        [&](const std::string& name) { return FindPackedMesh(packedMeshes, order, name); },
                        lookedIn, file.navMeshName);
                    if (!bake.warning.empty()) std::fprintf(stderr, "warning: %s\n", bake.warning.c_str());
                    sceneNavMesh = std::move(bake.payload);
                } else if (file.bakeNavMesh) {
                    // The bake takes the place of the bytes read, so the source mesh is not stored
                    // by this entry. Its kind is NavMesh, so CheckPayload decodes the bake and it
                    // does not join the meshes that scenes can look up.
                    bytes = BakeNavMesh(file, bytes, source);
                }
                CheckPayload(file, bytes, source);
                // Copied before builder.Add takes the bytes by move. The stored name is recorded,
                // since that is what a scene's lookup compares first.
                if (file.kind == AssetKind::Mesh) meshes.emplace_back(file.name, bytes);
                try {
                    builder.Add(file.kind, file.name, std::move(bytes), file.texture);
                    // Empty when the entry asked for no scene bake, or when the bake gave no data;
                    // the scene is then stored alone.
                    if (!sceneNavMesh.empty()) {
                        FileEntry baked;
                        baked.name = file.navMeshName;
                        baked.kind = AssetKind::NavMesh;
                        CheckPayload(baked, sceneNavMesh, source + " (" + file.navMeshName + ")");
                        builder.Add(AssetKind::NavMesh, file.navMeshName, std::move(sceneNavMesh));
                    }
                } catch (const std::invalid_argument& e) {
                    throw PackError(source + ": " + e.what());
                }
            }
            // Other bundles may be empty; one that is meant for scenes may not.
            if (sceneBundle && builder.size() == 0)
                throw PackError("bundle \"" + b.name + "\": a scene bundle needs a scene");
            containers[bi] = builder.Build();
        }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> built;
    for (size_t bi = 0; bi < bundles.size(); ++bi)
        built.emplace_back(bundles[bi].name, std::move(containers[bi]));

    std::vector<kestrel::AssetBundleManifest::Bundle> manifest;
    // Lists the direct dependencies only, as described, and includes bundles that have none.
    for (const BundleEntry& b : bundles)
        manifest.push_back({b.name, b.dependencies});
    kestrel::AssetBundleBuilder manifestBundle(kManifestBundle);
    // The builder and the manifest writer report bad input as invalid_argument, which is turned
    // into the tool's own error. Nothing has been written at this point.
    try {
        manifestBundle.Add(AssetKind::Manifest, "AssetBundleManifest",
                           kestrel::AssetBundleManifest::Write(manifest));
    } catch (const std::invalid_argument& e) {
        throw PackError(std::string("the dependencies cannot be listed: ") + e.what());
    }

    kestrel::File::CreateDirectories(out.string());
    // Bundles first, the manifest last: a manifest only names bundles that are there.
    for (const auto& [name, bytes] : built)
        WriteBundle(out, name, bytes);
    WriteBundle(out, kManifestBundle, manifestBundle.Build());
    std::printf("%zu bundles and the manifest \"%s\" written to %s\n", built.size(), kManifestBundle,
                out.string().c_str());
    return 0;
}

}  // namespace

ARDENVALE_PACK_COMMAND(bundles, "bundles", "ardenvale-pack bundles --src DIR --out DIR [--settings FILE]",
                       Bundles)
