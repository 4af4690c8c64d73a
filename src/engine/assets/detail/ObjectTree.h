#pragma once
// The parsed, checked form shared by object templates and scene files: a flat list of object
// records in pre-order, each with its transform and components, and every reference already
// resolved to a record. Immutable after Parse; Instantiate builds live objects from it.

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetResolver.h"
#include "engine/math/Math.h"

namespace kestrel {
class GameObject;
class Object;
class Scene;
class Transform;
}  // namespace kestrel

namespace kestrel::detail {

/// The format version this build reads and writes.
inline constexpr int kTemplateFormat = 1;

enum class TreeKind {
    Template,  // {"format", "root"}: references are relative to the root ("" is the root)
    Scene,     // {"format", "scene", "roots"}: references begin with a root's name
};

struct ComponentRecord {
    std::string type;
    std::optional<bool> enabled;
    const rapidjson::Value* fields = nullptr;
    std::string jsonPath;    // of the component record
    std::string fieldsPath;  // of its "fields" object
};

struct ObjectRecord {
    std::string name;
    bool active = true;
    int layer = 0;
    std::string tag = "Untagged";
    bool isStatic = false;
    std::string transformType = "Transform";
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();
    const rapidjson::Value* transformFields = nullptr;
    std::string transformFieldsPath;
    std::vector<ComponentRecord> components;
    int parent = -1;
    std::vector<int> children;
    std::string jsonPath;
};

/// The assets met while live objects were written, by the name written for them: the resolver of
/// the document made from them, so it holds the very same objects.
class WrittenAssets final : public AssetResolver {
public:
    /// False when `name` already stands for another object.
    bool Add(const std::string& name, const std::shared_ptr<Object>& asset);
    std::shared_ptr<Object> Resolve(const std::string& name) override;
    std::string Describe() const override { return "the assets of the written objects"; }

private:
    std::map<std::string, std::shared_ptr<Object>> assets_;
};

/// Where a reference points: an object record (slot -1), its transform (slot 0) or its component
/// slot - 1; or an entry of the external table.
struct RefTarget {
    int record = -1;
    int slot = -1;
    int external = -1;
};

class ObjectTree {
public:
    /// Parses and checks a document (syntax, format version, structure, component types, field
    /// types, references). Throws AssetError naming `source` and the JSON path.
    /// Asset names are looked up through `assets` (none may appear without it).
    static std::shared_ptr<const ObjectTree> Parse(std::string_view text, std::string source, TreeKind kind,
                                                   AssetResolver* assets = nullptr);
    /// As Parse, for a document made in memory. `externals` are the targets of {"external": i}
    /// references (copies of live objects keep references to objects outside the copy, and share
    /// their assets).
    static std::shared_ptr<const ObjectTree> FromDocument(std::shared_ptr<rapidjson::Document> doc,
                                                          std::string source, TreeKind kind,
                                                          std::vector<std::shared_ptr<Object>> externals = {},
                                                          AssetResolver* assets = nullptr);

    /// Writes live objects as a document. For a template, `roots` holds one object; references to
    /// objects outside the written objects go to `externals` when given, else throw AssetError.
    /// `rootsInWorldSpace` writes the roots' world position and rotation instead of their local ones.
    /// Assets go to `externals` when given; else by their stored name (an asset without one throws
    /// AssetError), recorded in `assets` when given.
    static std::shared_ptr<rapidjson::Document> Write(const std::vector<GameObject*>& roots, TreeKind kind,
                                                      const std::string& sceneName,
                                                      std::vector<std::shared_ptr<Object>>* externals,
                                                      bool rootsInWorldSpace,
                                                      WrittenAssets* assets = nullptr);

    /// Builds the objects in the active scene (template roots under `parent` when given) and
    /// returns the roots. Every object stays inactive until all fields are read and references
    /// set; then each root takes its own active state, so Awake sees resolved references. On any
    /// failure every object made so far is destroyed and the exception passes on.
    std::vector<std::shared_ptr<GameObject>> Instantiate(Transform* parent,
                                                         const std::string& rootSuffix) const;

    std::string ToJson(bool pretty) const;

    const std::string& source() const { return source_; }
    TreeKind kind() const { return kind_; }
    const std::string& sceneName() const { return sceneName_; }
    const std::vector<ObjectRecord>& records() const { return records_; }
    const std::vector<int>& roots() const { return roots_; }
    /// The navigation mesh a scene names (its "navMesh" key; SceneAsset::navMesh), or null.
    const std::shared_ptr<Object>& navMesh() const { return navMesh_; }

private:
    friend class TreeParser;
    friend class BuildReferences;
    friend class CheckReferences;
    ObjectTree() = default;

    std::shared_ptr<rapidjson::Document> doc_;
    std::string source_;
    TreeKind kind_ = TreeKind::Template;
    std::string sceneName_;
    std::vector<ObjectRecord> records_;
    std::vector<int> roots_;
    std::map<const rapidjson::Value*, RefTarget> refs_;
    std::map<const rapidjson::Value*, std::shared_ptr<Object>> assets_;  // resolved asset names
    std::vector<std::shared_ptr<Object>> externals_;
    std::shared_ptr<Object> navMesh_;
    AssetResolver* resolver_ = nullptr;  // while the tree is checked only
};

/// Reference path helpers. A path is child names joined by "/"; in a name, "\" escapes the next
/// character; a trailing "[k]" picks the k-th (from 0) of same-named siblings.
std::string EscapePathName(const std::string& name);
struct PathSegment {
    std::string name;
    int index = 0;
};
/// Splits a path; false for a malformed one (dangling escape, bad index).
bool SplitPath(const std::string& path, std::vector<PathSegment>& out);

/// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace kestrel::detail
