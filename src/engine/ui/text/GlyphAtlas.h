#pragma once
// The texture a font's glyphs are drawn into: white pixels with the glyph coverage in alpha, packed
// in shelves. When it is full it grows (doubling width or height, content kept at the same pixel
// positions) up to a maximum size. Growth changes every normalized uv, so it bumps version():
// holders of uvs recompute them from the pixel rectangles. Thread: main.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/text/FontFace.h"

namespace kestrel::text {

/// A rectangle of atlas pixels; y counts from the bottom row (the texture's own layout).
struct AtlasRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(int initialSize = 256, int maxSize = 2048);

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    int width() const { return texture_->width(); }
    int height() const { return texture_->height(); }
    int maxSize() const { return maxSize_; }
    /// Changes whenever normalized uvs of placed glyphs change (growth, Clear).
    uint64_t version() const { return version_; }

    /// Places the bitmap and copies its coverage in. False when it does not fit even at the maximum
    /// size; the atlas is then unchanged apart from possible growth.
    bool Add(const GlyphBitmap& bitmap, AtlasRect& placed);
    /// Forgets every placed glyph and clears the pixels (size kept).
    void Clear();

    /// Normalized uv rectangle (x, y = lower-left) of a placed rectangle at the current size.
    Rect Uv(const AtlasRect& r) const;
    /// A uv inside the reserved transparent corner: quads that must show nothing sample it.
    Vector2 EmptyUv() const;

private:
    struct Shelf {
        int y;
        int height;
        int x;  // next free column
    };
    bool TryPlace(int w, int h, AtlasRect& placed);
    bool Grow();
    void ResetShelves();

    std::shared_ptr<Texture2D> texture_;
    int maxSize_;
    std::vector<Shelf> shelves_;
    int nextShelfY_ = 0;
    uint64_t version_ = 1;
};

}  // namespace kestrel::text
