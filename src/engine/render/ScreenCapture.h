#pragma once
// Writes what the device shows as a PNG file. Thread: main, after a frame was rendered.

#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

struct ScreenCapture {
    /// Reads the current device's screen and writes it to `path` as an opaque RGB PNG (top row
    /// first, as image files are). Throws std::runtime_error naming the path when the file cannot
    /// be written, GpuError when the device has no pixels (NullDevice).
    static void CaptureScreenshot(const std::string& path);
    /// Encodes bottom-row-first RGBA pixels as PNG bytes: RGB (alpha dropped) unless `keepAlpha`.
    static std::vector<uint8_t> EncodePng(const std::vector<Color32>& pixels, int width, int height,
                                          bool keepAlpha = false);
};

}  // namespace kestrel
