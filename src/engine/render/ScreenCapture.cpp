/*
 * Turns pixels into a PNG file in separate steps: the screen is read from the current device and
 * encoded in memory, and only after that succeeds is the disk touched. EncodePng keeps no state
 * and works on any pixel array, while CaptureScreenshot wraps the reading and writing around it.
 */
#include "engine/render/ScreenCapture.h"

#include <stb/stb_image_write.h>

#include <fstream>
#include <stdexcept>

#include "engine/render/Graphics.h"

namespace kestrel {

std::vector<uint8_t> ScreenCapture::EncodePng(const std::vector<Color32>& pixels, int width, int height,
                                              bool keepAlpha) {
    // Sizes of zero or less are refused before the casts, which would turn a negative number into
    // a huge count.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("ScreenCapture: pixel count does not match the size");
    const int channels = keepAlpha ? 4 : 3;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * size_t(channels));
    for (int y = 0; y < height; ++y) {
        // Turns the image over: with height 3, output row 0 is copied from input row 2 and output
        // row 2 from input row 0.
        const Color32* row = &pixels[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width)];
        uint8_t* out = &rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * size_t(channels)];
        for (int x = 0; x < width; ++x) {
            out[x * channels] = row[x].r;
            out[x * channels + 1] = row[x].g;
            out[x * channels + 2] = row[x].b;
            if (keepAlpha) out[x * channels + 3] = row[x].a;
        }
    }
    std::vector<uint8_t> png;
    // Appends, so the result is right however many pieces the encoder hands over.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        auto* b = static_cast<uint8_t*>(data);
        v->insert(v->end(), b, b + size);
    };
    if (!stbi_write_png_to_func(sink, &png, width, height, channels, rgb.data(), width * channels))
        throw std::runtime_error("ScreenCapture: PNG encoding failed");
    return png;
}

void ScreenCapture::CaptureScreenshot(const std::string& path) {
    GpuDevice& d = Graphics::device();
    int w = d.screenWidth(), h = d.screenHeight();
    auto png = EncodePng(d.ReadPixels(0, {0, 0, w, h}), w, h);
    // The bytes go to a side file first, so a failed write leaves whatever was at `path` as it
    // was. The inner block closes the stream before the rename.
    std::string tmp = path + ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("cannot write screenshot " + path);
        f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!f) throw std::runtime_error("cannot write screenshot " + path);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot write screenshot " + path);
    }
}

}  // namespace kestrel
