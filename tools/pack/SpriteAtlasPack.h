#pragma once
// Packs separate sprite images into one texture and the sprite atlas document that cuts them out
// again (docs/formats/sprites.md#packing).

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct AtlasSpriteImage {
    std::string name;            // the sprite's name in the atlas
    std::vector<uint8_t> bytes;  // PNG or JPEG
    std::string source;          // for messages
};

struct PackedAtlas {
    std::vector<uint8_t> png;  // the packed texture
    std::string json;          // the atlas, naming the texture `textureName`
    int width = 0, height = 0;
};

/// Largest packed texture side.
constexpr int kMaxAtlasSide = 4096;

/// Places the images on shelves (tallest first) in a texture whose width is a power of two, each
/// with `padding` clear pixels around it, and lists them in the given order. Throws PackError for an
/// image that does not decode, a repeated name, a padding outside 0..16 or a result larger than
/// kMaxAtlasSide on a side.
PackedAtlas PackSpriteAtlas(const std::vector<AtlasSpriteImage>& images, int padding,
                            const std::string& textureName);

}  // namespace pack
