// Images arrive in downloaded bundles and as web answers: any bytes must decode to a texture within
// the engine's size limit or fail with a message and leave the texture as it was, never crash.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/render/Texture2D.h"

namespace {

/// A big-endian size field, capped at 2^20 so that products cannot overflow.
int64_t Be(const uint8_t* p, int bytes) {
    int64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return std::min<int64_t>(v, int64_t(1) << 20);
}

int64_t DeclaredPixels(const uint8_t* data, size_t size) {
    int64_t most = 0;
    if (size >= 24 && data[0] == 0x89 && data[1] == 'P') most = Be(data + 16, 4) * Be(data + 20, 4);
    for (size_t i = 0; i + 9 <= size; ++i) {
        uint8_t m = data[i + 1];
        if (data[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            most = std::max(most, Be(data + i + 5, 2) * Be(data + i + 7, 2));
    }
    return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Images the engine accepts up to its size limit cost gigabytes; the decoder's handling of the
    // bytes is what is tried here, on images that declare at most 4 Mpixel (read from the PNG header
    // and from every JPEG frame header, without the decoder).
    if (DeclaredPixels(data, size) > (int64_t(1) << 22)) return 0;
    kestrel::Texture2D texture;
    std::string error;
    if (!texture.LoadImage(data, size, &error)) {
        if (error.empty() || texture.width() != 0 || texture.height() != 0) std::abort();
        return 0;
    }
    if (texture.width() <= 0 || texture.height() <= 0 || texture.width() > kestrel::Texture2D::kMaxSize ||
        texture.height() > kestrel::Texture2D::kMaxSize ||
        texture.pixels().size() != size_t(texture.width()) * size_t(texture.height()))
        std::abort();
    return 0;
}
