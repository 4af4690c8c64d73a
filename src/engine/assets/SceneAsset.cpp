/*
 * Wraps a parsed detail::ObjectTree as a scene asset and creates its objects. Parse, LoadFile and
 * FromScene each end in the private constructor with a finished tree, which is then only read. The
 * navigation mesh handling is one static value shared by all scene assets, and Instantiate
 * consults it at each call.
 */
#include "engine/assets/SceneAsset.h"

#include "engine/assets/AssetError.h"
#include "engine/assets/detail/ObjectTree.h"
#include "engine/core/Scene.h"

namespace kestrel {

// The base class is initialised first, so the name is read before the tree is moved from. The tree
// must not be null.
SceneAsset::SceneAsset(std::shared_ptr<const detail::ObjectTree> tree)
    : Object(tree->sceneName()), tree_(std::move(tree)) {}

std::shared_ptr<SceneAsset> SceneAsset::Parse(std::string_view json, const std::string& source,
                                              AssetResolver* assets) {
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<SceneAsset>(
        new SceneAsset(detail::ObjectTree::Parse(json, source, detail::TreeKind::Scene, assets)));
}

std::shared_ptr<SceneAsset> SceneAsset::LoadFile(const std::string& path, AssetResolver* assets) {
    auto text = detail::ReadWholeFile(path);
    if (!text) throw AssetError(path, {}, "cannot read the file");
    return Parse(*text, path, assets);
}

std::shared_ptr<SceneAsset> SceneAsset::FromScene(const Scene& scene) {
    std::vector<GameObject*> roots;
    for (const auto& r : scene.GetRootGameObjects())
        if (!IsNull(r)) roots.push_back(r.get());
    // Handed first to Write and then to FromDocument, so the order of the two calls matters.
    detail::WrittenAssets assets;
    auto doc =
        detail::ObjectTree::Write(roots, detail::TreeKind::Scene, scene.name(), nullptr, false, &assets);
    return std::shared_ptr<SceneAsset>(new SceneAsset(detail::ObjectTree::FromDocument(
        std::move(doc), "scene \"" + scene.name() + "\"", detail::TreeKind::Scene, {}, &assets)));
}

const std::string& SceneAsset::sceneName() const {
    return tree_->sceneName();
}

std::string SceneAsset::ToJson(bool pretty) const {
    return tree_->ToJson(pretty);
}

const std::shared_ptr<Object>& SceneAsset::navMesh() const {
    return tree_->navMesh();
}

namespace {
SceneAsset::NavMeshHandling& Handling() {
    static SceneAsset::NavMeshHandling handling;
    return handling;
}
}  // namespace

void SceneAsset::SetNavMeshHandling(NavMeshHandling handling) {
    Handling() = std::move(handling);
}

const SceneAsset::NavMeshHandling& SceneAsset::navMeshHandling() {
    return Handling();
}

std::vector<std::shared_ptr<GameObject>> SceneAsset::Instantiate() const {
    // Works on a copy, so the rollback below uses the same function even if the handling is
    // replaced meanwhile.
    const auto activate = Handling().activate;
    if (!activate) return tree_->Instantiate(nullptr, "");
    // Called with null too when the scene names no mesh, so the mesh of an earlier scene does not
    // stay active.
    std::shared_ptr<Object> previous = activate(tree_->navMesh());
    try {
        return tree_->Instantiate(nullptr, "");
    } catch (...) {
        activate(std::move(previous));
        throw;
    }
}

}  // namespace kestrel
