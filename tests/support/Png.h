#pragma once
// PNG files for tests, encoded from RGBA pixels. The test links the stb_image_write the engine
// carries (it comes with engine_render).

#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

/// The PNG file of `width` x `height` RGBA pixels, top row first as image files store them.
inline std::string PngFromRgba(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string out;
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

}  // namespace testing_support
