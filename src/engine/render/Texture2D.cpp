#include "engine/render/Texture2D.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kestrel {

namespace {

// Zero is accepted and gives an empty texture, which GetPixel32 handles separately.
void CheckSize(int width, int height) {
    if (width < 0 || height < 0 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize)
        throw std::invalid_argument("Texture2D: invalid size " + std::to_string(width) + "x" +
                                    std::to_string(height));
}

bool IsPng(const uint8_t* b, size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return n >= 8 && std::memcmp(b, kSignature, 8) == 0;
}

bool IsJpeg(const uint8_t* b, size_t n) {
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

/// stb_image (2.27, the system's) fills a JPEG Huffman table from the code counts of a DHT segment
/// without checking that they fit the table's 256 codes: a damaged or hostile image writes past the
/// decoder's arrays. Every place where the decoder could read a DHT segment (each 0xFF 0xC4, also
/// inside the entropy-coded data it skips by guesswork) is read here first, as the decoder reads it,
/// and an image with a table of more than 256 codes is refused.
bool JpegHuffmanTablesFit(const uint8_t* b, size_t n) {
    auto at = [&](size_t i) -> unsigned { return i < n ? b[i] : 0; };  // the decoder reads 0 past the end
    for (size_t i = 0; i + 1 < n; ++i) {
        if (b[i] != 0xFF || b[i + 1] != 0xC4) continue;
        size_t p = i + 2;
        long left = static_cast<long>((at(p) << 8) | at(p + 1)) - 2;
        p += 2;
        while (left > 0 && p < n) {
            unsigned q = at(p);
            if ((q >> 4) > 1 || (q & 15) > 3) break;  // the decoder stops here with an error
            unsigned codes = 0;
            for (size_t k = 1; k <= 16; ++k)
                codes += at(p + k);
            if (codes > 256) return false;
            p += 17 + codes;
            left -= 17 + static_cast<long>(codes);
        }
    }
    return true;
}

/// The same decoder reads its Huffman tables from uninitialised memory when a scan names a table
/// that no DHT segment defined, and then indexes its arrays with garbage. The segments are walked
/// here in the decoder's order (header segments by their lengths, scan data up to the next marker)
/// and an image whose scan uses a table not defined before it is refused.
bool JpegScansUseDefinedTables(const uint8_t* b, size_t n) {
    auto at = [&](size_t i) -> unsigned { return i < n ? b[i] : 0; };
    auto length = [&](size_t i) -> size_t { return (size_t(at(i)) << 8) | at(i + 1); };
    bool dc[4] = {}, ac[4] = {};
    bool frame = false, progressive = false;
    size_t i = 2;  // after SOI
    while (i < n) {
        // The next marker: 0xFF (fill bytes skipped) and its code. Before the frame header the
        // decoder steps over stray bytes; after it a stray byte ends decoding.
        if (b[i] != 0xFF) {
            if (frame) return true;
            ++i;
            continue;
        }
        while (i < n && b[i] == 0xFF)
            ++i;
        if (i >= n) return true;
        unsigned m = b[i++];
        if (m == 0xD9) return true;  // end of image
        if (m == 0xC4) {             // tables, read as the decoder reads them
            long left = static_cast<long>(length(i)) - 2;
            size_t p = i + 2;
            while (left > 0 && p < n) {
                unsigned q = at(p);
                if ((q >> 4) > 1 || (q & 15) > 3) return true;  // the decoder stops with an error
                unsigned codes = 0;
                for (size_t k = 1; k <= 16; ++k)
                    codes += at(p + k);
                ((q >> 4) ? ac : dc)[q & 15] = true;
                p += 17 + codes;
                left -= 17 + static_cast<long>(codes);
            }
            i = p;
            continue;
        }
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            if (frame) return true;  // a second frame header is an error in the decoder
            frame = true;
            progressive = m == 0xC2;
        } else if (m == 0xDA) {
            if (!frame) return true;
            unsigned components = at(i + 2);
            size_t tail = i + 3 + 2 * size_t(components);
            unsigned start = at(tail), end = at(tail + 1), high = at(tail + 2) >> 4;
            for (unsigned c = 0; c < components; ++c) {
                unsigned q = at(i + 4 + 2 * c), d = q >> 4, a = q & 15;
                if (d > 3 || a > 3) return true;  // refused by the decoder
                bool needDc = progressive ? start == 0 && high == 0 : true;
                bool needAc = progressive ? start > 0 : true;
                if ((needDc && !dc[d]) || (needAc && !ac[a])) return false;
            }
            (void)end;
            // The scan's data runs to the next marker other than a restart marker.
            size_t p = i + length(i);
            while (p + 1 < n) {
                if (b[p] == 0xFF) {
                    size_t q = p + 1;
                    while (q < n && b[q] == 0xFF)
                        ++q;
                    if (q >= n) return true;
                    if (b[q] != 0x00 && !(b[q] >= 0xD0 && b[q] <= 0xD7)) break;
                    p = q + 1;
                    continue;
                }
                ++p;
            }
            i = p;
            continue;
        }
        i += length(i);  // any other segment: skipped by its length (or refused by the decoder)
    }
    return true;
}

/// The PNG decoder grows its buffer to a data chunk's declared length before it finds the data
/// missing: a few bytes declaring a 2 GiB chunk cost a 2 GiB allocation. Chunks that declare more
/// bytes than the image holds are refused first (the decoder would fail on them anyway).
bool PngChunksFit(const uint8_t* b, size_t n) {
    size_t i = 8;  // after the signature
    while (i + 8 <= n) {
        uint64_t length =
            (uint64_t(b[i]) << 24) | (uint64_t(b[i + 1]) << 16) | (uint64_t(b[i + 2]) << 8) | b[i + 3];
        if (length > n - i - 8) return false;
        if (std::memcmp(b + i + 4, "IEND", 4) == 0) return true;
        i += 12 + length;  // length, type, data, CRC
    }
    return true;
}

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

Texture2D::Texture2D() = default;

Texture2D::Texture2D(int width, int height) {
    Reinitialize(width, height);
}

Texture2D::Texture2D(int width, int height, bool mipChain) : mipChain_(mipChain) {
    Reinitialize(width, height);
}

int Texture2D::mipmapCount() const {
    int levels = 1;
    if (mipChain_)
        for (int size = std::max(width_, height_); size > 1; size /= 2)
            ++levels;
    return levels;
}

void Texture2D::Apply(bool updateMipmaps) {
    updateMipmaps_ = updateMipmaps;
    Touch();
}

void Texture2D::Reinitialize(int width, int height) {
    CheckSize(width, height);
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Color32{0, 0, 0, 0});
    updateMipmaps_ = true;
    Touch();
}

bool Texture2D::LoadImage(const uint8_t* bytes, size_t size, std::string* error) {
    if (!bytes || size == 0) return Fail(error, "no image data");
    if (!IsPng(bytes, size) && !IsJpeg(bytes, size)) return Fail(error, "not a PNG or JPEG image");
    if (size > static_cast<size_t>(INT32_MAX)) return Fail(error, "image data too large");
    int len = static_cast<int>(size);
    if (IsPng(bytes, size) && !PngChunksFit(bytes, size))
        return Fail(error, "cannot read image: a PNG chunk is longer than the image data");
    if (IsJpeg(bytes, size) && !JpegHuffmanTablesFit(bytes, size))
        return Fail(error, "cannot read image header: a JPEG Huffman table has more than 256 codes");
    if (IsJpeg(bytes, size) && !JpegScansUseDefinedTables(bytes, size))
        return Fail(error, "cannot decode image: a JPEG scan uses a Huffman table that is not defined");
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, len, &w, &h, &channels))
        return Fail(error, std::string("cannot read image header: ") + stbi_failure_reason());
    if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize)
        return Fail(error, "image size " + std::to_string(w) + "x" + std::to_string(h) + " out of range");
    stbi_uc* decoded = stbi_load_from_memory(bytes, len, &w, &h, &channels, 4);
    if (!decoded) return Fail(error, std::string("cannot decode image: ") + stbi_failure_reason());
    std::vector<Color32> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    // The image's first row is its top; ours is the bottom.
    for (int row = 0; row < h; ++row) {
        const stbi_uc* src = decoded + static_cast<size_t>(row) * static_cast<size_t>(w) * 4;
        Color32* dst = out.data() + static_cast<size_t>(h - 1 - row) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x)
            dst[x] = {src[4 * x], src[4 * x + 1], src[4 * x + 2], src[4 * x + 3]};
    }
    stbi_image_free(decoded);
    width_ = w;
    height_ = h;
    pixels_ = std::move(out);
    updateMipmaps_ = true;
    Touch();
    return true;
}

// Maps a coordinate into 0 to size - 1. The size must be positive, since the repeat and mirror
// cases divide by it.
int Texture2D::Wrap(int v, int size) const {
    switch (wrapMode) {
        case TextureWrapMode::Clamp:
            return std::clamp(v, 0, size - 1);
        case TextureWrapMode::Mirror: {
            int period = 2 * size;
            // The remainder of a negative number is negative in C++, hence the added period. With
            // size 4 the period is 8: -1 becomes 7 and mirrors to 0, and 5 mirrors to 2.
            int m = ((v % period) + period) % period;
            return m < size ? m : period - 1 - m;
        }
        case TextureWrapMode::MirrorOnce:
            // Reflects once about the left or bottom edge, then clamps: with size 4, -3 gives 2
            // and -6 gives 3.
            return std::clamp(v < 0 ? -v - 1 : v, 0, size - 1);
        case TextureWrapMode::Repeat:
        default:
            // With size 4, -1 leaves remainder -1 and ends up as 3, the last pixel.
            return ((v % size) + size) % size;
    }
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    if (width_ == 0 || height_ == 0) return {0, 0, 0, 0};
    x = Wrap(x, width_);
    y = Wrap(y, height_);
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

Color Texture2D::GetPixel(int x, int y) const {
    Color32 c = GetPixel32(x, y);
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

void Texture2D::SetPixel32(int x, int y, Color32 color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color;
    updateMipmaps_ = true;
    Touch();
}

void Texture2D::SetPixel(int x, int y, Color color) {
    SetPixel32(x, y, {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)});
}

void Texture2D::SetPixels32(const std::vector<Color32>& pixels) {
    if (pixels.size() != pixels_.size())
        throw std::invalid_argument("Texture2D::SetPixels32: expected " + std::to_string(pixels_.size()) +
                                    " pixels, got " + std::to_string(pixels.size()));
    pixels_ = pixels;
    updateMipmaps_ = true;
    Touch();
}

}  // namespace kestrel
