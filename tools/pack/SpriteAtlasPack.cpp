/*
 * Packs images into one texture by shelf packing: rows filled left to right, each as high as its
 * tallest padded image. Every image is decoded and checked first, then the width is fixed from the
 * total area, places are assigned, and pixels are copied. The PNG and the JSON rectangles both
 * come from the same places, so they agree. Input that cannot be packed throws PackError.
 */
#include "SpriteAtlasPack.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "PackCommand.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"

namespace pack {

namespace {

// Gives 1 for v up to 1, and 512 for 300. Doubling stops once p passes kMaxAtlasSide, so a huge v
// cannot overflow p; the caller must compare the result with the limit.
int PowerOfTwoAtLeast(int64_t v) {
    int p = 1;
    while (p < v && p <= kMaxAtlasSide)
        p *= 2;
    return p;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

PackedAtlas PackSpriteAtlas(const std::vector<AtlasSpriteImage>& images, int padding,
                            const std::string& textureName) {
    if (padding < 0 || padding > 16) throw PackError("\"padding\" must be a whole number from 0 to 16");
    if (images.empty()) throw PackError("an atlas needs at least one image");
    // decoded, places and images share one index; only order is sorted, so the JSON keeps the
    // input order.
    std::vector<kestrel::Texture2D> decoded(images.size());
    std::set<std::string> names;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!names.insert(images[i].name).second)
            throw PackError(images[i].source + ": the sprite name \"" + images[i].name + "\" is used twice");
        std::string why;
        if (!decoded[i].LoadImage(images[i].bytes, &why))
            throw PackError(images[i].source + ": not a PNG or JPEG image: " + why);
        if (decoded[i].width() > kMaxAtlasSide || decoded[i].height() > kMaxAtlasSide)
            throw PackError(images[i].source + ": larger than " + std::to_string(kMaxAtlasSide) + " pixels");
    }

    // Tallest first; equal heights keep the listed order.
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return decoded[a].height() > decoded[b].height(); });
    int64_t area = 0;
    int widest = 0;
    for (const auto& t : decoded) {
        area += int64_t(t.width() + 2 * padding) * (t.height() + 2 * padding);
        widest = std::max(widest, t.width() + 2 * padding);
    }
    // The square root of the padded area aims at a square, and widest ensures that any image fits
    // an empty shelf. Two 100x50 images with padding 2 take 104x54 each: area 11232, root rounded
    // up to 106, width 128.
    const int width = PowerOfTwoAtLeast(
        std::max<int64_t>(widest, static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(area))))));
    if (width > kMaxAtlasSide)
        throw PackError("the images do not fit a " + std::to_string(kMaxAtlasSide) + " pixel wide texture");

    struct Place {
        int x = 0, y = 0;
    };
    std::vector<Place> places(images.size());
    int x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        const int w = decoded[i].width() + 2 * padding, h = decoded[i].height() + 2 * padding;
        // In that example 104 + 104 exceeds 128, so the second image starts a new shelf at y = 54
        // and its rectangle at (2, 56).
        if (x + w > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        places[i] = {x + padding, y + padding};
        x += w;
        shelf = std::max(shelf, h);
    }
    // The open shelf is not yet in y, so it is added here. Height is not rounded to a power of
    // two: the example gives 108.
    const int height = y + shelf;
    if (height > kMaxAtlasSide)
        throw PackError("the images do not fit a " + std::to_string(kMaxAtlasSide) + " pixel high texture");

    // Texture rows go from the bottom up, as the sprites' rectangles do.
    std::vector<kestrel::Color32> pixels(size_t(width) * size_t(height), kestrel::Color32{0, 0, 0, 0});
    for (size_t i = 0; i < images.size(); ++i) {
        const auto& src = decoded[i].pixels();
        for (int row = 0; row < decoded[i].height(); ++row)
            std::copy_n(src.begin() + ptrdiff_t(row) * decoded[i].width(), decoded[i].width(),
                        pixels.begin() + ptrdiff_t(places[i].y + row) * width + places[i].x);
    }
    PackedAtlas out;
    out.width = width;
    out.height = height;
    out.png = kestrel::ScreenCapture::EncodePng(pixels, width, height, true);
    out.json = "{\"texture\": {\"asset\": " + JsonString(textureName) + "}, \"sprites\": [";
    for (size_t i = 0; i < images.size(); ++i) {
        // The rectangle is x, y, width and height of the image itself, without its padding.
        out.json += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(images[i].name) +
                    ", \"rect\": [" + std::to_string(places[i].x) + ", " + std::to_string(places[i].y) +
                    ", " + std::to_string(decoded[i].width()) + ", " + std::to_string(decoded[i].height()) +
                    "]}";
    }
    out.json += "]}";
    return out;
}

}  // namespace pack
