#pragma once
// The list of every bundle of a build and the bundles each depends on directly; stored as the asset
// "AssetBundleManifest" (kind manifest) of the manifest bundle. Payload: UTF-8 JSON
//
//   {"format": 1, "bundles": [{"name": "ui/login.prefab", "dependencies": ["atlas/common"]}, ...]}
//
// Immutable after parsing. Thread: main.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace kestrel {

class AssetBundleManifest final : public Object {
public:
    static constexpr int kFormat = 1;
    using Bundle = std::pair<std::string, std::vector<std::string>>;  // name, direct dependencies

    /// Reads a payload. Throws AssetError naming `source` for anything malformed: not JSON, another
    /// format, a bundle listed twice, a dependency on a bundle that is not listed or on itself.
    static std::shared_ptr<AssetBundleManifest> Parse(std::span<const uint8_t> payload,
                                                      const std::string& source);
    /// The payload for `bundles` (in the order given; the same checks as Parse, as
    /// std::invalid_argument).
    static std::string Write(const std::vector<Bundle>& bundles);

    /// Every bundle name, in stored order.
    std::vector<std::string> GetAllAssetBundles() const;
    /// The bundles `name` names itself; empty for a name that is not listed.
    std::vector<std::string> GetDirectDependencies(const std::string& name) const;
    /// Everything `name` depends on, directly or not: breadth-first from its direct dependencies, in
    /// their stored order, each once, never `name` itself (cycles end there).
    std::vector<std::string> GetAllDependencies(const std::string& name) const;

private:
    explicit AssetBundleManifest(std::vector<Bundle> bundles);
    const std::vector<std::string>* Direct(const std::string& name) const;

    std::vector<Bundle> bundles_;
    std::vector<std::pair<std::string, size_t>> index_;  // sorted by name
};

}  // namespace kestrel
