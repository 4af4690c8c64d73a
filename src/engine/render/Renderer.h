#pragma once
// Renderers: components that put a mesh on the screen with materials, one material per sub-mesh.
//
// Materials: sharedMaterials are the assets the renderer was given; materials() (and material())
// first replace them with private copies owned by this renderer, so a change affects it alone.
// The copies are destroyed with the renderer, unless something else still holds one (a copy of the
// object, made by Instantiate, draws with the same materials).
// A property block lays values over the materials without copying them.
//
// Visibility: a renderer is drawn by a camera when it is enabled, its object active, its layer in
// the camera's culling mask and its world bounds in the camera's culling frustum. During a
// camera's culling every visible renderer's object gets OnWillRenderObject (components that
// implement IWillRenderObject), with Camera::current set to that camera.
//
// Thread: main.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace kestrel {

class Camera;

/// Implemented by components that want to know when a camera is about to draw their object.
class IWillRenderObject {
public:
    IWillRenderObject() { ++alive_; }
    IWillRenderObject(const IWillRenderObject&) { ++alive_; }
    IWillRenderObject& operator=(const IWillRenderObject&) = default;
    virtual ~IWillRenderObject() { --alive_; }
    virtual void OnWillRenderObject() = 0;
    /// How many listeners exist; culling asks no object while there are none.
    static int alive() { return alive_.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<int> alive_{0};
};

class Renderer : public Behaviour {
public:
    Renderer();
    ~Renderer() override;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return sharedMaterials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material);
    /// This renderer's own copies (made on first call; later calls return the same copies).
    const std::vector<std::shared_ptr<Material>>& materials();
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }

    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    const MaterialPropertyBlock& propertyBlock() const { return block_; }

    /// World bounding box (the mesh bounds moved by the object's transform).
    virtual Bounds bounds() const;
    /// The mesh drawn (null: nothing).
    virtual std::shared_ptr<Mesh> drawnMesh() const = 0;
    /// Object-to-world matrix of the drawn mesh.
    virtual Matrix4x4 drawMatrix() const;
    /// Bone palette of a skinned draw (mesh space to world space, one matrix a bind pose), or null
    /// for a renderer that is not skinned. Valid until the renderer is next asked.
    virtual const std::vector<Matrix4x4>* boneMatrices() const { return nullptr; }

    /// -1: no light map; otherwise an index into LightmapSettings::lightmaps.
    int lightmapIndex = -1;
    /// Scale (xy) and offset (zw) of the uv2 channel into the light map.
    Vector4 lightmapScaleOffset{1, 1, 0, 0};
    /// Sorts transparent renderers of one queue (higher draws later), after their sorting layer.
    int sortingOrder = 0;
    /// The SortingLayer id; transparent draws of one queue sort by its layer's value first. An id
    /// that names no layer sorts as "Default".
    int sortingLayerID = 0;
    std::string sortingLayerName() const;
    /// Throws std::invalid_argument for a name that is not a sorting layer.
    void SetSortingLayerName(const std::string& name);
    /// Set by static batching: the combined mesh this renderer is part of is drawn instead.
    bool isPartOfStaticBatch() const { return staticBatchRoot_ != nullptr; }

    bool isVisible() const { return visibleFrame_ == currentFrame_; }

    /// Fields: "materials" (list of material assets, sets sharedMaterials), "sortingOrder",
    /// "sortingLayerName" (a SortingLayer name), "lightmapIndex", "lightmapScaleOffset". Whether it is
    /// enabled is the component's own "enabled" switch.
    void Serialize(Serializer& s) override;

    /// Enabled renderers on active objects, in creation order (culling walks this list).
    static std::vector<Renderer*> AllRenderers();

    // Rendering code: frame bookkeeping.
    void MarkVisible() { visibleFrame_ = currentFrame_; }
    static void SetFrame(long frame) { currentFrame_ = frame; }
    class StaticBatch* staticBatchRoot_ = nullptr;
    int staticBatchSubMesh_ = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::vector<std::shared_ptr<Material>> sharedMaterials_;
    std::vector<std::shared_ptr<Material>> ownMaterials_;
    bool ownCopies_ = false;
    MaterialPropertyBlock block_;
    long visibleFrame_ = -1;
    static inline long currentFrame_ = 0;
};

/// Holds the mesh a MeshRenderer on the same object draws.
class MeshFilter : public Component {
public:
    MeshFilter() { SetName("MeshFilter"); }
    std::shared_ptr<Mesh> sharedMesh;
    /// A private copy of the shared mesh is not made: this engine's mesh() is the shared one.
    const std::shared_ptr<Mesh>& mesh() const { return sharedMesh; }
    /// Field: "mesh" (a mesh asset).
    void Serialize(Serializer& s) override;
};

class MeshRenderer : public Renderer {
public:
    /// The mesh of the object's first MeshFilter.
    std::shared_ptr<Mesh> drawnMesh() const override;

private:
    mutable std::weak_ptr<MeshFilter> filter_;  // found last; looked for again once it is gone
};

/// A mesh bent by bones: each vertex follows up to four bones by the weights its mesh gives
/// (Mesh::boneWeights), each bone's skin matrix being bones[i]->localToWorldMatrix() times the
/// mesh's bindposes()[i]. The device blends them per vertex; the mesh itself is never changed. The
/// skin matrices are computed when the renderer is drawn or its bounds are read, and only again
/// after a bone (or this object) moved or the mesh changed.
///
/// A bone that is missing (null, destroyed, or past the end of `bones`) holds its vertices where
/// this object's transform puts the unskinned mesh. A mesh without bone weights or bind poses is
/// drawn unskinned at this object's transform, like a MeshRenderer.
///
/// Bones are not owned. From the first time the renderer uses a bone (drawing, bounds, writing its
/// fields) it notices the bone's end without touching it: a destroyed bone counts as missing. A
/// destroyed renderer lets go of its bones before anything else, so a tree destroyed bones first
/// is safe.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    /// One transform per bind pose of sharedMesh, in order. The renderer holds them weakly: a bone
    /// destroyed since reads as null here and leaves its vertices where this object's transform
    /// puts them. SetBones takes transforms that are alive (or null).
    std::vector<Transform*> bones() const;
    void SetBones(const std::vector<Transform*>& bones);
    /// The transform localBounds are relative to (null: this object's), held the same way.
    Transform* rootBone() const { return Live(root_); }
    void SetRootBone(Transform* bone) { root_ = Hold(bone); }
    /// Kept for scene data: the bounds follow the bones whether the renderer is on screen or not
    /// (one box a bone), so nothing is left to update off screen.
    bool updateWhenOffscreen = false;

    /// True when the mesh has bone weights and bind poses (drawn through the bones).
    bool isSkinned() const;
    std::shared_ptr<Mesh> drawnMesh() const override { return sharedMesh; }
    /// The identity for a skinned mesh (the skin matrices lead to world space).
    Matrix4x4 drawMatrix() const override;
    const std::vector<Matrix4x4>* boneMatrices() const override;
    /// World bounds that follow the skeleton: for each bone, the box of the vertices it moves
    /// (Mesh::boneBounds) moved by its skin matrix, all merged. A skinned vertex is a weighted mean
    /// of such points, so it lies inside. With SetLocalBounds, that box on the root bone instead.
    Bounds bounds() const override;
    /// The bounds relative to the root bone: the ones set, or the current bounds in its space.
    Bounds localBounds() const;
    /// Fixes the bounds to a box in the root bone's space (they then stop following single bones).
    void SetLocalBounds(const Bounds& b);

    /// Fields: the Renderer ones, "mesh" (mesh asset), "bones" (list of object references, the
    /// objects whose transforms are the bones, one per bind pose, in order; null: a missing bone),
    /// "rootBone" (object reference), "updateWhenOffscreen". A destroyed bone is written as null.
    void Serialize(Serializer& s) override;

protected:
    void OnObjectDestroy() override;

private:
    struct BoneRef {
        Transform* bone = nullptr;  // read only while `alive` says it exists
        std::weak_ptr<Object> alive;
    };
    static BoneRef Hold(Transform* t);
    /// The transform if it still exists and is not destroyed, else null.
    static Transform* Live(const BoneRef& ref);
    Matrix4x4 RootMatrix() const;
    void UpdateSkin() const;

    bool customBounds_ = false;
    Bounds localBounds_;
    BoneRef root_;
    std::vector<BoneRef> bones_;
    mutable std::vector<uint64_t> boneVersions_;  // per bind pose; ~0 for a missing bone
    mutable std::vector<Matrix4x4> palette_;
    mutable Bounds skinBounds_;
    mutable int skinnedFrom_ = 0;  // instance id of the mesh
    mutable uint64_t meshRevision_ = 0;
    mutable uint64_t ownVersion_ = 0;
};

}  // namespace kestrel
