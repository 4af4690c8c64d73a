#pragma once
// A set of named sprites cut from one packed texture, loaded from an asset bundle (kind sprite
// atlas, docs/formats/sprites.md) or made in code. The atlas holds its sprites and, through them,
// the texture by shared reference; sprites are immutable, so GetSprite hands out the atlas's own.
// Thread: main.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Sprite.h"

namespace kestrel {

class AssetResolver;

class SpriteAtlas : public Object {
public:
    /// Bounds of what a document may hold.
    static constexpr size_t kMaxSprites = 4096;
    static constexpr size_t kMaxNameBytes = 256;

    /// An atlas of the given sprites, which must all sample `texture` and have distinct, non-empty
    /// names (std::invalid_argument otherwise).
    static std::shared_ptr<SpriteAtlas> Create(
        std::shared_ptr<Texture2D> texture,
        std::vector<std::pair<std::string, std::shared_ptr<Sprite>>> sprites);

    /// Reads an atlas document; the texture is looked up by its asset name through `assets`.
    /// Throws AssetError naming `source` and the field for anything wrong (no resolver, a texture
    /// that is not there, a rectangle outside it, a repeated name, too many sprites...).
    static std::shared_ptr<SpriteAtlas> Decode(std::string_view json, const std::string& source,
                                               AssetResolver* assets);
    /// Installs the decoder of the sprite atlas kind (idempotent).
    static void Register();

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    int spriteCount() const { return static_cast<int>(sprites_.size()); }
    /// The sprite called `name` (exact match), or null.
    std::shared_ptr<Sprite> GetSprite(const std::string& name) const;
    /// Every sprite, in the document's order.
    std::vector<std::shared_ptr<Sprite>> GetSprites() const;
    /// The sprites' names, in the same order.
    std::vector<std::string> spriteNames() const;

private:
    SpriteAtlas() = default;
    std::shared_ptr<Texture2D> texture_;
    std::vector<std::pair<std::string, std::shared_ptr<Sprite>>> sprites_;
};

}  // namespace kestrel
