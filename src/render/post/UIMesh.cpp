/*
 * Collects interface images as quads in shared vertex lists and replays them as one draw each.
 * AddImage appends four vertices and a record with the matrix and draw values; Render uploads the
 * lists to the mesh when they have changed, sorts the records and writes the draws to the caller's
 * command buffer. A record's sub-mesh index ties it to its quad, so records may change order
 * freely while the vertices stay where they are.
 */
#include "render/post/UIMesh.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/ui/Image.h"
#include "render/pipeline/ShaderCache.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

using kestrel::Image;
using kestrel::Vector2;
using kestrel::Vector3;
using kestrel::Vector4;

namespace {

const char* const kImageShader = "Hidden/Prismwork/UI/Image";

const char* TypeName(Image::Type t) {
    switch (t) {
        case Image::Type::Simple:
            return "Simple";
        case Image::Type::Sliced:
            return "Sliced";
        case Image::Type::Tiled:
            return "Tiled";
        case Image::Type::Filled:
            return "Filled";
    }
    return "Unknown";
}

}  // namespace

UIMesh::UIMesh() : mesh_(std::make_shared<kestrel::Mesh>("UIMesh")) {
    mesh_->MarkDynamic();
    if (auto shader = ShaderCache::Find(kImageShader))
        material_ = std::make_shared<kestrel::Material>(shader);
}

UIMesh::~UIMesh() {
    Release();
}

void UIMesh::AddImage(const Image& image) {
    if (image.type() != Image::Type::Simple) {
        kestrel::Debug::LogError(std::string(TypeName(image.type())) + " not realized yet!!!");
        return;
    }
    auto sprite = image.activeSprite();
    Vector4 d = image.DrawingDimensions(image.preserveAspect());
    Vector4 uv = sprite ? sprite->outerUV() : Vector4(0, 0, 1, 1);

    RenderData data;
    // Indices count from the start of the shared vertex list: the second image starts at 4, so its
    // triangles are 4, 5, 6 and 6, 7, 4.
    auto c = static_cast<uint32_t>(vertices_.size());
    vertices_.push_back({d.x, d.y, 0});
    vertices_.push_back({d.x, d.w, 0});
    vertices_.push_back({d.z, d.w, 0});
    vertices_.push_back({d.z, d.y, 0});
    uvs_.push_back({uv.x, uv.y});
    uvs_.push_back({uv.x, uv.w});
    uvs_.push_back({uv.z, uv.w});
    uvs_.push_back({uv.z, uv.y});
    data.triangles = {c, c + 1, c + 2, c + 2, c + 3, c};
    data.subMeshIndex = static_cast<int>(renderDatas_.size());
    data.matrix =
        image.transform() ? image.transform()->localToWorldMatrix() : kestrel::Matrix4x4::identity();
    std::shared_ptr<kestrel::Texture> texture;
    if (sprite) texture = sprite->texture();
    // White leaves the colour as the only thing that shows when there is no sprite or texture.
    if (!texture) texture = kestrel::Graphics::BuiltinTexture("white");
    data.properties.SetTexture(ShaderID::MainTex, texture);
    data.properties.SetVector(ShaderID::Color, image.color().ToVector4());
    renderDatas_.push_back(std::move(data));
    needRebuild_ = true;
}

void UIMesh::Render(kestrel::CommandBuffer& buffer) {
    if (renderDatas_.empty() || kestrel::IsNull(mesh_)) return;
    if (needRebuild_) {
        mesh_->Clear();
        mesh_->SetVertices(vertices_);
        mesh_->SetUVs(uvs_);
        // The sub-meshes must exist before triangles are assigned to them by index.
        mesh_->SetSubMeshCount(static_cast<int>(renderDatas_.size()));
        // Each record's quad goes to its own sub-mesh, wherever sorting has moved the record.
        for (const RenderData& r : renderDatas_)
            mesh_->SetTriangles(r.triangles, r.subMeshIndex, false);
        mesh_->RecalculateBounds();
        needRebuild_ = false;
    }
    // Element (2, 3) is the matrix's z translation. The sort is stable, so images at equal depth
    // keep the order they were added in: depths 5, 2, 5 draw as first, third, second.
    std::stable_sort(renderDatas_.begin(), renderDatas_.end(), [](const RenderData& a, const RenderData& b) {
        return a.matrix(2, 3) > b.matrix(2, 3);
    });
    if (kestrel::IsNull(material_)) return;
    for (const RenderData& r : renderDatas_)
        buffer.DrawMesh(mesh_, r.matrix, material_, r.subMeshIndex, 0, &r.properties);
}

void UIMesh::Clear() {
    vertices_.clear();
    uvs_.clear();
    renderDatas_.clear();
    if (!kestrel::IsNull(mesh_)) mesh_->Clear();
    // The mesh was emptied together with the lists, so there is nothing to upload until the next
    // AddImage.
    needRebuild_ = false;
}

void UIMesh::Release() {
    vertices_.clear();
    uvs_.clear();
    renderDatas_.clear();
    needRebuild_ = false;
    // The null checks make a second call harmless, which the destructor relies on after an
    // explicit Release.
    if (mesh_) {
        kestrel::Object::DestroyImmediate(mesh_);
        mesh_ = nullptr;
    }
    if (material_) {
        kestrel::Object::DestroyImmediate(material_);
        material_ = nullptr;
    }
}

}  // namespace ardenvale
