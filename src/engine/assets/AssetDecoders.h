#pragma once
// Turns an asset's payload into a live object, one decoder per kind. AssetBundle looks the decoder up
// when an asset is loaded; an asset of a kind without a decoder does not load (a logged error).
//
// Built in (present before the first lookup): text → TextAsset, texture → Texture2D (PNG or JPEG,
// with the mip chain, filter, wrap mode and anisotropic level its table entry asks for),
// template → ObjectTemplate, scene → SceneAsset, manifest → AssetBundleManifest. Mesh, material and
// shader decoders belong to the render module, which registers them at start-up.
// Thread: main (register at start-up, before bundles load).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetResolver.h"
#include "engine/core/Object.h"

namespace kestrel {

/// One payload handed to a decoder. The bytes are valid only during the call.
struct AssetPayload {
    std::string bundle;     // the bundle's name, for messages
    std::string name;       // the stored asset name
    std::string shortName;  // AssetShortName(name): the name a decoded object should carry
    AssetKind kind = AssetKind::Text;
    std::span<const uint8_t> bytes;
    /// How a texture asks to be sampled (the defaults for other kinds).
    TextureImportSettings texture;
    /// Where asset names in the payload are looked up (a template's fields, a material's
    /// textures); valid only during the call. Null: the payload may name no assets.
    AssetResolver* assets = nullptr;
    /// "bundle <bundle>, asset <name>": the source to name in errors.
    std::string Source() const { return "bundle " + bundle + ", asset " + name; }
};

/// Returns the object, or throws (AssetError preferred) naming what is wrong with the payload.
using AssetDecoder = std::function<std::shared_ptr<Object>(const AssetPayload& payload)>;

class AssetDecoders {
public:
    /// Sets the decoder of `kind`, replacing the one there; a null decoder removes it.
    static void Register(AssetKind kind, AssetDecoder decoder);
    /// The decoder of `kind`, or null.
    static const AssetDecoder* Find(AssetKind kind);
};

}  // namespace kestrel
