#pragma once
// Packaged resources by name, of any kind, the way bundle loaders ask for them when bundles are off:
// "cswindow/prefabs/hotfixview" finds CSWindow/Prefabs/HotFixView.json below
// Application::resourcesPath. Names are matched ignoring ASCII case (bundle names are lower-cased;
// the packaged files are not) and given without their extension:
//   <name>.json           → ObjectTemplate (through Resources, cached)
//   <name>.png/.jpg/.jpeg → Texture2D
//   <name>.<other>        → TextAsset (its bytes)
// When several files fit, that order decides. Scene files (".scene.json") are not assets.
// Names are checked like every resource path (Resources::IsSafePath). Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace kestrel {

class PackagedAssets {
public:
    /// The resource `name`; null and a logged error when there is none or it cannot be read.
    static std::shared_ptr<Object> Load(const std::string& name);
    /// Every resource in the folder `name` and below, ordered by path; for a name that is not a
    /// folder, the resource `name` alone. Empty (and a logged error) when there is neither.
    static std::vector<std::shared_ptr<Object>> LoadAll(const std::string& name);
};

}  // namespace kestrel
