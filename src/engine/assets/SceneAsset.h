#pragma once
// A scene file: a scene name, its root objects and the navigation mesh it names, in the template
// format (docs/formats/templates.md). Parsed and checked once, immutable after. Thread: main.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetResolver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Serializer.h"

namespace kestrel {

class Scene;
namespace detail {
class ObjectTree;
}

class SceneAsset final : public Object {
public:
    /// Parses scene JSON; `source` names it in errors; asset names are looked up through `assets`
    /// (as ObjectTemplate::Parse). Throws AssetError.
    static std::shared_ptr<SceneAsset> Parse(std::string_view json, const std::string& source,
                                             AssetResolver* assets = nullptr);
    /// Reads and parses a file; a missing or unreadable file throws AssetError as well.
    static std::shared_ptr<SceneAsset> LoadFile(const std::string& path, AssetResolver* assets = nullptr);
    /// The scene's root objects as they are now (assets by their stored names). References to
    /// objects outside the scene, assets without a stored name, or components of unregistered
    /// types, throw AssetError.
    static std::shared_ptr<SceneAsset> FromScene(const Scene& scene);

    /// The name in the file's "scene" key (also name()).
    const std::string& sceneName() const;
    std::string ToJson(bool pretty = true) const;

    /// The navigation mesh the file names ({"navMesh": {"asset": name}}), or null.
    const std::shared_ptr<Object>& navMesh() const;

    /// Makes navMesh() the active navigation mesh (null when the scene names none), then creates
    /// the root objects in the active scene, in file order; references may cross roots. Every
    /// object stays inactive until all are built and all references set, so Awake already sees
    /// the scene's navigation mesh. On failure no object remains, the navigation mesh that was
    /// active is again, and the exception passes on.
    std::vector<std::shared_ptr<GameObject>> Instantiate() const;

    /// What scenes do with the navigation mesh they name: the asset type it must be, and
    /// `activate`, which makes a mesh (or null) the active one and returns the one that was.
    /// The navigation module installs it (RegisterNavComponents). Without it a scene that names a
    /// navigation mesh does not parse, and Instantiate leaves navigation alone.
    struct NavMeshHandling {
        AssetType type;
        std::function<std::shared_ptr<Object>(std::shared_ptr<Object>)> activate;
    };
    static void SetNavMeshHandling(NavMeshHandling handling);
    static const NavMeshHandling& navMeshHandling();

private:
    explicit SceneAsset(std::shared_ptr<const detail::ObjectTree> tree);
    std::shared_ptr<const detail::ObjectTree> tree_;
};

}  // namespace kestrel
