// Fonts: coverage of the launch texts, fallbacks, styles and the glyph atlas.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/core/Utf8.h"
#include "engine/ui/Font.h"
#include "engine/ui/text/FontFace.h"

using namespace kestrel;

namespace {

// The tests read these files from the system, so the fonts have to be installed at exactly these
// paths.
const char* kNotoRegular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* kNotoBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A glyph's size and alpha values without its place in the atlas, so the same glyph can be
// compared between atlases that are laid out differently.
struct GlyphPixels {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
    bool operator==(const GlyphPixels&) const = default;
};

/// The atlas pixels under a character's uv rectangle.
GlyphPixels ReadGlyph(const Font& font, char32_t c, int size, FontStyle style = FontStyle::Normal) {
    // The glyph has to be requested beforehand at the same size and style; the lookup doesn't draw
    // it, and the expectation fails if it is absent.
    CharacterInfo info;
    EXPECT_TRUE(font.GetCharacterInfo(c, info, size, style));
    const Texture2D& tex = *font.texture();
    GlyphPixels out;
    out.width = info.glyphWidth();
    out.height = info.glyphHeight();
    // The uvs are fractions of the texture's size. Rounding matters: a product such as 36.9999 has
    // to give texel 37, where a plain cast would cut it to 36.
    int x0 = static_cast<int>(std::lround(info.uv.x * tex.width()));
    int y0 = static_cast<int>(std::lround(info.uv.y * tex.height()));
    // The uv rectangle must cover exactly as many texels as the glyph has pixels, or the glyph
    // would be drawn scaled.
    EXPECT_EQ(std::lround(info.uv.width * tex.width()), out.width);
    EXPECT_EQ(std::lround(info.uv.height * tex.height()), out.height);
    // Rows are stored from the bottom up, as the texture holds them, so the first row in `alpha`
    // is the glyph's lowest.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.alpha.push_back(tex.GetPixel32(x0 + x, y0 + y).a);
    return out;
}

// A font with the regular face only and no bold one. A small `maxAtlas` lets a test reach the
// atlas's limit with few glyphs.
std::shared_ptr<Font> NotoFont(int maxAtlas = Font::kMaxAtlasSize) {
    return std::make_shared<Font>("noto", text::FontFace::Open(kNotoRegular, 2), nullptr, maxAtlas);
}

}  // namespace

TEST(FontCoverage, LaunchTextsOfAllFourLanguagesHaveGlyphsInThePackagedFont) {
    // Has to run before GetDefault, which is to return the packaged font that this loads.
    text_test::LoadContentFonts();
    auto font = FontLibrary::GetDefault();
    const std::vector<std::string> texts = {
        // simplified Chinese
        "连接服务器配置...",
        "服务器配置连接失败,请检查您的网络情况！",
        "您有<color=#00781f>1.5MB</color>资源包需要更新，是否确定下载？",
        "您的设备磁盘空间不足,请清理后继续游戏！",
        "下载速度：$1 KB/s",
        "本地版本：",
        "是否允许应用使用录音权限?",
        // traditional Chinese
        "連接伺服器配置...",
        "伺服器配置連接失敗,請檢查您的網路情況！",
        "獲取伺服器版本檔失敗,請檢查您的網路情況！",
        "您的設備磁片空間不足,請清理後繼續遊戲！",
        "正在構建Ardenvale...",
        "是否允許應用使用錄音權限?",
        // Korean
        "서버 연결...",
        "서버 연결에 실패하였습니다. 네트워크 상태를 확인하십시오!",
        "<color=#00781f>$1</color>용량의 리소스가 다운로드 필요합니다.업데이트 진행하시겠습니까?",
        "업데이트알림",
        "취소",
        "장치 디스크 공간이 부족합니다. 청소 후 계속 게임!",
        // Vietnamese
        "Kết nối thiết lập máy chủ...",
        "Kết nối thiết lập máy chủ thất bại, hãy kiểm tra lại đường truyền!",
        "Có <color=#00781f>$1</color> gói tài nguyên cần cập nhật, đồng ý tải?",
        "Cập nhật tài nguyên thất bại, muốn thử lại?！",
        "Thiết bị không đủ ổ cứng, hãy xử lý rồi tiếp tục chơi game!",
        "Nhắc nhở cập nhật",
        "Hủy",
        "Cho phép ứng dụng có quyền ghi âm?",
        "Tốc độ tải: $1 KB/s",
    };
    for (const auto& t : texts) {
        // Gathers what a text lacks before comparing, so one failure lists all its missing
        // characters. Markup such as the colour tags is checked like any other text; only spaces
        // are left out.
        std::string missing;
        for (char32_t c : kestrel::DecodeUtf8(t))
            if (c != U' ' && !font->HasCharacter(c))
                missing += " U+" + std::to_string(static_cast<uint32_t>(c));
        EXPECT_EQ(missing, "") << t;
    }
    // And they render into the atlas with pixels, at the launch screen's sizes.
    for (const auto& t : texts) {
        std::u32string cps = kestrel::DecodeUtf8(t);
        font->RequestCharactersInTexture(cps, 28);
        CharacterInfo info;
        // Looks at the second character, which exists in each text, as the shortest has two.
        ASSERT_TRUE(font->GetCharacterInfo(cps[1], info, 28));
        EXPECT_GT(info.advance, 0) << t;
    }
}

// Follows one character that DejaVu lacks through a chain of two fonts. Its metrics and pixels
// must equal those from the fallback itself, while the glyph lands in the atlas of the font that
// was asked.
TEST(FontFallback, MissingCharactersComeFromTheFallbackIntoTheFontsOwnAtlas) {
    auto plain = Font::FromFile(kDejaVu);
    EXPECT_TRUE(plain->HasCharacter(U'A'));
    EXPECT_FALSE(plain->HasCharacter(U'连'));

    auto noto = NotoFont();
    auto chained = Font::FromFile(kDejaVu);
    chained->AddFallback(noto);
    EXPECT_THROW(chained->AddFallback(chained), std::invalid_argument);  // fonts own their fallbacks:
    EXPECT_THROW(noto->AddFallback(chained), std::invalid_argument);     // no cycles
    EXPECT_TRUE(chained->HasCharacter(U'连'));
    // Neither font in the chain has this one, so having a fallback doesn't make HasCharacter true
    // for everything.
    EXPECT_FALSE(chained->HasCharacter(U'\U0010FFFD'));

    chained->RequestCharactersInTexture(U"A连", 32);
    noto->RequestCharactersInTexture(U"连", 32);
    CharacterInfo fromFallback, fromNoto;
    ASSERT_TRUE(chained->GetCharacterInfo(U'连', fromFallback, 32));
    ASSERT_TRUE(noto->GetCharacterInfo(U'连', fromNoto, 32));
    EXPECT_EQ(fromFallback.advance, fromNoto.advance);
    EXPECT_EQ(ReadGlyph(*chained, U'连', 32), ReadGlyph(*noto, U'连', 32));
    // Nothing went into the fallback's atlas on the chained font's behalf.
    EXPECT_FALSE(noto->GetCharacterInfo(U'A', fromNoto, 32));
}

// A request for an unknown character doesn't fail: the lookup succeeds and gives a box with a
// width and an advance, so text layout keeps room for it.
TEST(FontFallback, CharacterNoFaceHasShowsTheMissingGlyphBox) {
    auto font = NotoFont();
    font->RequestCharactersInTexture(U"\U0010FFFD", 24);
    CharacterInfo info;
    ASSERT_TRUE(font->GetCharacterInfo(U'\U0010FFFD', info, 24));
    EXPECT_GT(info.glyphWidth(), 0);
    EXPECT_GT(info.advance, 0);
}

TEST(FontStyleTest, BoldUsesTheBoldFaceWhenThereIsOneAndIsSynthesizedOtherwise) {
    auto withBold = std::make_shared<Font>("noto", text::FontFace::Open(kNotoRegular, 2),
                                           text::FontFace::Open(kNotoBold, 2));
    // Uses the bold file as the regular face, which gives the true bold glyph to compare with.
    // Equal pixels mean that the bold face was drawn as it is, with no artificial thickening on
    // top.
    auto boldFile = std::make_shared<Font>("noto bold", text::FontFace::Open(kNotoBold, 2), nullptr);
    withBold->RequestCharactersInTexture(U"连", 30, FontStyle::Bold);
    boldFile->RequestCharactersInTexture(U"连", 30);
    EXPECT_EQ(ReadGlyph(*withBold, U'连', 30, FontStyle::Bold), ReadGlyph(*boldFile, U'连', 30));

    auto synthetic = Font::FromFile(kDejaVu);
    // Each style is a separate entry in the atlas, so each has to be requested before its lookup.
    synthetic->RequestCharactersInTexture(U"H", 30, FontStyle::Normal);
    synthetic->RequestCharactersInTexture(U"H", 30, FontStyle::Bold);
    synthetic->RequestCharactersInTexture(U"H", 30, FontStyle::Italic);
    CharacterInfo normal, bold, italic;
    ASSERT_TRUE(synthetic->GetCharacterInfo(U'H', normal, 30, FontStyle::Normal));
    ASSERT_TRUE(synthetic->GetCharacterInfo(U'H', bold, 30, FontStyle::Bold));
    ASSERT_TRUE(synthetic->GetCharacterInfo(U'H', italic, 30, FontStyle::Italic));
    EXPECT_GT(bold.glyphWidth(), normal.glyphWidth());
    EXPECT_GT(bold.advance, normal.advance);
    EXPECT_GT(italic.glyphWidth(), normal.glyphWidth());  // slanted
    // Slanting widens the drawn glyph but must not move the next character, while bold also
    // advances further.
    EXPECT_EQ(italic.advance, normal.advance);
}

TEST(GlyphAtlasTest, GlyphsStandUprightInTheTexture) {
    // The texture's rows run bottom-up: a 'T' has its bar in the top row of its uv rectangle.
    auto font = Font::FromFile(kDejaVu);
    font->RequestCharactersInTexture(U"T", 40);
    GlyphPixels t = ReadGlyph(*font, U'T', 40);
    // Makes sure that the second row from either edge exists and that the two lie well apart, one
    // in the bar and one in the stem.
    ASSERT_GT(t.height, 10);
    // Counts the pixels in a row that are more than about half opaque, so faint smoothed edges
    // don't add to the width.
    auto opaqueInRow = [&](int row) {
        int n = 0;
        for (int x = 0; x < t.width; ++x)
            n += t.alpha[static_cast<size_t>(row) * t.width + x] > 128;
        return n;
    };
    // The second row from the top avoids the smoothed edge. For a glyph 24 wide, the bar needs
    // more than 18 opaque pixels here and the stem fewer than 8 in the row checked next.
    EXPECT_GT(opaqueInRow(t.height - 2), t.width * 3 / 4);  // read bottom-up: the last rows are the top
    EXPECT_LT(opaqueInRow(1), t.width / 3);
}

TEST(FontMetricsTest, LineHeightAscentAndDescentScaleWithSize) {
    auto font = NotoFont();
    // Ascent and descent are both positive distances from the baseline, so their sum is the least
    // a line can need.
    FontMetrics m20 = font->GetMetrics(20), m40 = font->GetMetrics(40);
    EXPECT_GT(m20.ascent, 0);
    EXPECT_GT(m20.descent, 0);
    EXPECT_GE(m20.lineHeight, m20.ascent + m20.descent);
    EXPECT_NEAR(m40.lineHeight, 2 * m20.lineHeight, 2.0f);
    // Noto Sans CJK: 1448 units of line height per 1000 em (rounded to whole pixels at each end).
    EXPECT_NEAR(m40.lineHeight, 40 * 1.448f, 2.0f);
}

// Fills an atlas that may grow to 512 x 512 and checks that growing moves no pixel of a glyph,
// though it changes each uv.
TEST(GlyphAtlasTest, GrowingKeepsEveryEarlierGlyphAndItsPixels) {
    const int size = 40;
    auto font = NotoFont(512);
    int rebuilt = 0;
    font->AddTextureRebuiltListener([&] { ++rebuilt; });
    font->RequestCharactersInTexture(U"A", size);
    CharacterInfo before;
    ASSERT_TRUE(font->GetCharacterInfo(U'A', before, size));
    // A copy taken before the atlas grows, to compare with after both growths.
    GlyphPixels a = ReadGlyph(*font, U'A', size);
    ASSERT_EQ(font->texture()->width(), Font::kInitialAtlasSize);

    // Fill until the atlas has grown to its largest size.
    std::u32string requested = U"A";
    char32_t next = 0x4E00;
    uint64_t version = font->textureVersion();
    int growths = 0;
    while (font->texture()->width() < 512 || font->texture()->height() < 512) {
        // One character per request, so that each growth shows up as a version change of its own
        // and can be counted.
        font->RequestCharactersInTexture(std::u32string(1, next), size);
        requested.push_back(next++);
        if (font->textureVersion() != version) ++growths, version = font->textureVersion();
        // Ends the loop if the atlas never reaches its largest size.
        ASSERT_LT(requested.size(), 500u);
    }
    EXPECT_EQ(growths, 2);  // 256x256 -> 512x256 -> 512x512
    EXPECT_EQ(rebuilt, 2);

    CharacterInfo after;
    ASSERT_TRUE(font->GetCharacterInfo(U'A', after, size));
    // The same texel has a smaller fraction in a larger texture: 10 / 256 is about 0.039, 10 / 512
    // about 0.020. Uvs read before a rebuild can't be used after it, which is why the font tells
    // its listeners.
    EXPECT_NE(after.uv, before.uv);              // normalized to the new size...
    EXPECT_EQ(ReadGlyph(*font, U'A', size), a);  // ...and still the same pixels

    // Every glyph matches its rendering in a fresh atlas.
    auto reference = NotoFont();
    // Requests everything at once in a font with the default limit. The glyphs may lie elsewhere
    // there, but only their pixels are compared.
    reference->RequestCharactersInTexture(requested, size);
    for (char32_t c : requested)
        EXPECT_EQ(ReadGlyph(*font, c, size), ReadGlyph(*reference, c, size)) << static_cast<uint32_t>(c);
}

TEST(GlyphAtlasTest, FullAtTheLargestSizeItStartsOverWithTheCurrentRequest) {
    const int size = 60;
    // The largest size equals the initial one, so this atlas can't grow and its first overflow has
    // to clear it.
    auto font = NotoFont(256);
    int rebuilt = 0;
    font->AddTextureRebuiltListener([&] { ++rebuilt; });
    font->RequestCharactersInTexture(U"A", size);
    char32_t next = 0x4E00;
    while (rebuilt == 0) {
        // The A is part of each request, so it belongs to the one that overflows and must survive
        // the clearing.
        font->RequestCharactersInTexture(U"A" + std::u32string(1, next), size);
        ++next;
        ASSERT_LT(next, 0x4E00 + 100u);
    }
    // The atlas was cleared: the last request's characters are in it, drawn right; older ones are not.
    CharacterInfo info;
    EXPECT_TRUE(font->GetCharacterInfo(U'A', info, size));
    // `next` was raised after the last request, so next - 1 is the character that caused the
    // overflow.
    EXPECT_TRUE(font->GetCharacterInfo(next - 1, info, size));
    EXPECT_FALSE(font->GetCharacterInfo(0x4E00, info, size));
    auto reference = NotoFont();
    std::u32string last = U"A" + std::u32string(1, next - 1);
    reference->RequestCharactersInTexture(last, size);
    for (char32_t c : last)
        EXPECT_EQ(ReadGlyph(*font, c, size), ReadGlyph(*reference, c, size));

    // A single request larger than the whole atlas is an error, and the font stays usable.
    std::u32string tooMany;
    // 40 glyphs at size 100 need around 40 * 100 * 100 = 400,000 texels, while the atlas has 256 *
    // 256 = 65,536. Clearing it can't make room for them.
    for (char32_t c = 0x5000; c < 0x5000 + 40; ++c)
        tooMany.push_back(c);
    EXPECT_THROW(font->RequestCharactersInTexture(tooMany, 100), FontError);
    // A normal request right after the failed one shows that the exception left the atlas in
    // working order.
    font->RequestCharactersInTexture(U"B", size);
    EXPECT_TRUE(font->GetCharacterInfo(U'B', info, size));
}
