/*
 * Keeps the list of enabled renderers and works out what each one draws: its materials, mesh,
 * matrix and world bounds. Materials stay shared until materials() is called, which swaps in
 * private copies that OnDestroy later cleans up. For a skinned mesh, boneMatrices() and bounds()
 * both go through UpdateSkin, which caches the bone palette and the box around the posed mesh
 * until a transform, a bone or the mesh changes. Bones are held as weak references and checked on
 * every use.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/render/SortingLayer.h"

namespace kestrel {

namespace {
std::vector<Renderer*>& renderers() {
    static std::vector<Renderer*> r;
    return r;
}

// Returns the axis-aligned box around the transformed box. Absolute matrix entries give the
// furthest reach on each axis: turned 90 degrees about z, extents (2, 1, 0.5) become (1, 2, 0.5).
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
// Removes the pointer again in case OnDisable did not run; erasing an absent entry does nothing.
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
        // Counts the references this renderer holds itself: one in ownMaterials_ plus one for each
        // slot using the material. A copy sitting in two slots gives 3, so a use count of 4 means
        // someone else needs it.
        long held = 1 + std::count(sharedMaterials_.begin(), sharedMaterials_.end(), m);
        if (m.use_count() <= held) Object::DestroyImmediate(m);
    }
    ownMaterials_.clear();
}

// Returns a separate list, so renderers enabled or disabled while a caller walks it do not disturb
// the loop.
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
    // Goes through the setter so that ownCopies_ is cleared and materials() makes copies of what
    // was just read.
    if (s.reading()) SetSharedMaterials(std::move(materials));
    s.Field("sortingOrder", sortingOrder);
    // The layer is stored by name, not id. Reading an unknown name throws before sortingLayerID
    // changes.
    std::string layer = sortingLayerName();
    s.Field("sortingLayerName", layer);
    if (s.reading()) {
        if (SortingLayer::NameToID(layer) < 0)
            throw std::invalid_argument("Renderer.sortingLayerName: no sorting layer is called \"" + layer +
                                        "\"");
        SetSortingLayerName(layer);
    }
    s.Field("lightmapIndex", lightmapIndex);
    s.Field("lightmapScaleOffset", lightmapScaleOffset);
    if (s.reading() && lightmapIndex < -1)
        throw std::invalid_argument("Renderer.lightmapIndex: must be -1 (none) or a light map index");
}

// An id that no longer has a layer reports the name of layer 0.
std::string Renderer::sortingLayerName() const {
    std::string name = SortingLayer::IDToName(sortingLayerID);
    return name.empty() ? SortingLayer::IDToName(0) : name;
}

void Renderer::SetSortingLayerName(const std::string& name) {
    int id = SortingLayer::NameToID(name);
    if (id < 0) throw std::invalid_argument("Renderer: no sorting layer is called \"" + name + "\"");
    sortingLayerID = id;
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

// Copies are made on the first call after the shared materials were set; later calls return the
// same list. The copies also replace the shared entries, so sharedMaterial() returns them from
// then on.
const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    if (!ownCopies_) {
        std::vector<std::shared_ptr<Material>> copies;
        for (auto& m : sharedMaterials_) {
            // A material this renderer already copied is used as it is, which avoids a copy of a
            // copy when a caller passes the result of materials() back in. Null slots stay null so
            // that indices keep their meaning.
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
    // A filter stays the first one while it is not destroyed: components are only ever appended.
    if (auto f = filter_.lock(); f && !f->IsDestroyed()) return f->sharedMesh;
    auto f = gameObject()->GetComponent<MeshFilter>();
    // Cached as a weak reference, so the renderer does not keep a removed filter alive. A failed
    // search is repeated on the next call.
    filter_ = f;
    return f ? f->sharedMesh : nullptr;
}

bool SkinnedMeshRenderer::isSkinned() const {
    return sharedMesh && sharedMesh->hasBoneWeights() && !sharedMesh->bindposes().empty();
}

// The skinning palette already takes vertices to world space, so a skinned mesh draws with
// identity; the object's own matrix would otherwise be applied twice.
Matrix4x4 SkinnedMeshRenderer::drawMatrix() const {
    return isSkinned() ? Matrix4x4::identity() : transform()->localToWorldMatrix();
}

const std::vector<Matrix4x4>* SkinnedMeshRenderer::boneMatrices() const {
    if (!isSkinned()) return nullptr;
    UpdateSkin();
    return &palette_;
}

SkinnedMeshRenderer::BoneRef SkinnedMeshRenderer::Hold(Transform* t) {
    return t ? BoneRef{t, t->weak_from_this()} : BoneRef{};
}

// The weak reference is tested before the raw pointer is followed, because an expired bone's
// memory is gone. Bones that still exist but are marked destroyed also count as missing.
Transform* SkinnedMeshRenderer::Live(const BoneRef& ref) {
    if (!ref.bone || ref.alive.expired() || ref.bone->IsDestroyed()) return nullptr;
    return ref.bone;
}

std::vector<Transform*> SkinnedMeshRenderer::bones() const {
    std::vector<Transform*> out;
    out.reserve(bones_.size());
    for (const BoneRef& b : bones_)
        out.push_back(Live(b));
    return out;
}

// The limit is checked before the old bones are dropped, so a throw leaves them in place. Null
// entries are kept, since a bone's position in the list pairs it with the bind pose of the same
// index.
void SkinnedMeshRenderer::SetBones(const std::vector<Transform*>& bones) {
    if (bones.size() > static_cast<size_t>(kMaxBones))
        throw std::invalid_argument("SkinnedMeshRenderer.bones: " + std::to_string(bones.size()) +
                                    " bones (at most " + std::to_string(kMaxBones) + ")");
    bones_.clear();
    for (Transform* t : bones)
        bones_.push_back(Hold(t));
    boneVersions_.clear();  // the palette is made again
}

Matrix4x4 SkinnedMeshRenderer::RootMatrix() const {
    Transform* root = Live(root_);
    return (root ? root : transform())->localToWorldMatrix();
}

// Custom bounds win over computed ones and follow the root bone, or the renderer's own transform
// without one.
Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh) return Bounds(transform()->position(), Vector3());
    if (customBounds_) return TransformBounds(localBounds_, RootMatrix());
    if (!isSkinned()) return TransformBounds(sharedMesh->bounds(), transform()->localToWorldMatrix());
    UpdateSkin();
    return skinBounds_;
}

Bounds SkinnedMeshRenderer::localBounds() const {
    if (customBounds_) return localBounds_;
    return TransformBounds(bounds(), RootMatrix().inverse());
}

void SkinnedMeshRenderer::SetLocalBounds(const Bounds& b) {
    localBounds_ = b;
    customBounds_ = true;
}

// Needs a skinned mesh; callers check isSkinned() first, as sharedMesh is followed without a test.
// The palette has one matrix per bind pose, whatever the number of bones set.
void SkinnedMeshRenderer::UpdateSkin() const {
    const Mesh& mesh = *sharedMesh;
    const auto& bind = mesh.bindposes();
    const size_t n = bind.size();
    bool dirty = skinnedFrom_ != mesh.GetInstanceID() || meshRevision_ != mesh.revision() ||
                 palette_.size() != n || ownVersion_ != transform()->version();
    boneVersions_.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
        Transform* bone = i < bones_.size() ? Live(bones_[i]) : nullptr;
        // A missing bone gets the largest value as its version, so losing a bone changes the
        // stored entry and triggers a rebuild.
        const uint64_t v = bone ? bone->version() : ~uint64_t{0};
        if (boneVersions_[i] != v) {
            boneVersions_[i] = v;
            dirty = true;
        }
    }
    if (!dirty) return;
    const Matrix4x4 own = transform()->localToWorldMatrix();
    palette_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Transform* bone = i < bones_.size() ? Live(bones_[i]) : nullptr;
        // The bind pose takes a vertex into the bone's space and the bone's matrix takes it on to
        // the world. Without a live bone, vertices follow the renderer's own transform, which is
        // why ownVersion_ is part of the dirty test.
        palette_[i] = bone ? bone->localToWorldMatrix() * bind[i] : own;
    }
    bool any = false;
    const auto& boxes = mesh.boneBounds();
    for (size_t i = 0; i < boxes.size() && i < n; ++i) {
        // Bones marked unused are skipped, so their boxes cannot enlarge the result.
        if (!boxes[i].used) continue;
        Bounds b = TransformBounds(boxes[i].box, palette_[i]);
        if (any) {
            skinBounds_.Encapsulate(b);
        } else {
            skinBounds_ = b;
            any = true;
        }
    }
    // With no used bone box, the mesh's own bounds under the renderer's transform stand in.
    if (!any) skinBounds_ = TransformBounds(mesh.bounds(), own);
    skinnedFrom_ = mesh.GetInstanceID();
    meshRevision_ = mesh.revision();
    ownVersion_ = transform()->version();
}

void SkinnedMeshRenderer::OnObjectDestroy() {
    bones_.clear();
    root_ = {};
    Renderer::OnObjectDestroy();
}

void SkinnedMeshRenderer::Serialize(Serializer& s) {
    Renderer::Serialize(s);
    s.Asset("mesh", sharedMesh);
    // Bones travel as the objects that carry them; a destroyed bone is written as null.
    std::vector<std::shared_ptr<GameObject>> boneObjects;
    boneObjects.reserve(bones_.size());
    for (const BoneRef& b : bones_) {
        Transform* t = Live(b);
        boneObjects.push_back(t ? t->gameObject()->ref() : nullptr);
    }
    s.Field("bones", boneObjects);
    std::shared_ptr<GameObject> root;
    if (Transform* t = Live(root_)) root = t->gameObject()->ref();
    s.Field("rootBone", root);
    s.Field("updateWhenOffscreen", updateWhenOffscreen);
    // Writing ends here. When reading, the bones go through SetBones, which applies the limit and
    // resets the stored versions.
    if (!s.reading()) return;
    std::vector<Transform*> read;
    read.reserve(boneObjects.size());
    for (const auto& go : boneObjects)
        read.push_back(go ? go->transform() : nullptr);
    SetBones(read);
    SetRootBone(root ? root->transform() : nullptr);
}

}  // namespace kestrel
