/*
 * Bakes world-space triangles into a Detour navigation tile. Each way of adding geometry ends in
 * AddTriangles, which checks its input and appends it to one shared vertex and index list;
 * AddStaticObjects gets there through AddMesh, which places a mesh and turns its winding first.
 * BuildDetourData takes that list through Recast, from a voxel height field through regions and
 * contours to polygons with a detail mesh, then packs them for Detour. The stages build on each
 * other, so their order matters. Baking leaves the list as it is, so one builder can bake the same
 * scene for several agent sizes.
 */
#include "engine/nav/NavMeshBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/assets/AssetError.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace kestrel {

namespace {

// Recast's objects, freed with their own functions.
struct RecastDelete {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
// Holding a stage's result this way frees it when a later stage throws, so a failed bake leaks
// none of them.
template <typename T>
using RecastPtr = std::unique_ptr<T, RecastDelete>;

// False for NaN and infinity as well as for 0 and below, so Check divides only by finite, nonzero
// cell sizes.
bool Positive(float v) {
    return std::isfinite(v) && v > 0;
}

// A Detour query filter passes over polygons that share no flag with it; with their flags left at
// 0, no path could cross the mesh.
constexpr unsigned short kWalkFlag = 1;

}  // namespace

std::string NavMeshBuildSettings::Check() const {
    if (!Positive(agentRadius)) return "agent radius must be above 0";
    if (!Positive(agentHeight)) return "agent height must be above 0";
    if (!std::isfinite(maxClimb) || maxClimb < 0) return "max climb must be 0 or more";
    if (!std::isfinite(maxSlope) || maxSlope < 0 || maxSlope >= 90) return "max slope must be in [0, 90)";
    if (!Positive(cellSize) || cellSize < 0.01f) return "cell size must be at least 0.01";
    if (!Positive(cellHeight) || cellHeight < 0.01f) return "cell height must be at least 0.01";
    // The limits are in cells, not metres: a 3 m agent passes at a cell height of 0.1 (30 cells)
    // but is refused at 0.01 (300 cells).
    if (agentHeight / cellHeight > 255 || maxClimb / cellHeight > 255)
        return "agent height and max climb must be at most 255 cell heights";
    if (agentRadius / cellSize > 255) return "agent radius must be at most 255 cells";
    if (minRegionSize < 0 || minRegionSize > 256) return "min region size must be in [0, 256]";
    return {};
}

// The checks all come before the first insert, which is how a refused batch leaves the lists
// unchanged.
void NavMeshBuilder::AddTriangles(std::span<const Vector3> vertices, std::span<const uint32_t> indices) {
    if (indices.size() % 3 != 0)
        throw std::invalid_argument("NavMeshBuilder: index count is not a multiple of 3");
    for (uint32_t i : indices)
        if (i >= vertices.size())
            throw std::invalid_argument("NavMeshBuilder: index " + std::to_string(i) + " is outside the " +
                                        std::to_string(vertices.size()) + " vertices");
    for (const Vector3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            throw std::invalid_argument("NavMeshBuilder: a vertex is not finite");
    const size_t base = vertices_.size() / 3;
    // Recast takes counts and indices as int, so the limit applies to the lists as they would be
    // after this batch, at three floats a vertex.
    if (base + vertices.size() > static_cast<size_t>(INT32_MAX) / 3 ||
        indices_.size() + indices.size() > static_cast<size_t>(INT32_MAX))
        throw std::invalid_argument("NavMeshBuilder: too many triangles");
    for (const Vector3& v : vertices)
        vertices_.insert(vertices_.end(), {v.x, v.y, v.z});
    // A batch numbers its vertices from 0, so its indices shift by the vertices already held:
    // after a first batch of 4, index 0 becomes 4.
    for (uint32_t i : indices)
        indices_.push_back(static_cast<int>(base + i));
}

void NavMeshBuilder::AddMesh(const Mesh& mesh, const Transform* transform) {
    AddMesh(mesh, transform ? transform->localToWorldMatrix() : Matrix4x4::identity());
}

void NavMeshBuilder::AddMesh(const Mesh& mesh, const Matrix4x4& m) {
    std::vector<Vector3> vertices = mesh.vertices();
    for (Vector3& v : vertices)
        v = m.MultiplyPoint3x4(v);
    std::vector<uint32_t> indices = mesh.triangles();
    // Drawn front faces wind so that (b - a) x (c - a) points into the solid (Mesh.h); Recast takes
    // that cross product as the face's up side, so each triangle turns over. A mirroring matrix
    // (a negative determinant) turns the faces over once more.
    const float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                      m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                      m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    // The identity has determinant 1, so (a, b, c) becomes (a, c, b); a scale of -1 along x alone
    // gives -1 and the order stays. Indices left over after the last full triple are not touched
    // here, and AddTriangles refuses them.
    if (!(det < 0))
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            std::swap(indices[i + 1], indices[i + 2]);
    AddTriangles(vertices, indices);
}

// Walks the hierarchies with a stack instead of recursion. Nothing marks an object as visited, so
// one reached through two of the roots is added twice.
size_t NavMeshBuilder::AddStaticObjects(std::span<const std::shared_ptr<GameObject>> roots) {
    size_t added = 0;
    std::vector<const GameObject*> pending;
    for (const auto& root : roots)
        if (!IsNull(root)) pending.push_back(root.get());
    while (!pending.empty()) {
        const GameObject* go = pending.back();
        pending.pop_back();
        if (IsNull(go) || !go->activeInHierarchy()) continue;  // nor are its children active
        Transform* t = go->transform();
        // Children go on before the static test, so a static child of a non-static parent is still
        // found. Pushing them in reverse makes the first child come off the stack first.
        for (int i = t->childCount() - 1; i >= 0; --i)
            pending.push_back(t->GetChild(i)->gameObject());
        if (!go->isStatic()) continue;
        for (const auto& filter : go->GetComponents<MeshFilter>()) {
            const auto& mesh = filter->sharedMesh;
            if (IsNull(mesh)) continue;
            if (!mesh->isReadable()) {
                Debug::LogWarning("NavMeshBuilder: the mesh \"" + mesh->name() +
                                  "\" of the static object \"" + go->name() +
                                  "\" is not readable; its triangles are left out");
                continue;
            }
            AddMesh(*mesh, t);
            ++added;
        }
    }
    return added;
}

std::vector<uint8_t> NavMeshBuilder::BuildDetourData(const NavMeshBuildSettings& s) const {
    if (std::string problem = s.Check(); !problem.empty())
        throw std::invalid_argument("NavMeshBuilder: " + problem);
    // Having an index implies having a vertex, since AddTriangles checks the range; rcCalcBounds
    // below needs at least one to start from.
    if (indices_.empty()) throw std::runtime_error("NavMeshBuilder: no triangles to bake");

    const int nv = static_cast<int>(vertices_.size() / 3);
    const int nt = static_cast<int>(indices_.size() / 3);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Height and radius round up and climb rounds down, so the grid never grants the agent more
    // than its real size allows. A 0.5 m radius on 0.2 m cells is 2.5 cells and becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Recast wants areas in cells, so a minimum size of 4 becomes 16 cells. Regions below the
    // merge area of 400 cells are joined to a neighbour where possible.
    cfg.minRegionArea = s.minRegionSize * s.minRegionSize;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(vertices_.data(), nv, cfg.bmin, cfg.bmax);
    const float sideX = (cfg.bmax[0] - cfg.bmin[0]) / cfg.cs, sideZ = (cfg.bmax[2] - cfg.bmin[2]) / cfg.cs;
    // Negating the less-than refuses an infinite or NaN side too, and testing the float comes
    // before rcCalcGridSize turns it into an int. With 0.2 m cells a side must stay under about
    // 819 m.
    if (!(sideX < kMaxGridSide && sideZ < kMaxGridSide))
        throw std::invalid_argument("NavMeshBuilder: the triangles span more than " +
                                    std::to_string(kMaxGridSide) + " cells; use a larger cell size");
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcContext ctx(false);
    auto fail = [](const char* step) { return std::runtime_error(std::string("NavMeshBuilder: ") + step); };
    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        throw fail("could not create the height field");
    // Area 0 means not walkable, and the marking raises only triangles that face up within the
    // slope limit. The others are still rasterized, as solid obstacles. This is why the winding
    // set in AddMesh matters.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, vertices_.data(), nv, indices_.data(), nt,
                            areas.data());
    if (!rcRasterizeTriangles(&ctx, vertices_.data(), nv, indices_.data(), areas.data(), nt, *solid,
                              cfg.walkableClimb))
        throw fail("could not rasterize the triangles");
    // This filter makes low steps such as kerbs walkable again and would undo the ledge filter's
    // work, so it has to run first.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        throw fail("could not build the compact height field");
    // The compact field carries what the later stages need, so the voxel field's memory is
    // released before they allocate theirs.
    solid.reset();
    // Pulls the walkable area back from walls and edges by the radius, so a path for the agent's
    // centre leaves room for its body. The regions are cut from what remains, so this precedes
    // them.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf))
        throw fail("could not erode by the agent radius");
    if (!rcBuildDistanceField(&ctx, *chf)) throw fail("could not build the distance field");
    // Needs the distance field built just above. The 0 is the border size: a single tile has no
    // neighbour to overlap.
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        throw fail("could not build regions");
    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
        throw fail("could not build contours");
    RecastPtr<rcPolyMesh> poly(rcAllocPolyMesh());
    if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly))
        throw fail("could not build polygons");
    // Samples heights from the compact field again, which is why that field has to live this long.
    RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail ||
        !rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
        throw fail("could not build the detail mesh");
    if (poly->npolys == 0) throw std::runtime_error("NavMeshBuilder: nothing is walkable for this agent");
    // Polygons name their vertices with 16-bit indices in which 0xffff marks an empty slot, so one
    // tile holds at most 65534.
    if (poly->nverts >= 0xffff)
        throw std::runtime_error("NavMeshBuilder: too many polygon vertices for one tile");
    for (int i = 0; i < poly->npolys; ++i) {
        if (poly->areas[i] == RC_WALKABLE_AREA) poly->areas[i] = 0;
        poly->flags[i] = kWalkFlag;
    }

    dtNavMeshCreateParams params{};
    params.verts = poly->verts;
    params.vertCount = poly->nverts;
    params.polys = poly->polys;
    params.polyAreas = poly->areas;
    params.polyFlags = poly->flags;
    params.polyCount = poly->npolys;
    params.nvp = poly->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    // These three are in metres, unlike the cell counts in cfg. The polygon vertices are in cells,
    // which bmin, cs and ch turn back into world positions.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    std::memcpy(params.bmin, poly->bmin, sizeof params.bmin);
    std::memcpy(params.bmax, poly->bmax, sizeof params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) throw fail("Detour could not create the tile data");
    // Detour allocated the block, so it is copied out and given back through dtFree, not delete.
    std::vector<uint8_t> bytes(data, data + size);
    dtFree(data);
    // What is baked must load: a tile the loader would refuse fails here, not on a player's machine.
    try {
        (void)NavMesh::FromDetourData(bytes, {}, "baked tile");
    } catch (const AssetError& e) {
        throw std::runtime_error(std::string("NavMeshBuilder: the baked tile does not load: ") + e.what());
    }
    return bytes;
}

// The trial load inside BuildDetourData is thrown away, so the bytes are loaded a second time
// here, under the given name.
std::shared_ptr<NavMesh> NavMeshBuilder::Build(const NavMeshBuildSettings& settings, std::string name) const {
    return NavMesh::FromDetourData(BuildDetourData(settings), std::move(name), "NavMeshBuilder");
}

}  // namespace kestrel
