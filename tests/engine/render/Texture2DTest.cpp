/*
 * Checks how Texture2D decodes encoded images, reads and writes pixels, and rejects bad input.
 * Encode turns raw RGB bytes into a PNG or JPEG in memory, and the loading tests pass those bytes,
 * whole or deliberately damaged, to LoadImage. The refusal tests start from a 3 x 1 texture, a
 * size none of the encoded images has, so a load that replaced the texture before failing would
 * show in its dimensions. The last two tests use no encoded data and check wrapping, rounding and
 * clamping on pixels set directly.
 */
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Texture2D.h"

using namespace kestrel;

namespace {

// Takes tightly packed rows, top row first, three bytes per pixel, so rgb must hold width * height
// * 3 bytes.
std::vector<uint8_t> Encode(bool jpeg, int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    // The writer may deliver its output in several pieces, so each call appends. The lambda
    // captures nothing because it must convert to a plain C callback; the output vector travels
    // through context instead.
    auto sink = [](void* context, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(context);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, width, height, 3, rgb.data(), 100);
    else
        stbi_write_png_to_func(sink, &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

TEST(Texture2DTest, LoadsPngAndJpegBottomRowFirst) {
    // 1 x 2: top white, bottom black.
    std::vector<uint8_t> rgb = {255, 255, 255, 0, 0, 0};
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "png");
        auto tex = std::make_shared<Texture2D>();
        std::string error;
        ASSERT_TRUE(tex->LoadImage(Encode(jpeg, 1, 2, rgb), &error)) << error;
        EXPECT_EQ(tex->width(), 1);
        EXPECT_EQ(tex->height(), 2);
        // JPEG is lossy even at quality 100, so black and white are checked with a margin rather
        // than exactly.
        EXPECT_LT(tex->GetPixel32(0, 0).r, 16);   // bottom: black
        EXPECT_GT(tex->GetPixel32(0, 1).r, 239);  // top: white
        EXPECT_EQ(tex->GetPixel32(0, 1).a, 255);
    }
}

TEST(Texture2DTest, BadImageDataLeavesTheTextureUnchanged) {
    std::vector<uint8_t> png = Encode(false, 4, 4, std::vector<uint8_t>(48, 200));
    std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    std::vector<uint8_t> bmpLike = {'B', 'M', 0, 0, 0, 0};
    std::vector<uint8_t> empty;
    for (auto* bytes : {&truncated, &bmpLike, &empty}) {
        // Pixel 2 gets a distinctive value, so clearing or overwriting the pixels shows even if
        // the size stays the same.
        Texture2D tex(3, 1);
        tex.SetPixel32(2, 0, {1, 2, 3, 4});
        std::string error;
        EXPECT_FALSE(tex.LoadImage(*bytes, &error));
        EXPECT_NE(error, "");
        EXPECT_EQ(tex.width(), 3);
        EXPECT_EQ(tex.height(), 1);
        EXPECT_EQ(tex.GetPixel32(2, 0), (Color32{1, 2, 3, 4}));
    }
}

// The system's JPEG decoder writes past its Huffman table for a DHT segment with more than 256 codes,
// and reads tables from uninitialised memory for a scan that names an undefined one (a hostile image
// corrupts or leaks memory): such images are refused before they reach the decoder.
TEST(Texture2DTest, JpegsWithHuffmanTablesTheDecoderMishandlesAreRefused) {
    const std::vector<uint8_t> good = Encode(true, 8, 8, std::vector<uint8_t>(192, 90));
    std::string error;
    // The undamaged image must load first, so that each refusal below is due to the damage alone.
    ASSERT_TRUE(Texture2D().LoadImage(good, &error)) << error;
    auto find = [&](uint8_t marker) {
        // The search starts after the two-byte start-of-image marker, which leaves 0 free to mean
        // not found.
        for (size_t i = 2; i + 1 < good.size(); ++i)
            if (good[i] == 0xFF && good[i + 1] == marker) return i;
        return size_t(0);
    };
    const size_t dht = find(0xC4), sos = find(0xDA);
    ASSERT_TRUE(dht && sos);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Both edits overwrite bytes in place, so segment lengths and the two offsets stay valid.
    // After the scan marker come two length bytes and a component count, then id and table
    // selector pairs: sos + 8 is the second component's selector, and 0x22 picks table 2 for both
    // DC and AC.
    const Case cases[] = {
        {"272 codes in one table",
         [&](auto& j) {
             // Marker, length and table id take 5 bytes, then come 16 counts, one per code length.
             // Setting each to 0x11 gives 16 * 17 = 272 codes.
             for (size_t k = 0; k < 16; ++k)
                 j[dht + 5 + k] = 0x11;
         },
         "Huffman table has more than 256 codes"},
        {"a scan naming tables 2, never defined", [&](auto& j) { j[sos + 6 + 2] = 0x22; },
         "scan uses a Huffman table that is not defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> jpeg = good;
        c.damage(jpeg);
        Texture2D tex(3, 1);
        EXPECT_FALSE(tex.LoadImage(jpeg, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(tex.width(), 3);
    }
}

// A PNG of a few bytes that declares a 2 GiB data chunk made the decoder allocate 2 GiB before it
// found the data missing.
TEST(Texture2DTest, APngChunkLongerThanTheImageIsRefusedBeforeDecoding) {
    std::vector<uint8_t> png = Encode(false, 2, 2, std::vector<uint8_t>(12, 7));
    size_t idat = 0;
    // Starts past the 8-byte PNG signature. A chunk's length field sits just before its type,
    // hence i - 4.
    for (size_t i = 8; i + 4 <= png.size() && !idat; ++i)
        if (std::memcmp(png.data() + i, "IDAT", 4) == 0) idat = i - 4;
    ASSERT_NE(idat, 0u);
    // The length is big-endian, so this changes its top byte.
    png[idat] = 0x7f;  // about 2 GiB
    Texture2D tex(3, 1);
    std::string error;
    EXPECT_FALSE(tex.LoadImage(png, &error));
    EXPECT_NE(error.find("PNG chunk is longer than the image data"), std::string::npos) << error;
}

TEST(Texture2DTest, OutOfRangeReadsFollowTheWrapMode) {
    Texture2D tex(3, 1);
    for (int x = 0; x < 3; ++x)
        tex.SetPixel32(x, 0, {static_cast<uint8_t>(10 * (x + 1)), 0, 0, 255});
    struct Case {
        TextureWrapMode mode;
        int x;
        uint8_t expectedRed;
    };
    // The row reads 10, 20, 30. Mirror reflects with the edge pixel repeated: x = 3 reads pixel 2,
    // x = 5 pixel 0 and x = -1 pixel 0. MirrorOnce takes -2 to pixel 1, and 9 stops at the last
    // pixel.
    std::vector<Case> cases = {
        {TextureWrapMode::Repeat, 3, 10},     {TextureWrapMode::Repeat, -1, 30},
        {TextureWrapMode::Clamp, 7, 30},      {TextureWrapMode::Clamp, -5, 10},
        {TextureWrapMode::Mirror, 3, 30},     {TextureWrapMode::Mirror, 5, 10},
        {TextureWrapMode::Mirror, -1, 10},    {TextureWrapMode::MirrorOnce, -2, 20},
        {TextureWrapMode::MirrorOnce, 9, 30},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " x=" + std::to_string(c.x));
        tex.wrapMode = c.mode;
        EXPECT_EQ(tex.GetPixel32(c.x, 0).r, c.expectedRed);
    }
    // The mode is still MirrorOnce, under which x = 5 would read pixel 2, so that is the pixel a
    // wrapped write would have changed.
    tex.SetPixel32(5, 0, {99, 99, 99, 99});  // ignored
    EXPECT_EQ(tex.GetPixel32(2, 0).r, 30);
}

TEST(Texture2DTest, ColorAccessRoundsAndClamps) {
    Texture2D tex(1, 1);
    // 0.5 * 255 = 127.5 rounds up to 128, while 1.5 and -1 clamp to 255 and 0.
    tex.SetPixel(0, 0, Color(0.5f, 1.5f, -1.0f, 1.0f));
    EXPECT_EQ(tex.GetPixel32(0, 0), (Color32{128, 255, 0, 255}));
    EXPECT_FLOAT_EQ(tex.GetPixel(0, 0).g, 1.0f);
    EXPECT_THROW(Texture2D(-1, 4), std::invalid_argument);
    EXPECT_THROW(Texture2D(Texture2D::kMaxSize + 1, 1), std::invalid_argument);
    EXPECT_THROW(tex.SetPixels32(std::vector<Color32>(2)), std::invalid_argument);
}

}  // namespace
