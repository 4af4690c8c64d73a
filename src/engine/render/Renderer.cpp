#include "engine/render/Renderer.h"

#include <algorithm>

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"

namespace kestrel {

namespace {
std::vector<Renderer*>& renderers() {
    static std::vector<Renderer*> r;
    return r;
}

Bounds TransformBounds(const Bounds& local, const Matrix4x4& m) {
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    Vector3 ext;
    for (int i = 0; i < 3; ++i)
        ext[i] = std::abs(m(i, 0)) * e.x + std::abs(m(i, 1)) * e.y + std::abs(m(i, 2)) * e.z;
    Bounds b;
    b.center = c;
    b.extents = ext;
    return b;
}
}  // namespace

Renderer::Renderer() = default;
Renderer::~Renderer() {
    auto& r = renderers();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void Renderer::OnEnable() {
    renderers().push_back(this);
}

void Renderer::OnDisable() {
    auto& r = renderers();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void Renderer::OnDestroy() {
    // A private copy that something else still holds (a copy of this object draws with it) is left
    // to its holders; the others go with the renderer.
    for (auto& m : ownMaterials_) {
        if (!m) continue;
        long held = 1 + std::count(sharedMaterials_.begin(), sharedMaterials_.end(), m);
        if (m.use_count() <= held) Object::DestroyImmediate(m);
    }
    ownMaterials_.clear();
}

std::vector<Renderer*> Renderer::AllRenderers() {
    std::vector<Renderer*> out;
    for (auto* r : renderers())
        if (!r->IsDestroyed() && r->isActiveAndEnabled()) out.push_back(r);
    return out;
}

void Renderer::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    std::vector<std::shared_ptr<Material>> materials = sharedMaterials_;
    s.AssetList("materials", materials);
    if (s.reading()) SetSharedMaterials(std::move(materials));
    s.Field("sortingOrder", sortingOrder);
    s.Field("lightmapIndex", lightmapIndex);
    s.Field("lightmapScaleOffset", lightmapScaleOffset);
    if (s.reading() && lightmapIndex < -1)
        throw std::invalid_argument("Renderer.lightmapIndex: must be -1 (none) or a light map index");
}

void MeshFilter::Serialize(Serializer& s) {
    Component::Serialize(s);
    s.Asset("mesh", sharedMesh);
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    sharedMaterials_ = std::move(materials);
    ownCopies_ = false;
}

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials_.empty() ? nullptr : sharedMaterials_[0];
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (sharedMaterials_.empty())
        sharedMaterials_.push_back(std::move(material));
    else
        sharedMaterials_[0] = std::move(material);
    ownCopies_ = false;
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    if (!ownCopies_) {
        std::vector<std::shared_ptr<Material>> copies;
        for (auto& m : sharedMaterials_) {
            bool mine = std::find(ownMaterials_.begin(), ownMaterials_.end(), m) != ownMaterials_.end();
            if (!m || mine) {
                copies.push_back(m);
                continue;
            }
            auto copy = std::make_shared<Material>(*m);
            copy->SetName(m->name() + " (Instance)");
            ownMaterials_.push_back(copy);
            copies.push_back(copy);
        }
        sharedMaterials_ = copies;
        ownCopies_ = true;
    }
    return sharedMaterials_;
}

std::shared_ptr<Material> Renderer::material() {
    auto& m = materials();
    return m.empty() ? nullptr : m[0];
}

Matrix4x4 Renderer::drawMatrix() const {
    return transform()->localToWorldMatrix();
}

Bounds Renderer::bounds() const {
    auto mesh = drawnMesh();
    if (!mesh) return Bounds(transform()->position(), Vector3());
    return TransformBounds(mesh->bounds(), drawMatrix());
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const {
    auto f = gameObject()->GetComponent<MeshFilter>();
    return f ? f->sharedMesh : nullptr;
}

std::shared_ptr<Mesh> SkinnedMeshRenderer::drawnMesh() const {
    if (!sharedMesh) return nullptr;
    UpdateSkin();
    return skinned_;
}

Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh) return Bounds(transform()->position(), Vector3());
    UpdateSkin();
    return skinned_->bounds();
}

void SkinnedMeshRenderer::UpdateSkin() const {
    const Mesh& src = *sharedMesh;
    bool dirty = !skinned_ || skinnedFrom_ != &src || meshRevision_ != src.revision() ||
                 boneVersions_.size() != bones.size();
    if (!dirty)
        for (size_t i = 0; i < bones.size(); ++i)
            if (bones[i] && bones[i]->version() != boneVersions_[i]) dirty = true;
    if (!dirty) return;
    if (!skinned_) {
        skinned_ = std::make_shared<Mesh>(src.name() + " (Skinned)");
        skinned_->MarkDynamic();
    }
    std::vector<Matrix4x4> skin(bones.size(), Matrix4x4::identity());
    for (size_t i = 0; i < bones.size(); ++i) {
        Matrix4x4 bind = i < bindposes.size() ? bindposes[i] : Matrix4x4::identity();
        skin[i] = bones[i] ? bones[i]->localToWorldMatrix() * bind : transform()->localToWorldMatrix();
    }
    Matrix4x4 fallback = transform()->localToWorldMatrix();
    const auto& pos = src.vertices();
    const auto& nrm = src.normals();
    std::vector<Vector3> p(pos.size()), n(nrm.size());
    for (size_t v = 0; v < pos.size(); ++v) {
        int bone = v < boneIndices.size() ? boneIndices[v] : 0;
        const Matrix4x4& m =
            bone >= 0 && static_cast<size_t>(bone) < skin.size() ? skin[static_cast<size_t>(bone)] : fallback;
        p[v] = m.MultiplyPoint3x4(pos[v]);
        if (v < nrm.size()) {
            Vector3 d = m.MultiplyVector(nrm[v]);
            float len = d.magnitude();
            n[v] = len > 0 ? d / len : d;
        }
    }
    skinned_->SetVertices(std::move(p));
    skinned_->SetNormals(std::move(n));
    skinned_->SetTangents(src.tangents());
    skinned_->SetColors(src.colors());
    skinned_->SetUVs(src.uv());
    skinned_->SetUV2s(src.uv2());
    skinned_->SetSubMeshCount(src.subMeshCount());
    for (int s = 0; s < src.subMeshCount(); ++s)
        skinned_->SetTriangles(src.GetTriangles(s), s, false);
    skinned_->RecalculateBounds();
    skinnedFrom_ = &src;
    meshRevision_ = src.revision();
    boneVersions_.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        boneVersions_[i] = bones[i] ? bones[i]->version() : 0;
}

}  // namespace kestrel
