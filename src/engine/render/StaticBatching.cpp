/*
 * Merges the meshes of a list of MeshRenderers, transformed by their draw matrices, into one
 * shared mesh and points each renderer at its run of sub-meshes there. Both Combine overloads only
 * gather renderers; Build first appends vertex and index data, then marks the renderers once the
 * mesh is complete. Finished batches go into a function-local static list that keeps them alive.
 * Renderers hold only a raw pointer to their batch, so ClearBatches resets those pointers before
 * it empties the list.
 */
#include "engine/render/StaticBatching.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"

namespace kestrel {

namespace {
std::vector<std::shared_ptr<StaticBatch>>& all() {
    static std::vector<std::shared_ptr<StaticBatch>> b;
    return b;
}

std::shared_ptr<StaticBatch> Build(const std::vector<std::shared_ptr<MeshRenderer>>& list) {
    auto batch = std::make_shared<StaticBatch>();
    auto mesh = std::make_shared<Mesh>("Combined Mesh (root: scene)");
    std::vector<Vector3> pos, nrm;
    std::vector<Vector4> tan;
    std::vector<Color> col;
    std::vector<Vector2> uv0, uv1;
    std::vector<std::vector<uint32_t>> subs;
    std::vector<std::pair<std::shared_ptr<MeshRenderer>, int>> firstSub;
    for (auto& r : list) {
        if (r->isPartOfStaticBatch() || !r->isActiveAndEnabled()) continue;
        auto src = r->drawnMesh();
        if (!src || !src->isReadable() || src->vertexCount() == 0) continue;
        Matrix4x4 m = r->drawMatrix();
        // Indices of this mesh are shifted by the vertices already collected: after a 24-vertex
        // mesh, index 3 of the next one becomes 27.
        uint32_t base = static_cast<uint32_t>(pos.size());
        size_t n = static_cast<size_t>(src->vertexCount());
        for (size_t i = 0; i < n; ++i) {
            pos.push_back(m.MultiplyPoint3x4(src->vertices()[i]));
            // Each missing attribute gets a default, because every array must stay as long as the
            // position array.
            Vector3 nn = i < src->normals().size() ? m.MultiplyVector(src->normals()[i]) : Vector3(0, 0, 1);
            float len = nn.magnitude();
            // A matrix with scale changes the length, so normals are normalized again; a
            // zero-length one is kept to avoid dividing by zero.
            nrm.push_back(len > 0 ? nn / len : nn);
            tan.push_back(i < src->tangents().size() ? src->tangents()[i] : Vector4(1, 0, 0, 1));
            col.push_back(i < src->colors().size() ? src->colors()[i] : Color::white());
            uv0.push_back(i < src->uv().size() ? src->uv()[i] : Vector2());
            // Light-mapped renderers bake their scale and offset into the combined uv2.
            Vector2 u =
                i < src->uv2().size() ? src->uv2()[i] : (i < src->uv().size() ? src->uv()[i] : Vector2());
            Vector4 so = r->lightmapScaleOffset;
            // With scale 0.5 and offset 0.25, a coordinate of 0.4 is stored as 0.45.
            uv1.push_back(r->lightmapIndex >= 0 ? Vector2(u.x * so.x + so.z, u.y * so.y + so.w) : u);
        }
        firstSub.push_back({r, static_cast<int>(subs.size())});
        // A renderer with more materials than sub-meshes gets empty slots for the rest, so first
        // slot plus material index stays inside its own range: 3 materials on 2 sub-meshes take 3
        // slots.
        int subCount = std::max(src->subMeshCount(), static_cast<int>(r->sharedMaterials().size()));
        for (int s = 0; s < subCount; ++s) {
            std::vector<uint32_t> t;
            if (s < src->subMeshCount())
                for (uint32_t i : src->GetTriangles(std::min(s, src->subMeshCount() - 1)))
                    t.push_back(i + base);
            subs.push_back(std::move(t));
        }
    }
    // Returns before any renderer is changed or a batch is listed.
    if (firstSub.empty()) return nullptr;
    mesh->SetVertices(pos);
    mesh->SetNormals(nrm);
    mesh->SetTangents(tan);
    mesh->SetColors(col);
    mesh->SetUVs(uv0);
    mesh->SetUV2s(uv1);
    mesh->SetSubMeshCount(static_cast<int>(subs.size()));
    for (size_t s = 0; s < subs.size(); ++s)
        mesh->SetTriangles(subs[s], static_cast<int>(s), false);
    mesh->RecalculateBounds();
    batch->mesh = mesh;
    for (auto& [r, first] : firstSub) {
        r->staticBatchRoot_ = batch.get();
        r->staticBatchSubMesh_ = first;
        // The combined uv2 already holds the scale and offset.
        if (r->lightmapIndex >= 0) r->lightmapScaleOffset = {1, 1, 0, 0};
        batch->renderers.push_back(r);
    }
    all().push_back(batch);
    return batch;
}
}  // namespace

std::shared_ptr<StaticBatch> StaticBatchingUtility::Combine(const std::shared_ptr<GameObject>& root) {
    if (!root) return nullptr;
    return Build(root->GetComponentsInChildren<MeshRenderer>());
}

std::shared_ptr<StaticBatch> StaticBatchingUtility::Combine(
    const std::vector<std::shared_ptr<GameObject>>& objects) {
    std::vector<std::shared_ptr<MeshRenderer>> list;
    for (auto& o : objects)
        if (o)
            for (auto& r : o->GetComponents<MeshRenderer>())
                list.push_back(r);
    return Build(list);
}

const std::vector<std::shared_ptr<StaticBatch>>& StaticBatchingUtility::batches() {
    return all();
}

void StaticBatchingUtility::ClearBatches() {
    // The batch holds weak references, so renderers that are already gone are passed over.
    for (auto& b : all())
        for (auto& w : b->renderers)
            if (auto r = w.lock()) r->staticBatchRoot_ = nullptr;
    all().clear();
}

}  // namespace kestrel
