/*
 * Makes templates from JSON text, files or live objects, and makes objects from templates.
 * Parsing, writing and creating objects are left to detail::ObjectTree; a template wraps one
 * immutable tree. Copying a live object takes the same route: it is written to a document, read
 * back as a tree and instantiated once.
 */
#include "engine/assets/ObjectTemplate.h"

#include <stdexcept>

#include "engine/assets/AssetError.h"
#include "engine/assets/detail/ObjectTree.h"

namespace kestrel {

// The base is initialised before tree_, so the name is read while the parameter still owns the
// tree. The tree needs at least one root.
ObjectTemplate::ObjectTemplate(std::shared_ptr<const detail::ObjectTree> tree)
    : Object(tree->records()[tree->roots()[0]].name), tree_(std::move(tree)) {}

std::shared_ptr<ObjectTemplate> ObjectTemplate::Parse(std::string_view json, const std::string& source,
                                                      AssetResolver* assets) {
    return std::shared_ptr<ObjectTemplate>(
        new ObjectTemplate(detail::ObjectTree::Parse(json, source, detail::TreeKind::Template, assets)));
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::LoadFile(const std::string& path, AssetResolver* assets) {
    auto text = detail::ReadWholeFile(path);
    if (!text) throw AssetError(path, {}, "cannot read the file");
    return Parse(*text, path, assets);
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromObject(const GameObject& root) {
    detail::WrittenAssets assets;
    // Write takes non-const pointers, hence the cast. The assets it collects go on to
    // FromDocument, so that the template holds the same asset objects.
    auto doc = detail::ObjectTree::Write({const_cast<GameObject*>(&root)}, detail::TreeKind::Template, {},
                                         nullptr, false, &assets);
    return std::shared_ptr<ObjectTemplate>(new ObjectTemplate(detail::ObjectTree::FromDocument(
        std::move(doc), "template of \"" + root.name() + "\"", detail::TreeKind::Template, {}, &assets)));
}

std::string ObjectTemplate::ToJson(bool pretty) const {
    return tree_->ToJson(pretty);
}

const std::string& ObjectTemplate::source() const {
    return tree_->source();
}

namespace {
// Lets a null parent through. It runs before anything is created, so a bad parent leaves no
// objects behind.
void CheckParent(Transform* parent) {
    if (parent && (parent->IsDestroyed() || IsNull(parent->gameObject())))
        throw std::invalid_argument("Instantiate: the parent is destroyed");
}
}  // namespace

std::shared_ptr<GameObject> Instantiate(const ObjectTemplate& original, Transform* parent) {
    CheckParent(parent);
    return original.tree().Instantiate(parent, "(Clone)").front();
}

std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<ObjectTemplate>& original, Transform* parent) {
    if (!original) throw std::invalid_argument("Instantiate: the template is null");
    return Instantiate(*original, parent);
}

std::shared_ptr<GameObject> Instantiate(const std::shared_ptr<GameObject>& original, Transform* parent) {
    if (IsNull(original)) throw std::invalid_argument("Instantiate: the object is null or destroyed");
    CheckParent(parent);
    std::vector<std::shared_ptr<Object>> externals;
    // References that leave the copied tree are gathered in externals, so that list must travel on
    // with the document. The last argument is true only without a parent, when the copy takes the
    // original's world position and rotation.
    auto doc = detail::ObjectTree::Write({original.get()}, detail::TreeKind::Template, {}, &externals,
                                         parent == nullptr);
    auto tree = detail::ObjectTree::FromDocument(std::move(doc), "copy of \"" + original->name() + "\"",
                                                 detail::TreeKind::Template, std::move(externals));
    return tree->Instantiate(parent, "(Clone)").front();
}

}  // namespace kestrel
