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

#include <memory>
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
    virtual ~IWillRenderObject() = default;
    virtual void OnWillRenderObject() = 0;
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

    /// -1: no light map; otherwise an index into LightmapSettings::lightmaps.
    int lightmapIndex = -1;
    /// Scale (xy) and offset (zw) of the uv2 channel into the light map.
    Vector4 lightmapScaleOffset{1, 1, 0, 0};
    /// Sorts transparent renderers of one queue (higher draws later).
    int sortingOrder = 0;
    /// Set by static batching: the combined mesh this renderer is part of is drawn instead.
    bool isPartOfStaticBatch() const { return staticBatchRoot_ != nullptr; }

    bool isVisible() const { return visibleFrame_ == currentFrame_; }

    /// Fields: "materials" (list of material assets, sets sharedMaterials), "sortingOrder",
    /// "lightmapIndex", "lightmapScaleOffset". Whether it is enabled is the component's own
    /// "enabled" switch.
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
    std::shared_ptr<Mesh> drawnMesh() const override;
};

/// A mesh bent by bones. Rigid skinning: each vertex follows the one bone given by boneIndices
/// (bindposes map mesh space to each bone's space at bind time). The skinned mesh is rebuilt on the
/// CPU when a camera draws it and a bone moved.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    std::vector<Transform*> bones;
    std::vector<Matrix4x4> bindposes;
    /// One bone index per vertex of sharedMesh (empty: every vertex follows bone 0).
    std::vector<int> boneIndices;
    /// Kept for scene data: the skin is rebuilt whenever it is drawn or its bounds are read after a
    /// bone moved, on screen or not.
    bool updateWhenOffscreen = false;

    std::shared_ptr<Mesh> drawnMesh() const override;
    Matrix4x4 drawMatrix() const override { return Matrix4x4::identity(); }  // skinned into world space
    Bounds bounds() const override;
    /// Rebuilds the skinned mesh now (done by the renderer before drawing).
    void UpdateSkin() const;

private:
    mutable std::shared_ptr<Mesh> skinned_;
    mutable std::vector<uint64_t> boneVersions_;
    mutable uint64_t meshRevision_ = 0;
    mutable const Mesh* skinnedFrom_ = nullptr;
};

}  // namespace kestrel
