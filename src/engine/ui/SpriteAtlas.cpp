/*
 * Turns a JSON document or a ready list of sprites into an atlas, and looks sprites up in it.
 * Decode checks the document from the outside in: its keys, then the texture, then each sprite,
 * and passes the result to Create, which applies the rules that also hold for atlases made in
 * code. Problems in a document surface as AssetError with the path of the field, while Create
 * throws std::invalid_argument. Register connects Decode to the asset loading system.
 */
#include "engine/ui/SpriteAtlas.h"

#include <rapidjson/document.h>

#include <set>
#include <stdexcept>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/assets/JsonText.h"
#include "engine/io/Json.h"

namespace kestrel {

namespace {

using rapidjson::Value;

// Gives null for an absent key, so a caller can tell an optional field from a malformed one. `v`
// must be an object, as FindMember requires; the callers check that first.
const Value* Member(const Value& v, const char* key) {
    auto it = v.FindMember(key);
    return it == v.MemberEnd() ? nullptr : &it->value;
}

// Refuses keys outside the list, so a misspelt optional field such as "pivott" is reported instead
// of silently leaving the default in place. `v` must be an object.
void CheckKeys(const Value& v, std::initializer_list<const char*> keys, const std::string& source,
               const std::string& path) {
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        std::string key = it->name.GetString();
        bool known = false;
        for (const char* k : keys)
            known = known || key == k;
        if (!known) throw AssetError(source, JsonPathMember(path, key), "unknown key");
    }
}

/// `count` finite numbers.
std::vector<float> Numbers(const Value& v, size_t count, const std::string& source, const std::string& path) {
    if (!v.IsArray() || v.Size() != count)
        throw AssetError(source, path, "expected " + std::to_string(count) + " numbers");
    std::vector<float> out;
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        double d = 0;
        if (!JsonToFloat(v[i], d) || !std::isfinite(d))
            throw AssetError(source, JsonPathIndex(path, i), "expected a finite number");
        out.push_back(static_cast<float>(d));
    }
    return out;
}

}  // namespace

std::shared_ptr<SpriteAtlas> SpriteAtlas::Create(
    std::shared_ptr<Texture2D> texture,
    std::vector<std::pair<std::string, std::shared_ptr<Sprite>>> sprites) {
    if (!texture) throw std::invalid_argument("SpriteAtlas: no texture");
    if (sprites.size() > kMaxSprites)
        throw std::invalid_argument("SpriteAtlas: more than " + std::to_string(kMaxSprites) + " sprites");
    std::set<std::string> names;
    for (const auto& [name, sprite] : sprites) {
        if (name.empty() || name.size() > kMaxNameBytes)
            throw std::invalid_argument("SpriteAtlas: a sprite name must be 1 to " +
                                        std::to_string(kMaxNameBytes) + " bytes");
        // insert reports false for a name already in the set. GetSprite returns the first match,
        // so a second sprite of the same name could not be reached by name.
        if (!names.insert(name).second)
            throw std::invalid_argument("SpriteAtlas: sprite \"" + name + "\" is named twice");
        // This compares pointers, not pixels: a sprite cut from another texture object with the
        // same contents is refused too.
        if (!sprite || sprite->texture() != texture)
            throw std::invalid_argument("SpriteAtlas: sprite \"" + name +
                                        "\" does not sample the atlas texture");
    }
    auto atlas = std::shared_ptr<SpriteAtlas>(new SpriteAtlas());
    atlas->texture_ = std::move(texture);
    atlas->sprites_ = std::move(sprites);
    return atlas;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Decode(std::string_view json, const std::string& source,
                                                 AssetResolver* assets) {
    rapidjson::Document doc;
    if (auto error = ParseJson<rapidjson::kParseDefaultFlags>(doc, json))
        throw AssetError(source, {}, "not JSON: " + error->message);
    if (!doc.IsObject()) throw AssetError(source, "$", "expected an object");
    CheckKeys(doc, {"texture", "pixelsPerUnit", "sprites"}, source, "$");

    const Value* tex = Member(doc, "texture");
    const Value* texName = tex && tex->IsObject() ? Member(*tex, "asset") : nullptr;
    // texName is null unless tex is an object, so the short circuit keeps MemberCount from being
    // called on a missing or wrong value. Exactly one member is accepted: {"asset": "a", "x": 1}
    // fails.
    if (!texName || !texName->IsString() || texName->GetStringLength() == 0 || tex->MemberCount() != 1)
        throw AssetError(source, "$.texture", "expected {\"asset\": the texture's asset name}");
    const std::string textureName = texName->GetString();
    // Tested only after the name has been read, so that the message can say which texture was
    // wanted.
    if (!assets)
        throw AssetError(source, "$.texture.asset",
                         "cannot look up texture \"" + textureName + "\" outside an asset bundle");
    std::shared_ptr<Object> found;
    // Whatever std::exception the lookup throws is rethrown as an AssetError of this atlas, so the
    // report names the atlas and the field as well as the underlying cause.
    try {
        found = assets->Resolve(textureName);
    } catch (const std::exception& e) {
        throw AssetError(source, "$.texture.asset",
                         "cannot load texture \"" + textureName + "\": " + e.what());
    }
    if (IsNull(found))
        throw AssetError(source, "$.texture.asset",
                         "no asset \"" + textureName + "\" in " + assets->Describe());
    // The texture has to be in hand before the sprites are read, because Sprite::Create checks
    // each rectangle against its size.
    auto texture = std::dynamic_pointer_cast<Texture2D>(found);
    if (!texture)
        throw AssetError(source, "$.texture.asset", "asset \"" + textureName + "\" is not a texture");

    // One density serves the whole atlas; it is 100 when the document gives none.
    float ppu = 100.0f;
    if (const Value* p = Member(doc, "pixelsPerUnit")) {
        double d = 0;
        if (!JsonToFloat(*p, d) || !(d > 0) || !std::isfinite(d))
            throw AssetError(source, "$.pixelsPerUnit", "expected a positive number");
        ppu = static_cast<float>(d);
    }

    const Value* list = Member(doc, "sprites");
    if (!list || !list->IsArray()) throw AssetError(source, "$.sprites", "expected a list of sprites");
    if (list->Size() > kMaxSprites)
        throw AssetError(source, "$.sprites", "more than " + std::to_string(kMaxSprites) + " sprites");
    std::vector<std::pair<std::string, std::shared_ptr<Sprite>>> sprites;
    std::set<std::string> names;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
        const std::string at = JsonPathIndex("$.sprites", i);
        const Value& e = (*list)[i];
        if (!e.IsObject()) throw AssetError(source, at, "expected an object");
        CheckKeys(e, {"name", "rect", "pivot", "border"}, source, at);
        const Value* n = Member(e, "name");
        if (!n || !n->IsString() || n->GetStringLength() == 0 || n->GetStringLength() > kMaxNameBytes)
            throw AssetError(source, at + ".name",
                             "expected a name of 1 to " + std::to_string(kMaxNameBytes) + " bytes");
        std::string name = n->GetString();
        // Create would refuse a repeated name as well, but testing here lets the error carry the
        // path of the offending entry.
        if (!names.insert(name).second)
            throw AssetError(source, at + ".name", "\"" + name + "\" is named twice");
        const Value* r = Member(e, "rect");
        if (!r) throw AssetError(source, at + ".rect", "missing");
        auto rect = Numbers(*r, 4, source, at + ".rect");
        Vector2 pivot{0.5f, 0.5f};
        if (const Value* p = Member(e, "pivot")) {
            auto f = Numbers(*p, 2, source, at + ".pivot");
            pivot = {f[0], f[1]};
        }
        Vector4 border{};
        if (const Value* b = Member(e, "border")) {
            auto f = Numbers(*b, 4, source, at + ".border");
            border = {f[0], f[1], f[2], f[3]};
        }
        // The geometry rules live in Sprite::Create; its exception is translated here to add the
        // source and the entry's path. On a texture 64 wide, a rect of [10, 0, 60, 20] ends at x =
        // 70 and is refused this way.
        try {
            sprites.emplace_back(
                name, Sprite::Create(texture, Rect(rect[0], rect[1], rect[2], rect[3]), pivot, ppu, border));
        } catch (const std::invalid_argument& ex) {
            throw AssetError(source, at, ex.what());
        }
        sprites.back().second->SetName(name);
    }
    // The texture is moved only now, after each sprite has taken its own reference. They all hold
    // this same pointer, which is what Create's texture check demands. An empty sprite list is
    // accepted and gives an empty atlas.
    return Create(std::move(texture), std::move(sprites));
}

void SpriteAtlas::Register() {
    AssetDecoders::Register(AssetKind::SpriteAtlas, [](const AssetPayload& p) -> std::shared_ptr<Object> {
        // The view reads the payload's bytes in place, without a copy, so they must stay alive
        // until Decode returns.
        auto atlas = Decode(std::string_view(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size()),
                            p.Source(), p.assets);
        atlas->SetName(p.shortName);
        return atlas;
    });
}

// A linear scan, up to kMaxSprites string comparisons for a missing name, so code that needs a
// sprite often does better to keep the result.
std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
    for (const auto& [n, s] : sprites_)
        if (n == name) return s;
    return nullptr;
}

std::vector<std::shared_ptr<Sprite>> SpriteAtlas::GetSprites() const {
    std::vector<std::shared_ptr<Sprite>> out;
    out.reserve(sprites_.size());
    for (const auto& entry : sprites_)
        out.push_back(entry.second);
    return out;
}

// Entry i here names entry i of GetSprites, since both walk the same list.
std::vector<std::string> SpriteAtlas::spriteNames() const {
    std::vector<std::string> out;
    for (const auto& entry : sprites_)
        out.push_back(entry.first);
    return out;
}

}  // namespace kestrel
