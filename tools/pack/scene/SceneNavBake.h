// Bakes a scene's navigation mesh at pack time from the meshes of its active static objects
// (docs/formats/navmesh.md), taking each mesh as it is packed in the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "PackCommand.h"
#include "engine/nav/NavMeshBuilder.h"

namespace pack {

/// The payload of the packed mesh asset a scene names, or null when there is none.
using PackedMeshLookup = std::function<const std::vector<uint8_t>*(const std::string& name)>;

/// A scene's bake: the navigation mesh payload (NavMesh::Encode), and a warning for the packer to
/// show when the scene's "navMesh" does not name the baked mesh (empty otherwise).
struct SceneNavBake {
    std::vector<uint8_t> payload;
    std::string warning;
};

/// Bakes the scene `sceneJson` (the template format's scene document) into a navigation mesh named
/// `navMeshName`. An object counts when it is active in the hierarchy and "static"; each of its
/// MeshFilters' meshes is looked up through `lookup` (`lookedIn` says where, for messages) and
/// placed by the object's world transform. Throws PackError naming `source` for a document it
/// cannot follow, a mesh that is not packed or does not decode, a scene without static geometry,
/// and a bake that fails (nothing walkable for the agent, say). The scene is outside input: any
/// bytes give a bake or a PackError.
SceneNavBake BakeSceneNavMesh(std::string_view sceneJson, const std::string& source,
                              const kestrel::NavMeshBuildSettings& agent, const PackedMeshLookup& lookup,
                              const std::string& lookedIn, const std::string& navMeshName);

}  // namespace pack
