#pragma once
// The interface images a UIRenderTexture draws into its camera's picture, batched into one mesh
// with one sub-mesh (one quad) per image. Each image keeps the local-to-world matrix, texture and
// colour it had when it was added: later movement or edits of the image are not followed. The mesh
// is rebuilt only after images were added or cleared; every Render appends one draw per image,
// farthest (largest world z) first. Thread: main. Owned by its UIRenderTexture, which calls
// Release() when it is destroyed.

#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace kestrel {
class CommandBuffer;
class Image;
class Mesh;
}  // namespace kestrel

namespace ardenvale {

class UIMesh {
public:
    /// One image: its sub-mesh, its matrix when added, its draw values ("_MainTex" the sprite's
    /// texture, "_Color" the image's colour) and its quad's two triangles.
    struct RenderData {
        int subMeshIndex = 0;
        kestrel::Matrix4x4 matrix = kestrel::Matrix4x4::identity();
        kestrel::MaterialPropertyBlock properties;
        std::vector<uint32_t> triangles;
    };

    /// Makes the mesh (marked for frequent updates) and the material of "Hidden/Prismwork/UI/Image"
    /// (none while that shader is missing: the images are then kept but not drawn).
    UIMesh();
    UIMesh(const UIMesh&) = delete;
    UIMesh& operator=(const UIMesh&) = delete;
    ~UIMesh();

    /// Adds a simple image: the quad of its drawing rectangle (Image::DrawingDimensions, with its
    /// preserveAspect) with the texture coordinates of its sprite's outer rectangle. An image without
    /// a sprite is a plain rectangle of its colour. Sliced, tiled and filled images are refused: the
    /// error "<type> not realized yet!!!" is logged and nothing is added.
    void AddImage(const kestrel::Image& image);
    /// Appends the draws of every image to `buffer` (pass 0 of the material with each image's values),
    /// sorted farthest first; rebuilds the mesh first when images changed.
    void Render(kestrel::CommandBuffer& buffer);
    /// Forgets every image.
    void Clear();
    /// Destroys the mesh and the material (the images are forgotten too).
    void Release();

    const std::vector<kestrel::Vector3>& vertices() const { return vertices_; }
    const std::vector<kestrel::Vector2>& uvs() const { return uvs_; }
    const std::vector<RenderData>& renderDatas() const { return renderDatas_; }
    const std::shared_ptr<kestrel::Mesh>& mesh() const { return mesh_; }
    const std::shared_ptr<kestrel::Material>& material() const { return material_; }
    bool needRebuild() const { return needRebuild_; }

private:
    std::vector<kestrel::Vector3> vertices_;
    std::vector<kestrel::Vector2> uvs_;
    std::shared_ptr<kestrel::Mesh> mesh_;
    std::shared_ptr<kestrel::Material> material_;
    std::vector<RenderData> renderDatas_;
    bool needRebuild_ = false;
};

}  // namespace ardenvale
