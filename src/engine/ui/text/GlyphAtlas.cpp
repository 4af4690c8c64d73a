/*
 * Packs glyph bitmaps into one texture on horizontal shelves. Add asks TryPlace for a spot and
 * calls Grow until one is found or the size limit is reached, then writes the coverage as alpha.
 * Placed rectangles stay valid in pixels across growth, but uvs do not, so growth and Clear both
 * raise the version.
 */
#include "engine/ui/text/GlyphAtlas.h"

#include <algorithm>

namespace kestrel::text {

namespace {

constexpr int kPadding = 1;         // transparent gap around each glyph against filtering bleed
constexpr int kReservedCorner = 2;  // transparent block at the origin for EmptyUv
constexpr Color32 kEmpty{255, 255, 255, 0};

}  // namespace

GlyphAtlas::GlyphAtlas(int initialSize, int maxSize)
    : texture_(std::make_shared<Texture2D>()), maxSize_(std::max(maxSize, initialSize)) {
    texture_->Reinitialize(initialSize, initialSize);
    texture_->SetPixels32(std::vector<Color32>(static_cast<size_t>(initialSize) * initialSize, kEmpty));
    texture_->filterMode = FilterMode::Bilinear;
    texture_->wrapMode = TextureWrapMode::Clamp;
    ResetShelves();
}

void GlyphAtlas::ResetShelves() {
    shelves_.clear();
    // The first, short shelf starts right of the reserved corner.
    shelves_.push_back({0, kReservedCorner + kPadding, kReservedCorner + kPadding});
    nextShelfY_ = kReservedCorner + kPadding;
}

bool GlyphAtlas::TryPlace(int w, int h, AtlasRect& placed) {
    int W = texture_->width();
    int H = texture_->height();
    int needW = w + kPadding;
    int needH = h + kPadding;
    // Best fit among shelves tall enough and not wastefully tall.
    Shelf* best = nullptr;
    for (auto& s : shelves_) {
        if (s.height < needH || s.x + needW > W) continue;
        // A shelf is too tall only if it exceeds both twice the need and the need plus 8: for 10
        // rows, 20 is accepted and 21 refused; for 4 rows, 12 is accepted and 13 refused.
        if (s.height > needH * 2 && s.height > needH + 8) continue;
        if (!best || s.height < best->height) best = &s;
    }
    if (!best && nextShelfY_ + needH <= H && needW <= W) {
        shelves_.push_back({nextShelfY_, needH, 0});
        nextShelfY_ += needH;
        best = &shelves_.back();
    }
    if (!best) return false;
    // The rectangle excludes the padding, while the shelf's next free column moves past it.
    placed = {best->x, best->y, w, h};
    best->x += needW;
    return true;
}

bool GlyphAtlas::Grow() {
    int W = texture_->width();
    int H = texture_->height();
    int newW = W, newH = H;
    // Doubling the smaller side keeps the texture near square: 256x256 becomes 512x256, then
    // 512x512.
    if (W <= H && W * 2 <= maxSize_) {
        newW = W * 2;
    } else if (H * 2 <= maxSize_) {
        newH = H * 2;
    } else if (W * 2 <= maxSize_) {
        newW = W * 2;
    } else {
        return false;
    }
    std::vector<Color32> pixels(static_cast<size_t>(newW) * newH, kEmpty);
    const auto& old = texture_->pixels();
    // Rows are copied one at a time because the row length changes. This must finish before
    // Reinitialize, as the source is a reference to the texture's own pixels.
    for (int y = 0; y < H; ++y)
        std::copy_n(old.begin() + static_cast<ptrdiff_t>(y) * W, W,
                    pixels.begin() + static_cast<ptrdiff_t>(y) * newW);
    texture_->Reinitialize(newW, newH);
    texture_->SetPixels32(pixels);
    ++version_;
    return true;
}

bool GlyphAtlas::Add(const GlyphBitmap& bitmap, AtlasRect& placed) {
    // Refuses a bitmap that could never fit before any growth is spent on it.
    if (bitmap.width + kPadding > maxSize_ || bitmap.height + kPadding > maxSize_) return false;
    while (!TryPlace(bitmap.width, bitmap.height, placed))
        if (!Grow()) return false;
    for (int row = 0; row < bitmap.height; ++row) {
        // With placed.y 3 and height 5, bitmap row 0 goes to texture row 7 and row 4 to row 3.
        int ty = placed.y + (bitmap.height - 1 - row);  // bitmap rows run top-down, texture rows bottom-up
        for (int col = 0; col < bitmap.width; ++col) {
            uint8_t a = bitmap.coverage[static_cast<size_t>(row) * bitmap.width + col];
            texture_->SetPixel32(placed.x + col, ty, {255, 255, 255, a});
        }
    }
    return true;
}

void GlyphAtlas::Clear() {
    int W = texture_->width();
    int H = texture_->height();
    texture_->SetPixels32(std::vector<Color32>(static_cast<size_t>(W) * H, kEmpty));
    ResetShelves();
    // Rectangles handed out earlier no longer describe their glyphs, so holders must notice even
    // though the size is the same.
    ++version_;
}

Rect GlyphAtlas::Uv(const AtlasRect& r) const {
    float W = static_cast<float>(texture_->width());
    float H = static_cast<float>(texture_->height());
    return {r.x / W, r.y / H, r.width / W, r.height / H};
}

Vector2 GlyphAtlas::EmptyUv() const {
    // One pixel in from the corner, bilinear filtering blends only the four pixels of the reserved
    // 2x2 block, all of them transparent.
    return {1.0f / texture_->width(), 1.0f / texture_->height()};
}

}  // namespace kestrel::text
