// Images arrive in downloaded bundles and as web answers: any bytes must decode to a texture of the
// size the image declares or fail with a message, never crash.

#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/render/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Images the engine would accept up to its size limit cost gigabytes; the decoder's handling of
    // the bytes is what is tried here, on images of at most 4 Mpixel.
    int w = 0, h = 0, channels = 0;
    if (size <= 1 << 20 && stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) &&
        int64_t(w) * h > (int64_t(1) << 22))
        return 0;
    kestrel::Texture2D texture;
    std::string error;
    if (!texture.LoadImage(data, size, &error)) {
        if (error.empty() || texture.width() != 0 || texture.height() != 0) std::abort();
        return 0;
    }
    if (texture.width() <= 0 || texture.height() <= 0 || texture.width() != w || texture.height() != h ||
        texture.pixels().size() != size_t(w) * size_t(h))
        std::abort();
    return 0;
}
