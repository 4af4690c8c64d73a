#pragma once
// glTF 2.0 import for the pack tool (docs/formats/gltf.md): one .glb or .gltf file becomes the
// bundle assets the engine reads: meshes, materials, textures, animation clips and a template of the
// default scene. The file is outside input: its binary layout, every accessor range, index, count and
// reference is checked here before anything sized or addressed by the file is used, and the first
// problem stops the import with a GltfError naming the place in the glTF document.

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleFormat.h"

namespace pack {

/// A problem of the glTF file. what() is "<glTF path>: <problem>", one line, for example
/// "meshes[0].primitives[1].attributes.POSITION: accessor 3 ends at byte 96 of a 72-byte buffer view".
class GltfError : public std::runtime_error {
public:
    GltfError(const std::string& where, const std::string& problem)
        : std::runtime_error(where.empty() ? problem : where + ": " + problem) {}
};

/// The collider every node with a mesh gets: none, a box around the mesh's bounds, or a MeshCollider
/// on the node's mesh (convex or not).
enum class GltfColliders { None, Box, Convex, Mesh };

struct GltfImportOptions {
    /// Asset names are "<prefix>/<name>.<ending>"; the pack tool gives the file's path without its
    /// ending ("models/Hero" for "models/Hero.glb").
    std::string prefix;
    /// The template root's object name (the pack tool gives the file's name without its ending).
    std::string rootName;
    /// Where relative buffer and image URIs are looked up (the glTF file's folder); URIs that are
    /// not data URIs must name a file inside `root`. Empty: only embedded data is accepted.
    std::filesystem::path baseDir;
    std::filesystem::path root;
    /// Reorders each mesh for the vertex cache and vertex fetch (meshoptimizer) when it is built in.
    bool optimize = false;
    GltfColliders colliders = GltfColliders::None;
};

struct GltfAsset {
    kestrel::AssetKind kind;
    std::string name;  // the stored asset name
    std::vector<uint8_t> payload;
    /// Textures: how the glTF sampler asks them to be sampled (docs/formats/gltf.md, "Samplers").
    kestrel::TextureImportSettings texture;
};

struct GltfImportResult {
    std::vector<GltfAsset> assets;      // the template, then textures, materials, meshes and clips
    std::vector<std::string> warnings;  // "<glTF path>: <what was left out>"
};

/// Imports one glTF file: binary when `bytes` start with the GLB magic, JSON otherwise.
/// Throws GltfError for every problem. Thread: any (no shared state).
GltfImportResult ImportGltf(std::span<const uint8_t> bytes, const GltfImportOptions& options);

/// Whether meshoptimizer was found when the tool was built ("optimize" is refused without it).
bool GltfOptimizeAvailable();

}  // namespace pack
