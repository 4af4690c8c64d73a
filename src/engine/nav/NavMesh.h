#pragma once
// A baked navigation mesh (one Detour tile) and the queries agents and scripts ask of it: the
// nearest walkable point, a walk-ray that stops at walls, and the straight path between two points.
// In bundles it is the kind "navigation mesh" (docs/formats/navmesh.md): our small header, then
// Detour's tile data. Bundle bytes are outside input: every length, count and index the tile holds
// is checked before Detour sees it, and damaged data throws AssetError.
// Thread: main. Lifetime: an engine object; the Detour mesh lives as long as the object.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace kestrel {

struct NavMeshHit {
    Vector3 position;
    Vector3 normal;  // Raycast: the wall's normal; zero when nothing was hit
    float distance = 0;
    bool hit = false;
};

enum class NavMeshPathStatus { Complete, Partial, Invalid };

struct NavMeshPath {
    NavMeshPathStatus status = NavMeshPathStatus::Invalid;
    std::vector<Vector3> corners;  // from the start's point on the mesh to the end's (or nearest) point
    /// The summed length of the segments between the corners.
    float length() const;
};

class NavMesh : public Object {
public:
    /// Payload header: magic "KNAV", version (u16), flags (u16, 0), Detour data size (u32).
    static constexpr char kMagic[4] = {'K', 'N', 'A', 'V'};
    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kHeaderSize = 12;
    /// The largest Detour tile accepted (bytes).
    static constexpr size_t kMaxDetourBytes = size_t{64} << 20;
    /// How far above and below a point the mesh is searched for it (metres).
    static constexpr float kVerticalSearch = 4.0f;

    ~NavMesh() override;

    /// Loads Detour tile data (NavMeshBuilder::BuildDetourData). Throws AssetError naming `source`.
    static std::shared_ptr<NavMesh> FromDetourData(std::vector<uint8_t> data, std::string name,
                                                   const std::string& source);
    /// Reads a payload as written by Encode. Throws AssetError naming `source`.
    static std::shared_ptr<NavMesh> Decode(std::span<const uint8_t> payload, std::string name,
                                           const std::string& source);
    /// Our header and the Detour data.
    std::vector<uint8_t> Encode() const;
    static std::vector<uint8_t> Encode(std::span<const uint8_t> detourData);
    /// Adds the navigation mesh decoder to AssetDecoders, and lets scenes name their navigation
    /// mesh: loading a scene makes the one it names active, or none (SceneAsset::NavMeshHandling).
    static void Register();
    /// The mesh agents walk when they were given none (a scene's loader sets it); null by default,
    /// and once the mesh is destroyed (its bundle unloaded with its assets, say).
    static std::shared_ptr<NavMesh> active();
    static void SetActive(std::shared_ptr<NavMesh> mesh);

    const std::vector<uint8_t>& detourData() const { return data_; }
    int polygonCount() const;

    /// The nearest point on the mesh within `maxDistance` of `point`; hit is false when there is none.
    NavMeshHit SamplePosition(Vector3 point, float maxDistance) const;
    /// Walks from `from` (snapped to the mesh) towards `to` along the mesh: hit is true when a wall
    /// stops it, at `position` with the wall's `normal`; otherwise position is `to` on the mesh.
    NavMeshHit Raycast(Vector3 from, Vector3 to) const;
    /// The straight path between the mesh points nearest `from` and `to`. Partial when `to` cannot be
    /// reached (it ends at the reachable point nearest `to`); Invalid (no corners) when either end
    /// is off the mesh.
    NavMeshPath CalculatePath(Vector3 from, Vector3 to) const;

private:
    NavMesh(std::string name, std::vector<uint8_t> data);
    bool Nearest(Vector3 point, Vector3 extents, unsigned int& ref, Vector3& onMesh) const;

    std::vector<uint8_t> data_;  // owned here; Detour reads it in place
    dtNavMesh* mesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    std::unique_ptr<dtQueryFilter> filter_;
};

}  // namespace kestrel
