#pragma once
// Where the asset names in a template, scene or material payload are looked up ({"asset": name}
// values, docs/formats/templates.md). The reader asks while it checks the document, once per name
// value, and keeps the objects it gets: the document's users share them and the resolver is not
// used again. The reader checks the type; a resolver only finds.
//
// Made by the loaders: an asset bundle resolves in itself first, then in the bundles it depends on
// (AssetBundle::dependencies); the resources directory resolves resource paths (Resources). A
// document read without a resolver may hold no asset names. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Object.h"

namespace kestrel {

class AssetResolver {
public:
    virtual ~AssetResolver() = default;
    /// The asset called `name`, or null when there is none (not an error here: the reader reports
    /// it with the field's path). May throw AssetError when looking failed for another reason.
    virtual std::shared_ptr<Object> Resolve(const std::string& name) = 0;
    /// Where names are looked up, for messages: "bundle \"props\", then \"common\"".
    virtual std::string Describe() const = 0;
};

/// The name an asset was loaded under (a bundle's stored name, a resource path), which writing a
/// template gives back; empty for an object that was not loaded as an asset. Thread: main.
std::string StoredAssetName(const Object& asset);
/// Records the name an asset was loaded under (the loaders call this).
void SetStoredAssetName(const Object& asset, const std::string& name);

}  // namespace kestrel
