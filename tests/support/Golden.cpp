/*
 * Compares a rendered frame with a stored PNG, allowing a share of pixels to differ beyond a
 * per-channel tolerance. The frame is first flipped to the row order of image files, so that
 * stored and actual bytes line up. When too many pixels differ, the frame and a diff image are
 * written to an output directory named in the message. An environment variable switches from
 * comparing to rewriting the stored image.
 */
#include "support/Golden.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Image files store the top row first; device reads give the bottom row first.
std::vector<uint8_t> TopRowFirst(int width, int height, const std::vector<kestrel::Color32>& pixels) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // In a 4x3 frame, output pixel (1, 0) comes from index (3 - 1 - 0) * 4 + 1 = 9, in the
            // last row read.
            const kestrel::Color32& c = pixels[static_cast<size_t>((height - 1 - y) * width + x)];
            uint8_t* out =
                &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        }
    return rgba;
}

bool WritePng(const fs::path& file, int width, int height, const std::vector<uint8_t>& rgba) {
    fs::create_directories(file.parent_path());
    return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

fs::path OutputDir() {
    // An empty variable counts as unset.
    if (const char* dir = std::getenv("ARDENVALE_GOLDEN_OUT"); dir && *dir) return dir;
    return fs::temp_directory_path() / "ardenvale-goldens";
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& name, int width, int height,
                                         const std::vector<kestrel::Color32>& pixels,
                                         GoldenTolerance tolerance) {
    // TopRowFirst indexes pixels by width and height, so the count must match first; refusing zero
    // sizes also keeps the later division valid.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return ::testing::AssertionFailure()
               << name << ": " << pixels.size() << " pixels for a " << width << "x" << height << " frame";
    const fs::path golden = SourceDir() / "tests" / "goldens" / (name + ".png");
    const std::vector<uint8_t> actual = TopRowFirst(width, height, pixels);
    // Only the exact value "1" rewrites; this path passes without comparing anything.
    if (const char* update = std::getenv("ARDENVALE_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        if (!WritePng(golden, width, height, actual))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess() << "wrote " << golden;
    }

    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so the buffer is w * h * 4 bytes;
    // `channels` reports the file's own count.
    stbi_uc* stored = stbi_load(golden.c_str(), &w, &h, &channels, 4);
    if (!stored)
        return ::testing::AssertionFailure()
               << "no golden image " << golden << " (run with ARDENVALE_UPDATE_GOLDENS=1 to make it)";
    std::vector<uint8_t> expected(stored, stored + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(stored);
    // The loop below indexes both buffers by the size of the expected one, so the dimensions must
    // agree.
    if (w != width || h != height)
        return ::testing::AssertionFailure()
               << golden << " is " << w << "x" << h << ", the frame " << width << "x" << height;

    size_t differing = 0;
    int worst = 0;
    std::vector<uint8_t> diff(expected.size());
    for (size_t i = 0; i < expected.size(); i += 4) {
        // The largest difference of the four channels, so a pixel counts once however many
        // channels are off.
        int d = 0;
        for (size_t c = 0; c < 4; ++c)
            d = std::max(d, std::abs(int{expected[i + c]} - int{actual[i + c]}));
        worst = std::max(worst, d);
        const bool off = d > tolerance.channel;
        differing += off ? 1 : 0;
        // Pixels over the tolerance turn red; the rest show the expected image at a quarter of its
        // brightness, 200 becoming 50.
        diff[i] = off ? 255 : static_cast<uint8_t>(expected[i] / 4);
        diff[i + 1] = off ? 0 : static_cast<uint8_t>(expected[i + 1] / 4);
        diff[i + 2] = off ? 0 : static_cast<uint8_t>(expected[i + 2] / 4);
        diff[i + 3] = 255;
    }
    // A fraction, not a percentage: 5 pixels of 10000 give 0.0005. A share equal to the allowed
    // one passes.
    const double share = static_cast<double>(differing) / (static_cast<double>(width) * height);
    if (share <= tolerance.differingShare)
        return ::testing::AssertionSuccess()
               << differing << " pixels differ by more than " << tolerance.channel;

    const fs::path out = OutputDir();
    WritePng(out / (name + ".actual.png"), width, height, actual);
    WritePng(out / (name + ".diff.png"), width, height, diff);
    std::ostringstream why;
    why << name << ": " << differing << " of " << width * height << " pixels (" << share * 100
        << "%) differ by more than " << tolerance.channel << " (allowed " << tolerance.differingShare * 100
        << "%; largest difference " << worst << "); see " << (out / (name + ".diff.png")).string();
    return ::testing::AssertionFailure() << why.str();
}

}  // namespace testing_support
