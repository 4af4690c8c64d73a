#pragma once
// Bakes a navigation mesh with Recast from a triangle soup in world space (the floors, walls and
// obstacles of static objects, gathered with their transforms) and the size of the agent that will
// walk it. The result is one Detour tile (NavMesh.h reads it back).
// Thread: any (nothing shared); a bake of a large scene takes a while, so tools and loading screens
// run it, not the frame.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

class GameObject;
class Mesh;
class Transform;
class NavMesh;

/// The agent a mesh is baked for and the voxel grid it is baked on. Lengths in metres, angle in
/// degrees.
struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;   // the highest step the agent walks up
    float maxSlope = 45.0f;  // the steepest walkable slope
    float cellSize = 0.2f;   // horizontal voxel size
    float cellHeight = 0.1f;
    /// Islands of fewer cells than this (in cells, along each side) are dropped.
    int minRegionSize = 4;

    /// Empty when every value is sound, else what is wrong with the first one that is not.
    std::string Check() const;
};

class NavMeshBuilder {
public:
    /// The largest voxel grid side a bake accepts (cells).
    static constexpr int kMaxGridSide = 4096;

    /// Adds triangles in world space; a triangle (a, b, c) faces along (b - a) x (c - a) (upwards
    /// for a floor). Throws std::invalid_argument when the index count is not a
    /// multiple of three, an index is outside `vertices` or a vertex is not finite (nothing added).
    void AddTriangles(std::span<const Vector3> vertices, std::span<const uint32_t> indices);
    /// Adds every triangle of `mesh`, placed by `transform` (null: as it is). A mesh's triangle faces
    /// the side it is drawn from (a floor's front is its top), whatever the winding that takes.
    void AddMesh(const Mesh& mesh, const Transform* transform);
    /// As above, placed by a local-to-world matrix (a mirroring one turns the faces over as well).
    void AddMesh(const Mesh& mesh, const Matrix4x4& localToWorld);
    /// Adds the geometry of the static objects (GameObject::isStatic) among `roots` and all their
    /// descendants: the mesh of each MeshFilter, placed by its object's transform. Objects that are
    /// not static, not active in the hierarchy or destroyed add nothing (their static children
    /// still do, when active); so do filters without a mesh. A mesh whose CPU copy was freed
    /// (Mesh::isReadable false) is logged as a warning and passed over. Returns the meshes added.
    size_t AddStaticObjects(std::span<const std::shared_ptr<GameObject>> roots);

    size_t triangleCount() const { return indices_.size() / 3; }

    /// Bakes the triangles added so far into Detour tile data (the bytes NavMesh::FromDetourData
    /// takes). Throws std::invalid_argument for unsound settings or a grid larger than
    /// kMaxGridSide, and std::runtime_error when there is nothing to walk on, Recast fails or the
    /// result would not pass NavMesh's checks.
    std::vector<uint8_t> BuildDetourData(const NavMeshBuildSettings& settings) const;
    /// BuildDetourData, loaded as a mesh named `name`.
    std::shared_ptr<NavMesh> Build(const NavMeshBuildSettings& settings, std::string name = {}) const;

private:
    std::vector<float> vertices_;  // x, y, z
    std::vector<int> indices_;
};

}  // namespace kestrel
