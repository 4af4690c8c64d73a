/*
 * Maps each asset kind to the function that turns its payload into an object. A single map, shared
 * by the whole process, starts with the built-in decoders; Register changes it and Find returns a
 * pointer into it. Decoders report bad payloads by throwing, with the text of AssetPayload::Source
 * as the place.
 */
#include "engine/assets/AssetDecoders.h"

#include <map>
#include <string_view>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SceneAsset.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

namespace {

// The view borrows the payload's bytes, so it must not outlive the decoder call; the text decoder
// copies it into a string for that reason.
std::string_view Text(const AssetPayload& p) {
    return {reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size()};
}

// Built on first use, so a Register call made during static initialization still finds the
// built-ins in place and can replace them.
std::map<AssetKind, AssetDecoder>& Table() {
    static std::map<AssetKind, AssetDecoder> table = {
        {AssetKind::Text,
         [](const AssetPayload& p) -> std::shared_ptr<Object> {
             return std::make_shared<TextAsset>(p.shortName, std::string(Text(p)));
         }},
        {AssetKind::Texture,
         [](const AssetPayload& p) -> std::shared_ptr<Object> {
             auto texture = std::make_shared<Texture2D>(0, 0, p.texture.mipmaps);
             std::string why;
             if (!texture->LoadImage(p.bytes.data(), p.bytes.size(), &why))
                 throw AssetError(p.Source(), {}, "not a PNG or JPEG image: " + why);
             texture->SetName(p.shortName);
             texture->filterMode = p.texture.filter;
             texture->wrapMode = p.texture.wrap;
             // 0 means the entry asks for no level, so the texture keeps the one it was
             // constructed with.
             if (p.texture.anisoLevel > 0) texture->anisoLevel = p.texture.anisoLevel;
             return texture;
         }},
        {AssetKind::ObjectTemplate,
         [](const AssetPayload& p) -> std::shared_ptr<Object> {
             return ObjectTemplate::Parse(Text(p), p.Source(), p.assets);
         }},
        {AssetKind::Scene,
         [](const AssetPayload& p) -> std::shared_ptr<Object> {
             return SceneAsset::Parse(Text(p), p.Source(), p.assets);
         }},
        {AssetKind::Manifest,
         [](const AssetPayload& p) -> std::shared_ptr<Object> {
             return AssetBundleManifest::Parse(p.bytes, p.Source());
         }},
    };
    return table;
}

}  // namespace

void AssetDecoders::Register(AssetKind kind, AssetDecoder decoder) {
    if (decoder)
        Table()[kind] = std::move(decoder);
    else
        Table().erase(kind);
}

// The pointer stays valid while other kinds are registered, but dangles once this kind is removed.
const AssetDecoder* AssetDecoders::Find(AssetKind kind) {
    auto it = Table().find(kind);
    return it == Table().end() ? nullptr : &it->second;
}

}  // namespace kestrel
