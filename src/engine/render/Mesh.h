#pragma once
// Geometry: vertex streams (positions, normals, tangents, colours, four uv sets), sub-meshes of
// triangle indices, and bounds. The device copy is made when the mesh is first drawn and remade
// when the mesh changed. A mesh that is not readable gives up its CPU streams once uploaded
// (reads then return empty lists); a dynamic one is updated in place on the device.
//
// Skinning: a skinned mesh has bone weights (one BoneWeight a vertex) and bind poses (one matrix a
// bone, mesh space to the bone's local space at bind time). A SkinnedMeshRenderer supplies the
// bones; the device blends their matrices per vertex.
// Thread: main.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/BoneWeight.h"

namespace kestrel {

class GpuDevice;

class Mesh : public Object {
public:
    Mesh();
    explicit Mesh(std::string name);
    ~Mesh() override;

    const std::vector<Vector3>& vertices() const { return positions_; }
    /// Replaces the positions. Every other stream that is set must have the same length when the
    /// mesh is drawn: a mismatch is logged once and the mesh is not drawn (see Upload).
    void SetVertices(std::vector<Vector3> v);
    const std::vector<Vector3>& normals() const { return normals_; }
    void SetNormals(std::vector<Vector3> v);
    const std::vector<Vector4>& tangents() const { return tangents_; }
    void SetTangents(std::vector<Vector4> v);
    const std::vector<Color>& colors() const { return colors_; }
    void SetColors(std::vector<Color> v);
    const std::vector<Vector2>& uv() const { return uv0_; }
    void SetUVs(std::vector<Vector2> v);
    const std::vector<Vector2>& uv2() const { return uv1_; }
    void SetUV2s(std::vector<Vector2> v);
    /// The third and fourth uv sets (k_TexCoord2, k_TexCoord3).
    const std::vector<Vector2>& uv3() const { return uv2_; }
    void SetUV3s(std::vector<Vector2> v);
    const std::vector<Vector2>& uv4() const { return uv3_; }
    void SetUV4s(std::vector<Vector2> v);

    const std::vector<BoneWeight>& boneWeights() const { return boneWeights_; }
    /// Replaces the bone weights (empty: not skinned). Like the other streams it needs one entry per
    /// vertex, and every index must be below the bind pose count, when the mesh is drawn. Throws
    /// std::invalid_argument for an index outside 0 .. kMaxBones - 1, a weight that is negative or
    /// not finite, or a vertex whose weights are all 0; the mesh is unchanged then.
    void SetBoneWeights(std::vector<BoneWeight> weights);
    /// Kept when the mesh gives up its CPU copy (the renderer needs them every frame).
    const std::vector<Matrix4x4>& bindposes() const { return bindposes_; }
    /// Throws std::invalid_argument for more than kMaxBones matrices or a matrix that is not finite.
    void SetBindposes(std::vector<Matrix4x4> bindposes);
    /// True when the mesh has bone weights, also once they live on the device only.
    bool hasBoneWeights() const { return readable_ ? !boneWeights_.empty() : uploadedBoneWeights_; }
    /// For each bone index used by the weights: the mesh-space box of the vertices that bone moves
    /// (weight above 0), or an unused entry. A skinned vertex is a weighted mean of its bones'
    /// matrices applied to it, so it stays inside the merged boxes of its bones moved by their skin
    /// matrices. Computed once per change of the mesh (before its CPU copy is dropped).
    struct BoneBounds {
        Bounds box;
        bool used = false;
    };
    const std::vector<BoneBounds>& boneBounds() const;

    int vertexCount() const { return static_cast<int>(positions_.size()); }
    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    /// Grows or shrinks the list of sub-meshes (new ones are empty).
    void SetSubMeshCount(int count);
    /// Triangle indices of a sub-mesh (std::out_of_range outside).
    const std::vector<uint32_t>& GetTriangles(int subMesh) const;
    /// Sets a sub-mesh's triangles. Throws std::invalid_argument when the count is not a multiple of
    /// three or an index is outside the vertices; the mesh is unchanged then.
    void SetTriangles(std::vector<uint32_t> triangles, int subMesh = 0, bool calculateBounds = true);
    /// All sub-meshes' triangles, in order.
    std::vector<uint32_t> triangles() const;

    const Bounds& bounds() const { return bounds_; }
    void SetBounds(const Bounds& b) { bounds_ = b; }
    void RecalculateBounds();
    /// Smooth normals from the triangles (area weighted).
    void RecalculateNormals();

    /// Readable meshes keep their CPU copy after upload (default true).
    bool isReadable() const { return readable_; }
    /// Called after the streams are set: false frees the CPU copy once the mesh is on the device.
    void UploadMeshData(bool markNoLongerReadable);
    /// Marks the mesh for frequent updates.
    void MarkDynamic() { dynamic_ = true; }
    bool isDynamic() const { return dynamic_; }

    /// Empties every stream and sub-mesh (the device copy follows on the next draw).
    void Clear();

    /// Changes with every edit of streams or triangles.
    uint64_t revision() const { return revision_; }

    /// First index of each sub-mesh inside the uploaded index list (rendering code).
    int subMeshStart(int subMesh) const;
    int subMeshIndexCount(int subMesh) const;
    /// The device mesh, uploaded or refreshed if needed. Throws GpuError for inconsistent streams.
    uint32_t Upload(GpuDevice& device);

    /// A unit cube centred on the origin (24 vertices, normals, uvs), a quad in the xy plane
    /// (-0.5 .. 0.5), and the full-screen triangle (clip-space positions (-1,-1), (-1,3), (3,-1)).
    static std::shared_ptr<Mesh> CreateCube();
    static std::shared_ptr<Mesh> CreateQuad();
    static const std::shared_ptr<Mesh>& FullscreenTriangle();

protected:
    void OnObjectDestroy() override;

private:
    void Changed() { ++revision_; }
    void Release();

    std::vector<Vector3> positions_;
    std::vector<Vector3> normals_;
    std::vector<Vector4> tangents_;
    std::vector<Color> colors_;
    std::vector<Vector2> uv0_;
    std::vector<Vector2> uv1_;
    std::vector<Vector2> uv2_;
    std::vector<Vector2> uv3_;
    std::vector<BoneWeight> boneWeights_;
    std::vector<Matrix4x4> bindposes_;
    bool uploadedBoneWeights_ = false;
    mutable std::vector<BoneBounds> boneBounds_;
    mutable uint64_t boneBoundsRevision_ = 0;
    std::vector<std::vector<uint32_t>> subMeshes_{1};
    std::vector<int> subMeshStarts_;
    Bounds bounds_;
    bool readable_ = true;
    bool dropAfterUpload_ = false;
    bool dynamic_ = false;
    uint64_t revision_ = 1;
    uint64_t gpuRevision_ = 0;
    uint64_t gpuDevice_ = 0;
    uint32_t gpuHandle_ = 0;
};

}  // namespace kestrel
