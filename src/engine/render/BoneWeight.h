#pragma once
// The bones that move one vertex of a skinned mesh, and how much each one counts.

namespace kestrel {

/// Up to four bones a vertex: indices into the mesh's bind poses (and the renderer's bones), with
/// their weights. A weight of 0 leaves its bone out. The skin blends the bones' matrices as given;
/// weights that sum to 1 keep the vertex where its bones put it.
struct BoneWeight {
    int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
    bool operator==(const BoneWeight&) const = default;
};

/// Bones a skinned mesh (and a skinned draw) may have at most.
constexpr int kMaxBones = 256;

}  // namespace kestrel
