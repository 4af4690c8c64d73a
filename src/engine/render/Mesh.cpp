/*
 * Holds a mesh's streams on the CPU and brings the device copy up to date on demand. The stream
 * setters replace a whole list and raise revision_; Upload compares that number with the one it
 * last sent and does nothing when they match. Stream lengths may disagree while a mesh is being
 * built, as Upload is where they are compared. Vertices have to be set before triangles, because
 * SetTriangles checks indices against them. After the CPU copy is dropped, subMeshStarts_,
 * boneBounds_ and uploadedBoneWeights_ still answer for the uploaded data.
 */
#include "engine/render/Mesh.h"

#include <cmath>
#include <stdexcept>

#include "engine/render/GpuDevice.h"
#include "engine/render/Graphics.h"

namespace kestrel {

Mesh::Mesh() : Object("Mesh") {}
Mesh::Mesh(std::string name) : Object(std::move(name)) {}
Mesh::~Mesh() {
    Release();
}

void Mesh::OnObjectDestroy() {
    Release();
    Object::OnObjectDestroy();
}

// Runs from both OnObjectDestroy and the destructor; zeroing the handle makes the second call do
// nothing. The serial is compared because a handle only means something on the device that made
// it: on a newer device the same number could belong to another mesh.
void Mesh::Release() {
    if (gpuHandle_ && Graphics::hasDevice() && Graphics::device().serial() == gpuDevice_)
        Graphics::device().DestroyMesh(gpuHandle_);
    gpuHandle_ = 0;
    gpuRevision_ = 0;
}

void Mesh::SetVertices(std::vector<Vector3> v) {
    positions_ = std::move(v);
    Changed();
}
void Mesh::SetNormals(std::vector<Vector3> v) {
    normals_ = std::move(v);
    Changed();
}
void Mesh::SetTangents(std::vector<Vector4> v) {
    tangents_ = std::move(v);
    Changed();
}
void Mesh::SetColors(std::vector<Color> v) {
    colors_ = std::move(v);
    Changed();
}
void Mesh::SetUVs(std::vector<Vector2> v) {
    uv0_ = std::move(v);
    Changed();
}
void Mesh::SetUV2s(std::vector<Vector2> v) {
    uv1_ = std::move(v);
    Changed();
}

void Mesh::SetUV3s(std::vector<Vector2> v) {
    uv2_ = std::move(v);
    Changed();
}

void Mesh::SetUV4s(std::vector<Vector2> v) {
    uv3_ = std::move(v);
    Changed();
}

void Mesh::SetBoneWeights(std::vector<BoneWeight> weights) {
    // Everything is checked before the move below, so a throw leaves the old weights in place.
    // Indices are checked even where the weight is 0. The weights need not add up to 1, and the
    // bind pose count is left to Upload, so weights and bind poses can be set in either order.
    for (size_t v = 0; v < weights.size(); ++v) {
        const BoneWeight& b = weights[v];
        const int index[4] = {b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3};
        const float weight[4] = {b.weight0, b.weight1, b.weight2, b.weight3};
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            if (index[k] < 0 || index[k] >= kMaxBones)
                throw std::invalid_argument("Mesh::SetBoneWeights: vertex " + std::to_string(v) +
                                            " has bone index " + std::to_string(index[k]) + " outside 0 .. " +
                                            std::to_string(kMaxBones - 1));
            if (!std::isfinite(weight[k]) || weight[k] < 0)
                throw std::invalid_argument("Mesh::SetBoneWeights: vertex " + std::to_string(v) +
                                            " has a weight that is negative or not finite");
            any = any || weight[k] > 0;
        }
        if (!any)
            throw std::invalid_argument("Mesh::SetBoneWeights: vertex " + std::to_string(v) +
                                        " has no weight above 0");
    }
    boneWeights_ = std::move(weights);
    Changed();
}

void Mesh::SetBindposes(std::vector<Matrix4x4> bindposes) {
    if (bindposes.size() > static_cast<size_t>(kMaxBones))
        throw std::invalid_argument("Mesh::SetBindposes: " + std::to_string(bindposes.size()) +
                                    " bind poses, at most " + std::to_string(kMaxBones));
    for (size_t i = 0; i < bindposes.size(); ++i)
        for (int k = 0; k < 16; ++k)
            if (!std::isfinite(bindposes[i].data()[k]))
                throw std::invalid_argument("Mesh::SetBindposes: bind pose " + std::to_string(i) +
                                            " is not finite");
    bindposes_ = std::move(bindposes);
    Changed();
}

const std::vector<Mesh::BoneBounds>& Mesh::boneBounds() const {
    // A mesh that gave up its CPU copy keeps the boxes of its last upload.
    if (boneBoundsRevision_ == revision_ || !readable_) return boneBounds_;
    boneBounds_.clear();
    // The two streams may differ in length until Upload has checked them, so only vertices present
    // in both are read.
    const size_t n = std::min(boneWeights_.size(), positions_.size());
    for (size_t v = 0; v < n; ++v) {
        const BoneWeight& b = boneWeights_[v];
        const int index[4] = {b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3};
        const float weight[4] = {b.weight0, b.weight1, b.weight2, b.weight3};
        for (int k = 0; k < 4; ++k) {
            if (weight[k] <= 0) continue;
            const auto i = static_cast<size_t>(index[k]);
            // The list reaches just to the highest bone in use: weights on bones 0 and 3 give four
            // entries, with 1 and 2 left unused. Callers must check both the size and `used`.
            if (i >= boneBounds_.size()) boneBounds_.resize(i + 1);
            BoneBounds& bb = boneBounds_[i];
            if (bb.used) {
                bb.box.Encapsulate(positions_[v]);
            } else {
                // The first vertex starts a box of zero size at its own position; encapsulating
                // into a default box would also take in whatever that box covers.
                bb.box = Bounds(positions_[v], Vector3());
                bb.used = true;
            }
        }
    }
    boneBoundsRevision_ = revision_;
    return boneBounds_;
}

void Mesh::SetSubMeshCount(int count) {
    if (count < 0) throw std::invalid_argument("Mesh::SetSubMeshCount: negative count");
    subMeshes_.resize(static_cast<size_t>(count));
    Changed();
}

const std::vector<uint32_t>& Mesh::GetTriangles(int subMesh) const {
    // A negative index becomes a huge size_t in the cast, so at() throws for it too.
    return subMeshes_.at(static_cast<size_t>(subMesh));
}

void Mesh::SetTriangles(std::vector<uint32_t> triangles, int subMesh, bool calculateBounds) {
    if (subMesh < 0) throw std::out_of_range("Mesh::SetTriangles: sub-mesh " + std::to_string(subMesh));
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument("Mesh::SetTriangles: " + std::to_string(triangles.size()) +
                                    " indices is not a whole number of triangles");
    for (uint32_t i : triangles)
        if (i >= positions_.size())
            throw std::invalid_argument("Mesh::SetTriangles: index " + std::to_string(i) + " outside " +
                                        std::to_string(positions_.size()) + " vertices");
    // Setting sub-mesh 2 on a mesh that has one grows the list to three and leaves sub-mesh 1
    // empty.
    if (static_cast<size_t>(subMesh) >= subMeshes_.size())
        subMeshes_.resize(static_cast<size_t>(subMesh) + 1);
    subMeshes_[static_cast<size_t>(subMesh)] = std::move(triangles);
    if (calculateBounds) RecalculateBounds();
    Changed();
}

std::vector<uint32_t> Mesh::triangles() const {
    std::vector<uint32_t> out;
    // The lists can be joined without shifting any index, since all sub-meshes index the same
    // vertices.
    for (auto& s : subMeshes_)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

// Leaves revision_ alone, as bounds are not part of the uploaded data. SetVertices does not call
// this, so bounds_ keeps its old box after vertices move until this or SetTriangles runs.
void Mesh::RecalculateBounds() {
    if (positions_.empty()) {
        bounds_ = Bounds();
        return;
    }
    Vector3 mn = positions_[0], mx = positions_[0];
    for (auto& p : positions_) {
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    bounds_.SetMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(positions_.size());
    for (auto& s : subMeshes_)
        for (size_t i = 0; i + 2 < s.size(); i += 3) {
            Vector3 a = positions_[s[i]], b = positions_[s[i + 1]], c = positions_[s[i + 2]];
            // The cross product's length is twice the triangle's area, so adding it unnormalised
            // is what weights by area. For CreateQuad's first triangle, c - a = (1, 1, 0) and b -
            // a = (1, 0, 0) give (0, 0, -1), the normal that quad is built with.
            Vector3 f = Vector3::Cross(c - a, b - a);  // front faces wind against the cross product
            n[s[i]] += f;
            n[s[i + 1]] += f;
            n[s[i + 2]] += f;
        }
    // A vertex that no triangle uses, or whose face normals cancel out, has a zero sum; it gets
    // the up vector instead of a division by zero.
    for (auto& v : n)
        v = v.magnitude() > 0 ? v / v.magnitude() : Vector3(0, 1, 0);
    normals_ = std::move(n);
    Changed();
}

void Mesh::UploadMeshData(bool markNoLongerReadable) {
    // Without a device the flag simply waits, and the streams are dropped by the first Upload that
    // sends them. Passing false does not take back an earlier true.
    if (markNoLongerReadable) dropAfterUpload_ = true;
    if (Graphics::hasDevice()) Upload(Graphics::device());
}

void Mesh::Clear() {
    positions_.clear();
    normals_.clear();
    tangents_.clear();
    colors_.clear();
    uv0_.clear();
    uv1_.clear();
    uv2_.clear();
    uv3_.clear();
    boneWeights_.clear();
    bindposes_.clear();
    // Empties the lists but keeps their number, so subMeshCount() is unchanged.
    for (auto& s : subMeshes_)
        s.clear();
    bounds_ = Bounds();
    Changed();
}

// Describes the last upload, not later edits; before the first one it is 0.
int Mesh::subMeshStart(int subMesh) const {
    if (subMesh < 0 || static_cast<size_t>(subMesh) >= subMeshStarts_.size()) return 0;
    return subMeshStarts_[static_cast<size_t>(subMesh)];
}

int Mesh::subMeshIndexCount(int subMesh) const {
    if (subMesh < 0 || static_cast<size_t>(subMesh) >= subMeshes_.size()) return 0;
    // The CPU lists are empty by now, so the count is the distance to the next start. Sub-meshes
    // of 6 and 3 indices have the starts 0, 6, 9, and sub-mesh 1 gives 9 - 6 = 3.
    if (!readable_ && static_cast<size_t>(subMesh + 1) < subMeshStarts_.size())
        return subMeshStarts_[static_cast<size_t>(subMesh) + 1] -
               subMeshStarts_[static_cast<size_t>(subMesh)];
    if (!readable_) return 0;
    return static_cast<int>(subMeshes_[static_cast<size_t>(subMesh)].size());
}

uint32_t Mesh::Upload(GpuDevice& device) {
    if (gpuDevice_ != device.serial()) {
        gpuHandle_ = 0;  // made on a device that is gone
        gpuRevision_ = 0;
        gpuDevice_ = device.serial();
    }
    if (gpuHandle_ && gpuRevision_ == revision_) return gpuHandle_;
    // The device keeps the data last sent, whatever revision_ says. After a change of device the
    // handle returned here is 0.
    if (!readable_) return gpuHandle_;  // nothing left to upload from
    GpuMeshData d;
    d.positions = positions_;
    d.normals = normals_;
    d.tangents = tangents_;
    d.colors = colors_;
    d.uv0 = uv0_;
    d.uv1 = uv1_;
    d.uv2 = uv2_;
    d.uv3 = uv3_;
    d.boneWeights = boneWeights_;
    d.dynamic = dynamic_;
    subMeshStarts_.clear();
    for (auto& s : subMeshes_) {
        subMeshStarts_.push_back(static_cast<int>(d.indices.size()));
        d.indices.insert(d.indices.end(), s.begin(), s.end());
    }
    // The total closes the list, so the last sub-mesh also has a next start to subtract from.
    subMeshStarts_.push_back(static_cast<int>(d.indices.size()));
    // An empty stream counts as not set and passes; otherwise there must be exactly one entry per
    // vertex. These checks come before the device is touched, so a throw leaves its mesh as it
    // was.
    auto check = [&](size_t size, const char* what) {
        if (size != 0 && size != positions_.size())
            throw GpuError("Mesh \"" + name() + "\": " + std::to_string(size) + " " + what + " for " +
                           std::to_string(positions_.size()) + " vertices");
    };
    check(normals_.size(), "normals");
    check(tangents_.size(), "tangents");
    check(colors_.size(), "colours");
    check(uv0_.size(), "uvs");
    check(uv1_.size(), "second uvs");
    check(uv2_.size(), "third uvs");
    check(uv3_.size(), "fourth uvs");
    check(boneWeights_.size(), "bone weights");
    for (const BoneWeight& b : boneWeights_)
        for (int i : {b.boneIndex0, b.boneIndex1, b.boneIndex2, b.boneIndex3})
            if (i < 0 || static_cast<size_t>(i) >= bindposes_.size())
                throw GpuError("Mesh \"" + name() + "\": bone index " + std::to_string(i) + " for " +
                               std::to_string(bindposes_.size()) + " bind poses");
    boneBounds();  // computed while the vertices are here
    if (gpuHandle_)
        device.UpdateMesh(gpuHandle_, d);
    else
        gpuHandle_ = device.CreateMesh(d);
    // Recorded only once the device call has returned: after a throw the revisions still differ,
    // and the next Upload tries again.
    gpuRevision_ = revision_;
    uploadedBoneWeights_ = !boneWeights_.empty();
    // Must stay after boneBounds() and the device call, which both need the streams. Bind poses
    // and the number of sub-meshes survive.
    if (dropAfterUpload_) {
        readable_ = false;
        positions_.clear();
        positions_.shrink_to_fit();
        normals_ = {};
        tangents_ = {};
        colors_ = {};
        uv0_ = {};
        uv1_ = {};
        uv2_ = {};
        uv3_ = {};
        boneWeights_ = {};
        for (auto& s : subMeshes_)
            s = {};
    }
    return gpuHandle_;
}

std::shared_ptr<Mesh> Mesh::CreateCube() {
    auto m = std::make_shared<Mesh>("Cube");
    std::vector<Vector3> p, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> t;
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& nn : normals) {
        // Two axes spanning the face, chosen so the corners wind counter-clockwise seen from outside.
        Vector3 u = std::abs(nn.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        // u is never parallel to the normal, so this product is a unit vector. For the face (1, 0,
        // 0), u is (0, 1, 0) and v is (0, 0, 1).
        Vector3 v = Vector3::Cross(nn, u);
        uint32_t base = static_cast<uint32_t>(p.size());
        const float cs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Each face gets four corners of its own, because a shared corner could not hold three
        // different normals. On the face (1, 0, 0), corner (-1, -1) lands at (0.5, -0.5, -0.5)
        // with uv (0, 0).
        for (auto& c : cs) {
            p.push_back(nn * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]));
            n.push_back(nn);
            uv.push_back({(c[0] + 1) / 2, (c[1] + 1) / 2});
        }
        // Front faces wind counter-clockwise on the screen; with the view's z flip that is a
        // corner order whose cross product points into the cube.
        if (Vector3::Dot(Vector3::Cross(u, v), nn) < 0)
            t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            t.insert(t.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    m->SetVertices(p);
    m->SetNormals(n);
    m->SetUVs(uv);
    m->SetTriangles(t);
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateQuad() {
    auto m = std::make_shared<Mesh>("Quad");
    m->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    m->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    m->SetUVs({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    return m;
}

const std::shared_ptr<Mesh>& Mesh::FullscreenTriangle() {
    // Built on the first call and then shared by every caller, so an edit to it would show
    // everywhere.
    static std::shared_ptr<Mesh> m = [] {
        auto mesh = std::make_shared<Mesh>("Fullscreen Triangle");
        // The long edge runs through (1, 1), so the triangle just covers the -1 .. 1 square. The
        // uvs are (position + 1) / 2, which puts (1, 1) at that corner and 0 .. 1 across the view.
        mesh->SetVertices({{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}});
        mesh->SetUVs({{0, 0}, {0, 2}, {2, 0}});
        mesh->SetTriangles({0, 1, 2});
        return mesh;
    }();
    return m;
}

}  // namespace kestrel
