/*
 * Turns Detour tile bytes into a mesh that answers point, ray and path queries. Bytes enter
 * through Decode, which strips the payload header, then FromDetourData, which runs CheckDetourData
 * before Detour takes the tile; that order matters because Detour follows the tile's indices
 * without checking them. Each query first calls Nearest to turn a world point into a polygon
 * reference and a point on it, then works from there. The const queries of a mesh share one
 * dtNavMeshQuery and its scratch state, so they must not run at the same time. A separate static
 * slot holds the active mesh.
 */
#include "engine/nav/NavMesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/SceneAsset.h"

namespace kestrel {

namespace {

// Size of the query's search node pool. A path search that runs out of nodes still returns its
// best path so far, which CalculatePath reports as partial.
constexpr int kMaxNodes = 4096;
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxCorners = 1024;
// With this cap, products such as vertCount * 3 (at most 3,145,728) stay well inside an int.
constexpr int kMaxCount = 1 << 20;  // of polygons, vertices, links, ... in one tile

// Little-endian, put together byte by byte, so neither the host's byte order nor the pointer's
// alignment matters.
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays 16. Detour pads its sections the same
// way, so the offsets computed below match its own.
size_t Align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

// Coordinates a tile may hold: far enough for any world, near enough that Detour's squared
// distances between them stay finite.
constexpr float kMaxCoordinate = 1e6f;

bool InWorld(float v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate;
}

// Copies instead of casting the pointer: the bytes may not be aligned for T, and reading them
// through a T pointer would break the aliasing rules. T must be trivially copyable.
template <typename T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Checks Detour tile data as dtNavMesh::addTile will read it: the header, the exact size of every
// section, and every index one section holds into another.
void CheckDetourData(std::span<const uint8_t> d, const std::string& source) {
    auto fail = [&](const std::string& problem) {
        return AssetError(source, {}, "navigation mesh: " + problem);
    };
    // Must come before the header is loaded, which reads sizeof(dtMeshHeader) bytes.
    if (d.size() < sizeof(dtMeshHeader))
        throw fail("the Detour data is cut short (" + std::to_string(d.size()) + " bytes)");
    if (d.size() > NavMesh::kMaxDetourBytes) throw fail("the Detour data is larger than a mesh may be");
    // The header is read in the host's byte order, so a tile baked for the other order fails on
    // its magic.
    const auto h = Load<dtMeshHeader>(d.data());
    if (h.magic != DT_NAVMESH_MAGIC) throw fail("the Detour data has the wrong magic");
    if (h.version != DT_NAVMESH_VERSION)
        throw fail("the Detour data has version " + std::to_string(h.version) + ", not " +
                   std::to_string(DT_NAVMESH_VERSION));
    if (h.x != 0 || h.y != 0 || h.layer != 0) throw fail("the tile is not a single tile at 0, 0");
    const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    // A negative count would turn into a huge size_t in the section sizes below, so the range is
    // settled first.
    for (int c : counts)
        if (c < 0 || c > kMaxCount)
            throw fail("a count in the Detour header is outside 0 .. " + std::to_string(kMaxCount));
    if (h.polyCount < 1 || h.vertCount < 3) throw fail("the tile has no polygons");
    // A flat tile may have equal lower and upper y, but x and z need a real extent: Detour uses
    // them as the tile's width and depth and divides by them to locate tiles.
    if (!InWorld(h.bmin[0]) || !InWorld(h.bmin[1]) || !InWorld(h.bmin[2]) || !InWorld(h.bmax[0]) ||
        !InWorld(h.bmax[1]) || !InWorld(h.bmax[2]) || !(h.bmin[0] < h.bmax[0]) || !(h.bmin[2] < h.bmax[2]) ||
        !(h.bmin[1] <= h.bmax[1]) || !std::isfinite(h.bvQuantFactor) || h.bvQuantFactor <= 0 ||
        !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) ||
        !std::isfinite(h.walkableClimb))
        throw fail("the tile bounds or agent sizes are not sound");

    // The order is Detour's own tile layout, and the code below picks sections by index: 1
    // vertices, 2 polygons, 4 detail meshes, 5 detail vertices, 6 detail triangles, 7 bounding
    // volume nodes. Moving an entry shifts every later offset.
    const size_t sizes[] = {Align4(sizeof(dtMeshHeader)),
                            Align4(sizeof(float) * 3 * static_cast<size_t>(h.vertCount)),
                            Align4(sizeof(dtPoly) * static_cast<size_t>(h.polyCount)),
                            Align4(sizeof(dtLink) * static_cast<size_t>(h.maxLinkCount)),
                            Align4(sizeof(dtPolyDetail) * static_cast<size_t>(h.detailMeshCount)),
                            Align4(sizeof(float) * 3 * static_cast<size_t>(h.detailVertCount)),
                            Align4(4 * static_cast<size_t>(h.detailTriCount)),
                            Align4(sizeof(dtBVNode) * static_cast<size_t>(h.bvNodeCount)),
                            Align4(sizeof(dtOffMeshConnection) * static_cast<size_t>(h.offMeshConCount))};
    size_t offsets[std::size(sizes)];
    size_t total = 0;
    // Each section starts where the one before it ends. With a 100-byte header and 5 vertices (60
    // bytes), the vertices start at 100 and the polygons at 160.
    for (size_t i = 0; i < std::size(sizes); ++i) {
        offsets[i] = total;
        total += sizes[i];
    }
    // Once the sizes agree exactly, any element whose index is below its section's count lies
    // inside the data, which the loads below depend on.
    if (total != d.size())
        throw fail("the Detour header describes " + std::to_string(total) + " bytes but the data holds " +
                   std::to_string(d.size()));

    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount)
        throw fail("off-mesh links are not supported");
    // The loop below reads polygon i's detail mesh at the same index i, so there must be one for
    // each.
    if (h.detailMeshCount != h.polyCount) throw fail("the detail mesh count differs from the polygon count");
    // Detour ends its free list of links at entry maxLinkCount - 1, so at least one entry must
    // exist.
    if (h.maxLinkCount < 1) throw fail("the tile has no room for links");
    const uint8_t* verts = d.data() + offsets[1];
    for (int i = 0; i < h.vertCount * 3; ++i)
        if (!InWorld(Load<float>(verts + i * sizeof(float)))) throw fail("a vertex is outside the world");
    const uint8_t* detailVerts = d.data() + offsets[5];
    for (int i = 0; i < h.detailVertCount * 3; ++i)
        if (!std::isfinite(Load<float>(detailVerts + i * sizeof(float))))
            throw fail("a detail vertex is not finite");

    // This pass checks each polygon's own indices. The second pass loads vertices and neighbours
    // through them without testing them again, so the two cannot be swapped or merged.
    for (int i = 0; i < h.polyCount; ++i) {
        const auto p = Load<dtPoly>(d.data() + offsets[2] + sizeof(dtPoly) * static_cast<size_t>(i));
        const std::string which = "polygon " + std::to_string(i);
        if (p.getType() != DT_POLYTYPE_GROUND) throw fail(which + " is not a ground polygon");
        // Tested before the loop below, since verts and neis hold only DT_VERTS_PER_POLYGON
        // entries.
        if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON)
            throw fail(which + " has a bad vertex count");
        for (int j = 0; j < p.vertCount; ++j) {
            if (p.verts[j] >= h.vertCount) throw fail(which + " names a vertex outside the tile");
            // An edge stores its neighbour's index plus one; 0 means no neighbour, and the
            // DT_EXT_LINK bit marks a link to another tile. With 10 polygons, 10 names polygon 9
            // and passes, while 11 is refused.
            const unsigned short n = p.neis[j];
            if (n != 0 && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount)
                throw fail(which + " names a neighbour outside the tile");
        }
        const auto pd =
            Load<dtPolyDetail>(d.data() + offsets[4] + sizeof(dtPolyDetail) * static_cast<size_t>(i));
        // Summed in 64 bits because the bases are 32-bit: a base of 4294967295 plus 2 would wrap
        // to 1 and pass.
        if (static_cast<uint64_t>(pd.vertBase) + pd.vertCount > static_cast<uint64_t>(h.detailVertCount) ||
            static_cast<uint64_t>(pd.triBase) + pd.triCount > static_cast<uint64_t>(h.detailTriCount) ||
            pd.triCount < 1)
            throw fail(which + " has a detail mesh outside the tile");
        const uint8_t* tris = d.data() + offsets[6] + 4 * static_cast<size_t>(pd.triBase);
        bool boundary = false;
        for (int t = 0; t < pd.triCount; ++t) {
            const uint8_t* tri = tris + 4 * t;
            // Corners number the polygon's own vertices first, then its detail vertices. With 4
            // and 2 of them, 0 to 3 are the polygon's, 4 and 5 the detail mesh's, and 6 is
            // refused.
            for (int k = 0; k < 3; ++k)
                if (tri[k] >= p.vertCount + pd.vertCount)
                    throw fail(which + " has a detail triangle naming a vertex outside its mesh");
            // Detour finds a point's nearest edge among a polygon's triangles, and finds none
            // (then reads through a null pointer) when every corner of a triangle is the same.
            if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                throw fail(which + " has a detail triangle with a repeated corner");
            // The fourth byte of a triangle packs the flags of its three edges. One outline edge
            // in the whole polygon is enough.
            for (int edge = 0; edge < 3; ++edge)
                if (dtGetDetailTriEdgeFlags(tri[3], edge) & DT_DETAIL_EDGE_BOUNDARY) boundary = true;
        }
        // For a point off the polygon Detour looks only at detail edges on its outline.
        if (!boundary) throw fail(which + " has no detail edge on its outline");
    }
    // Neighbours share their edge both ways and every polygon is convex, seen from above: Detour
    // walks rays and paths from polygon to neighbour and, on other shapes, can go round for ever.
    auto polyAt = [&](int i) {
        return Load<dtPoly>(d.data() + offsets[2] + sizeof(dtPoly) * static_cast<size_t>(i));
    };
    // Three floats to a vertex, with axis 0 for x and 2 for z: vertex 2 on axis 2 is float 8, at
    // byte 32.
    auto vertex = [&](int v, int axis) {
        return Load<float>(verts + (3 * static_cast<size_t>(v) + axis) * sizeof(float));
    };
    for (int i = 0; i < h.polyCount; ++i) {
        const dtPoly p = polyAt(i);
        const std::string which = "polygon " + std::to_string(i);
        const int n = p.vertCount;
        double area = 0;
        bool left = false, right = false;
        for (int j = 0; j < n; ++j) {
            const int a = p.verts[j], b = p.verts[(j + 1) % n], c = p.verts[(j + 2) % n];
            const double ux = vertex(b, 0) - vertex(a, 0), uz = vertex(b, 2) - vertex(a, 2);
            const double vx = vertex(c, 0) - vertex(b, 0), vz = vertex(c, 2) - vertex(b, 2);
            // The sign tells which way the outline turns at b, seen in the xz plane. For (0,0),
            // (0,1), (1,1) it is 0 * 0 - 1 * 1 = -1, a right turn. Either direction is accepted as
            // long as all corners agree.
            const double cross = ux * vz - uz * vx;
            left |= cross > 0;
            right |= cross < 0;
            // A straight corner sets both flags, so it fails the same test below as an outline
            // that turns both ways.
            if (cross == 0) left = right = true;
            // Sums to twice the signed area: the unit square (0,0), (0,1), (1,1), (1,0) gives -2.
            // Only zero is refused.
            area += static_cast<double>(vertex(a, 0)) * vertex(b, 2) -
                    static_cast<double>(vertex(b, 0)) * vertex(a, 2);
            const unsigned short nei = p.neis[j];
            if (nei == 0 || (nei & DT_EXT_LINK)) continue;
            const dtPoly q = polyAt(nei - 1);
            bool shared = false;
            // The neighbour must hold the same edge with its ends swapped and point back here. If
            // polygon 0 has edge 3 to 7 with neighbour value 2, polygon 1 needs an edge 7 to 3
            // with neighbour value 1.
            for (int k = 0; k < q.vertCount && !shared; ++k)
                shared = q.verts[k] == b && q.verts[(k + 1) % q.vertCount] == a && q.neis[k] == i + 1;
            if (!shared)
                throw fail(which + " and its neighbour " + std::to_string(nei - 1) + " do not share an edge");
        }
        // An outline that winds round more than once can turn the same way at every corner, so the
        // turn test alone would not catch a vertex used twice.
        bool repeated = false;
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                repeated |= p.verts[j] == p.verts[k];
        // Strictly convex: a straight corner or a repeated vertex gives Detour's walk-ray edges it
        // can leave through and enter again without end.
        if (repeated || (left && right) || !(left || right) || area == 0)
            throw fail(which + " is not strictly convex");
    }
    for (int i = 0; i < h.bvNodeCount; ++i) {
        const auto n = Load<dtBVNode>(d.data() + offsets[7] + sizeof(dtBVNode) * static_cast<size_t>(i));
        // A value of zero or more is a leaf's polygon index; a negative one says how many nodes to
        // skip when the box is missed. With 7 nodes, -7 passes and -8 is refused.
        if (n.i >= 0 ? n.i >= h.polyCount : (n.i < -h.bvNodeCount))
            throw fail("bounding volume node " + std::to_string(i) + " is outside the tile");
    }
}

// Hands a vector to Detour as float[3], which relies on x, y and z lying next to each other. The
// pointer is good only while the vector lives.
const float* F(const Vector3& v) {
    return &v.x;
}
bool InWorld(const Vector3& v) {
    return InWorld(v.x) && InWorld(v.y) && InWorld(v.z);
}

}  // namespace

// Zero for a path of no corners or one. Corners (0,0,0), (3,0,0), (3,0,4) give 3 + 4 = 7.
float NavMeshPath::length() const {
    float sum = 0;
    for (size_t i = 1; i < corners.size(); ++i)
        sum += Vector3::Distance(corners[i - 1], corners[i]);
    return sum;
}

// A default dtQueryFilter passes only polygons with at least one flag set, so a polygon baked with
// zero flags loads but is not found by the queries.
NavMesh::NavMesh(std::string name, std::vector<uint8_t> data)
    : Object(std::move(name)), data_(std::move(data)), filter_(std::make_unique<dtQueryFilter>()) {}

// The query points into the mesh, so it goes first. Both calls accept null, which covers an object
// whose loading failed halfway. data_ is released after this body, so the tile bytes outlast the
// Detour mesh that uses them.
NavMesh::~NavMesh() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
}

std::shared_ptr<NavMesh> NavMesh::FromDetourData(std::vector<uint8_t> data, std::string name,
                                                 const std::string& source) {
    // Runs while the bytes are still in `data`, before they are moved. It also limits their size
    // to kMaxDetourBytes, so the cast to int for Detour's init cannot cut it.
    CheckDetourData(data, source);
    // The constructor is private, so make_shared cannot reach it. From here the pointer owns the
    // half-built mesh, and a throw below frees whatever Detour had allocated.
    std::shared_ptr<NavMesh> mesh(new NavMesh(std::move(name), std::move(data)));
    auto fail = [&](const char* problem) {
        return AssetError(source, {}, std::string("navigation mesh: ") + problem);
    };
    mesh->mesh_ = dtAllocNavMesh();
    mesh->query_ = dtAllocNavMeshQuery();
    if (!mesh->mesh_ || !mesh->query_) throw fail("out of memory");
    // The bytes stay ours (no DT_TILE_FREE_DATA): Detour reads them in place.
    if (dtStatusFailed(mesh->mesh_->init(mesh->data_.data(), static_cast<int>(mesh->data_.size()), 0)))
        throw fail("Detour did not accept the tile");
    if (dtStatusFailed(mesh->query_->init(mesh->mesh_, kMaxNodes)))
        throw fail("Detour could not make a query");
    return mesh;
}

// Magic at 0, version at 4, flags at 6, size at 8, the last three little-endian. The flags are not
// written because the vector starts out zeroed. 528 bytes of data give size bytes 10 02 00 00
// (hex) and a payload of 540.
std::vector<uint8_t> NavMesh::Encode(std::span<const uint8_t> detourData) {
    std::vector<uint8_t> out(kHeaderSize + detourData.size());
    std::memcpy(out.data(), kMagic, 4);
    out[4] = kVersion & 0xff;
    out[5] = kVersion >> 8;
    const auto n = static_cast<uint32_t>(detourData.size());
    for (int i = 0; i < 4; ++i)
        out[8 + i] = static_cast<uint8_t>(n >> (8 * i));
    // memcpy must not be given a null pointer even for zero bytes, and an empty span may hold one.
    if (!detourData.empty()) std::memcpy(out.data() + kHeaderSize, detourData.data(), detourData.size());
    return out;
}

// Detour builds its polygon links inside data_ when it takes the tile, so these bytes can differ
// from those that were loaded. It builds the links afresh at each load.
std::vector<uint8_t> NavMesh::Encode() const {
    return Encode(data_);
}

std::shared_ptr<NavMesh> NavMesh::Decode(std::span<const uint8_t> payload, std::string name,
                                         const std::string& source) {
    auto fail = [&](const std::string& problem) {
        return AssetError(source, {}, "navigation mesh: " + problem);
    };
    if (payload.size() < kHeaderSize) throw fail("the header is cut short");
    if (std::memcmp(payload.data(), kMagic, 4) != 0) throw fail("wrong magic (not a navigation mesh)");
    const uint16_t version = Read16(payload.data() + 4);
    if (version != kVersion)
        throw fail("version " + std::to_string(version) + " is not the version " + std::to_string(kVersion) +
                   " this build reads");
    if (Read16(payload.data() + 6) != 0) throw fail("unknown flags");
    const uint32_t size = Read32(payload.data() + 8);
    // The subtraction cannot wrap because the header's length was checked above. Extra bytes at
    // the end are refused as well as missing ones.
    if (size != payload.size() - kHeaderSize)
        throw fail("the header gives " + std::to_string(size) + " bytes of Detour data but " +
                   std::to_string(payload.size() - kHeaderSize) + " follow");
    // The bytes are copied because the mesh keeps them for its whole life, so the payload may go
    // away after this call.
    return FromDetourData({payload.begin() + kHeaderSize, payload.end()}, std::move(name), source);
}

namespace {
// Returned by reference so that callers can replace the pointer. The slot shares ownership: the
// active mesh stays in memory until another takes its place or active() finds it destroyed.
std::shared_ptr<NavMesh>& Active() {
    static std::shared_ptr<NavMesh> mesh;
    return mesh;
}
}  // namespace

void NavMesh::Register() {
    AssetDecoders::Register(AssetKind::NavMesh, [](const AssetPayload& p) -> std::shared_ptr<Object> {
        return Decode(p.bytes, p.shortName, p.Source());
    });
    SceneAsset::SetNavMeshHandling(
        {AssetType::Of<NavMesh>(), [](std::shared_ptr<Object> mesh) -> std::shared_ptr<Object> {
             // Moving the old pointer out first lets it be returned after the slot is overwritten.
             // A null object, or one that is no NavMesh, leaves no mesh active.
             auto previous = std::move(Active());
             Active() = std::dynamic_pointer_cast<NavMesh>(std::move(mesh));
             return previous;
         }});
}

std::shared_ptr<NavMesh> NavMesh::active() {
    if (IsNull(Active())) Active().reset();  // its bundle was unloaded with its assets
    return Active();
}
void NavMesh::SetActive(std::shared_ptr<NavMesh> mesh) {
    Active() = std::move(mesh);
}

// The cast to const picks the getTile overload that Detour makes public. Tile 0 is the only one,
// as the mesh is made from a single tile.
int NavMesh::polygonCount() const {
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(0);
    return tile && tile->header ? tile->header->polyCount : 0;
}

namespace {

// The polygon nearest a point among those a search box touches, measured from the point.
class NearestQuery final : public dtPolyQuery {
public:
    NearestQuery(const dtNavMeshQuery& query, Vector3 point) : query_(query), point_(point) {}
    // Detour calls this once for each batch of polygons, so ref, best and at carry over between
    // calls. On equal distances the polygon seen first stays.
    void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            Vector3 closest;
            if (dtStatusFailed(query_.closestPointOnPoly(refs[i], F(point_), &closest.x, nullptr))) continue;
            const float d = (closest - point_).sqrMagnitude();
            if (!ref || d < best) {
                ref = refs[i];
                best = d;
                at = closest;
            }
        }
    }
    // Zero is Detour's null reference and means nothing was found yet; best and at count only once
    // it is set.
    dtPolyRef ref = 0;
    float best = 0;
    Vector3 at;

private:
    const dtNavMeshQuery& query_;
    Vector3 point_;
};

}  // namespace

// Leaves ref and onMesh alone when it returns false. The box picks polygons by their bounds, so
// the point found can lie outside the box; a caller with a strict limit must measure the distance
// itself.
bool NavMesh::Nearest(Vector3 point, Vector3 extents, unsigned int& ref, Vector3& onMesh) const {
    // Detour visits every tile cell a search box covers, however large: the box is first cut to
    // the tile's bounds, so a wide search costs no more than a search of the whole tile.
    const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(0);
    if (!tile || !tile->header) return false;
    const float* bmin = tile->header->bmin;
    const float* bmax = tile->header->bmax;
    float center[3], half[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float p = F(point)[axis], e = F(extents)[axis];
        // On an axis where the tile spans 0 to 10, a point at 12 with extent 4 gives 8 to 10, so
        // centre 9 and half 1. A point at 15 gives 11 to 10, which is empty: the box misses the
        // tile.
        const float lo = std::max(p - e, bmin[axis]), hi = std::min(p + e, bmax[axis]);
        if (lo > hi) return false;
        center[axis] = (lo + hi) / 2;
        half[axis] = (hi - lo) / 2;
    }
    // Distances are measured from the caller's point, not the cut box's centre, so cutting the box
    // does not change which polygon is nearest.
    NearestQuery nearest(*query_, point);
    if (dtStatusFailed(query_->queryPolygons(center, half, filter_.get(), &nearest)) || !nearest.ref)
        return false;
    ref = nearest.ref;
    onMesh = nearest.at;
    return true;
}

NavMeshHit NavMesh::SamplePosition(Vector3 point, float maxDistance) const {
    NavMeshHit hit;
    if (!std::isfinite(maxDistance) || maxDistance < 0 || !InWorld(point)) return hit;
    unsigned int ref = 0;
    Vector3 onMesh;
    if (!Nearest(point, {maxDistance, maxDistance, maxDistance}, ref, onMesh)) return hit;
    const float distance = Vector3::Distance(point, onMesh);
    // The search box is a cube, so it reaches further than maxDistance at its corners: with a
    // limit of 4, a point 3 away on both x and z is in the box but 4.24 away.
    if (distance > maxDistance) return hit;
    hit.hit = true;
    hit.position = onMesh;
    hit.distance = distance;
    return hit;
}

NavMeshHit NavMesh::Raycast(Vector3 from, Vector3 to) const {
    NavMeshHit hit;
    if (!InWorld(from) || !InWorld(to)) return hit;
    unsigned int start = 0;
    Vector3 origin;
    // The walk starts at the snapped origin. With no polygon near `from`, the result keeps its
    // defaults.
    if (!Nearest(from, {kVerticalSearch, kVerticalSearch, kVerticalSearch}, start, origin)) return hit;
    float t = 0;
    Vector3 normal;
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    if (dtStatusFailed(query_->raycast(start, F(origin), F(to), filter_.get(), &t, &normal.x, path, &count,
                                       kMaxPathPolys)))
        return hit;
    // Detour gives t as the fraction of the way walked before a wall, or a huge value when the end
    // was reached. From x = 0 to x = 10 with t = 0.25, the walk ends at 2.5.
    const bool wall = t <= 1.0f;
    Vector3 end = wall ? origin + (to - origin) * t : to;
    const dtPolyRef last = count > 0 ? path[count - 1] : start;
    float height = end.y;
    // The ray is walked in the xz plane, so end.y is so far only a point on the straight line. The
    // last polygon crossed supplies the surface height; if it cannot, the line's height stays.
    if (dtStatusSucceed(query_->getPolyHeight(last, F(end), &height))) end.y = height;
    hit.hit = wall;
    hit.position = end;
    hit.normal = wall ? normal : Vector3::zero();
    hit.distance = Vector3::Distance(origin, end);
    return hit;
}

// Works in two stages: findPath gives the row of polygons to cross, then findStraightPath pulls
// the shortest line through them. Early returns leave the status Invalid with no corners.
NavMeshPath NavMesh::CalculatePath(Vector3 from, Vector3 to) const {
    NavMeshPath result;
    if (!InWorld(from) || !InWorld(to)) return result;
    const Vector3 extents{2.0f, kVerticalSearch, 2.0f};
    unsigned int startRef = 0, endRef = 0;
    Vector3 start, end;
    if (!Nearest(from, extents, startRef, start) || !Nearest(to, extents, endRef, end)) return result;
    dtPolyRef polys[kMaxPathPolys];
    int count = 0;
    if (dtStatusFailed(query_->findPath(startRef, endRef, F(start), F(end), filter_.get(), polys, &count,
                                        kMaxPathPolys)) ||
        count == 0)
        return result;
    // Detour also succeeds when the goal cannot be reached, giving the way to the polygon nearest
    // it, so the last polygon tells the two cases apart. The end point is then moved onto that
    // polygon.
    bool partial = polys[count - 1] != endRef;
    if (partial) {
        Vector3 closest;
        if (dtStatusFailed(query_->closestPointOnPoly(polys[count - 1], F(end), &closest.x, nullptr)))
            return result;
        end = closest;
    }
    std::vector<float> corners(kMaxCorners * 3);
    int cornerCount = 0;
    const dtStatus status = query_->findStraightPath(F(start), F(end), polys, count, corners.data(), nullptr,
                                                     nullptr, &cornerCount, kMaxCorners);
    if (dtStatusFailed(status) || cornerCount == 0) return result;
    // The path filled the corner buffer, so its end may be missing.
    if (dtStatusDetail(status, DT_BUFFER_TOO_SMALL)) partial = true;
    for (int i = 0; i < cornerCount; ++i)
        result.corners.push_back({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]});
    // From here there is at least one corner, which NavMeshAgent::SetDestination relies on when it
    // reads the last.
    result.status = partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
    return result;
}

}  // namespace kestrel
