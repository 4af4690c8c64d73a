// Text layout: quads per character, colours, wrapping, alignment, preferred size, truncation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TextTestSupport.h"
#include "engine/core/Utf8.h"
#include "engine/ui/Font.h"
#include "engine/ui/text/TextGenerator.h"

using namespace kestrel;
using text_test::IsDegenerate;
using text_test::Settings;

namespace {

// Drives TextGenerator directly, without components or a running engine. Noto covers the Chinese,
// Korean and Vietnamese texts; DejaVu serves the Latin ones, including the kerning checks.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        text_test::LoadContentFonts();
        noto_ = FontLibrary::Get("Noto Sans CJK SC");
        dejavu_ = FontLibrary::Get("DejaVu Sans");
    }
    void TearDown() override { FontLibrary::Clear(); }

    // Requests the glyph at this size and then reads its advance, which gives the tests a
    // reference that does not pass through the layout. It uses EXPECT because gtest's ASSERT
    // macros need a function returning void.
    float Advance(const std::shared_ptr<Font>& f, char32_t c, int size) {
        f->RequestCharactersInTexture(std::u32string(1, c), size);
        CharacterInfo info;
        EXPECT_TRUE(f->GetCharacterInfo(c, info, size));
        return info.advance;
    }
    // The rectangle may stay empty because the preferred width does not depend on it.
    float Width(const std::shared_ptr<Font>& f, const std::string& s, int size) {
        TextGenerator g;
        return g.GetPreferredWidth(s, Settings(f, size, {}));
    }
    /// Index of the first character of each line.
    std::vector<int> LineStarts(const TextGenerator& g) {
        std::vector<int> out;
        for (const auto& l : g.lines())
            out.push_back(l.startCharIdx);
        return out;
    }

    std::shared_ptr<Font> noto_, dejavu_;
};

}  // namespace

TEST_F(TextLayoutTest, EveryCharacterGetsExactlyOneQuadWithAndWithoutTags) {
    struct Case {
        const char* text;
        // The count leaves out tags, whitespace and line ends but includes a quad box as one, so
        // "x<quad .../>y" shows 3. An unclosed "<b>" is ordinary text: 3 + 8 = 11. Each broken
        // byte draws a replacement character: 3 + 2 + 5 = 10.
        int shown;  // quads that draw something, rich text on
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a b\tc\r\nd", 4},
        {"您有<color=#00781f>1.5MB</color>资源包需要更新，是否确定下载？", 22},
        {"<b>unclosed", 11},
        {"<b><i>x</i></b>", 1},
        {"bad \xFF\xFE bytes", 10},
        {"lines\n\n", 5},
        {"Kết nối thiết lập máy chủ...", 23},
        {"x<quad name=1 size=20 width=1/>y", 3},
        {"\xE2\x80\x8B\xC2\xA0 ", 0},  // zero-width space, no-break space, space
    };
    for (bool rich : {true, false}) {
        for (const auto& c : cases) {
            TextGenerator g;
            // The rectangle is large enough that no line is cut off, so a quad without area can
            // only come from the character itself.
            auto s = Settings(noto_, 24, {0, 0, 2000, 500});
            s.richText = rich;
            ASSERT_TRUE(g.Populate(c.text, s)) << g.error();
            size_t n = kestrel::DecodeUtf8(c.text).size();
            ASSERT_EQ(g.verts().size(), 4 * n) << c.text;
            EXPECT_EQ(g.characterCount(), static_cast<int>(n));
            // There is one entry more than there are characters.
            EXPECT_EQ(g.characters().size(), n + 1);
            int shown = 0;
            for (size_t q = 0; q < n; ++q)
                shown += IsDegenerate(g.verts(), q) ? 0 : 1;
            // With rich text off the tags are drawn too, so the expected counts hold only for the
            // other pass.
            if (rich) {
                EXPECT_EQ(shown, c.shown) << c.text;
            }
        }
    }
}

TEST_F(TextLayoutTest, ColourTagColoursExactlyTheEnclosedCharacters) {
    const std::string text = "您有<color=#00781f>1.5MB</color>资源包需要更新，是否确定下载？";
    std::u32string cps = kestrel::DecodeUtf8(text);
    // For this text the tag opens at 2, its content starts at 17 and the closing tag at 22; adding
    // the 8 characters of "</color>" puts the following text at 30.
    size_t open = cps.find(U"<color"), inner = cps.find(U"1.5MB"), close = cps.find(U"</color>");
    size_t after = close + 8;
    for (float alpha : {1.0f, 0.5f}) {
        TextGenerator g;
        auto s = Settings(noto_, 24, {0, 0, 2000, 100});
        s.color = Color(1, 1, 1, alpha);
        ASSERT_TRUE(g.Populate(text, s));
        // Half of 255 is 127.5, which rounds up to 128.
        uint8_t a = alpha == 1.0f ? 255 : 128;
        for (size_t i = 0; i < cps.size(); ++i) {
            bool isTag = (i >= open && i < inner) || (i >= close && i < after);
            EXPECT_EQ(IsDegenerate(g.verts(), i), isTag) << i;
            if (isTag) continue;
            // The tag's colour has no alpha of its own, and the text's alpha still applies to it:
            // at 0.5 the enclosed characters get 128, not 255.
            Color32 expected =
                (i >= inner && i < close) ? Color32{0x00, 0x78, 0x1f, a} : Color32{255, 255, 255, a};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(g.verts()[i * 4 + k].color, expected) << i;
        }
        // The tag takes no room: "有" and "1" sit next to each other.
        EXPECT_FLOAT_EQ(g.characters()[inner].cursorPos.x,
                        g.characters()[open - 1].cursorPos.x + g.characters()[open - 1].charWidth);
    }
}

// A tag that does not count must leave no trace in the layout, so the vertices have to equal those
// made with rich text off. The samples hold no spaces, which is why every single quad must have an
// area. A refused "<size=big>" takes its "</size>" with it.
TEST_F(TextLayoutTest, UnmatchedTagsAreShownLikeAnyOtherText) {
    for (const char* text : {"<b>abc", "abc</b>", "<color=#00781f>abc", "a<size=big>b</size>c"}) {
        TextGenerator rich, plain;
        auto s = Settings(dejavu_, 20, {0, 0, 1000, 100});
        ASSERT_TRUE(rich.Populate(text, s));
        s.richText = false;
        ASSERT_TRUE(plain.Populate(text, s));
        EXPECT_EQ(rich.verts(), plain.verts()) << text;
        size_t n = kestrel::DecodeUtf8(text).size();
        for (size_t i = 0; i < n; ++i)
            EXPECT_FALSE(IsDegenerate(rich.verts(), i)) << text << " @" << i;
    }
}

TEST_F(TextLayoutTest, WrappingBreaksAtSpacesForLatinText) {
    const int size = 20;
    const std::string text = "hello world again";
    // Line widths are built from measured words plus 1 unit of slack, so the tests do not depend
    // on font figures, and rounding cannot push a word that just fits onto the next line.
    float helloWorld = Width(dejavu_, "hello world", size);
    float longestWord = std::max(
        {Width(dejavu_, "hello", size), Width(dejavu_, "world", size), Width(dejavu_, "again", size)});
    TextGenerator g;
    ASSERT_TRUE(g.Populate(text, Settings(dejavu_, size, {0, 0, helloWorld + 1, 500})));
    // "hello world " takes characters 0 to 11, so "again" starts at 12.
    EXPECT_EQ(LineStarts(g), (std::vector<int>{0, 12}));
    EXPECT_FLOAT_EQ(g.lines()[0].width, helloWorld);  // the space at the break takes no width
    ASSERT_TRUE(g.Populate(text, Settings(dejavu_, size, {0, 0, longestWord + 1, 500})));
    EXPECT_EQ(LineStarts(g), (std::vector<int>{0, 6, 12}));
    // A word longer than the line is split right before the character that does not fit.
    ASSERT_TRUE(
        g.Populate("abcdefgh", Settings(dejavu_, size, {0, 0, Width(dejavu_, "abc", size) + 1, 500})));
    // Three characters fit on a line, which gives "abc", "def" and "gh".
    EXPECT_EQ(LineStarts(g), (std::vector<int>{0, 3, 6}));
    // A no-break space joins its words: the line is cut inside them rather than at it.
    Rect narrow{0, 0, helloWorld - 1, 500};
    ASSERT_TRUE(g.Populate("hello world again", Settings(dejavu_, size, narrow)));
    // One unit too narrow for both words, the line breaks at the ordinary space, and "world"
    // starts at 6.
    EXPECT_EQ(g.lines()[1].startCharIdx, 6);
    ASSERT_TRUE(g.Populate("hello\xC2\xA0world again", Settings(dejavu_, size, narrow)));
    // With the no-break space at 5, "world" covers 6 to 10. A start after 6 and before 11
    // therefore means that the cut falls inside the word.
    EXPECT_GT(g.lines()[1].startCharIdx, 6);
    EXPECT_LT(g.lines()[1].startCharIdx, 11);
    // Overflow mode never wraps.
    auto s = Settings(dejavu_, size, {0, 0, longestWord + 1, 500});
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    ASSERT_TRUE(g.Populate(text, s));
    EXPECT_EQ(g.lines().size(), 1u);
    // Vietnamese, with its diacritics, wraps at spaces too.
    const std::string vi = "Kết nối thiết lập máy chủ...";
    ASSERT_TRUE(g.Populate(vi, Settings(noto_, size, {0, 0, Width(noto_, "Kết nối thiết", size) + 1, 500})));
    ASSERT_GE(g.lines().size(), 2u);
    // "Kết nối thiết" has 13 characters and the space is the 14th, so the next line starts at 14.
    EXPECT_EQ(g.lines()[1].startCharIdx, 14);
}

TEST_F(TextLayoutTest, WrappingBreaksBetweenCjkCharactersButNotBeforeClosingPunctuation) {
    const int size = 20;
    // One measured character serves as the unit, and five of them plus 1 make a line that holds
    // exactly five.
    float em = Advance(noto_, U'连', size);
    Rect five{0, 0, 5 * em + 1, 500};
    TextGenerator g;
    ASSERT_TRUE(g.Populate("连接服务器配置连接服务器", Settings(noto_, size, five)));
    // Twelve characters fall into lines of 5, 5 and 2.
    EXPECT_EQ(LineStarts(g), (std::vector<int>{0, 5, 10}));
    // "，" may not start a line: the character before it goes down with it.
    ASSERT_TRUE(g.Populate("连接服务器，配置", Settings(noto_, size, five)));
    // The comma has index 5 and would open the second line, so the break moves back to 4 and the
    // first line keeps only four characters.
    EXPECT_EQ(LineStarts(g), (std::vector<int>{0, 4}));
    // Tags between CJK characters do not stop the break; they stay with the text before the break.
    ASSERT_TRUE(g.Populate("您有资源包<color=#00781f>1.5MB</color>需要", Settings(noto_, size, five)));
    // Index 5 is the '<' of the colour tag, right after the five characters that fill the first
    // line.
    EXPECT_EQ(g.lines()[1].startCharIdx, 5);
    // Korean breaks between syllables as well as at spaces.
    ASSERT_TRUE(g.Populate("업데이트알림확인", Settings(noto_, size, five)));
    // The eight syllables contain no space, so a second line is possible only through a break
    // between two of them.
    EXPECT_EQ(g.lines().size(), 2u);
}

TEST_F(TextLayoutTest, AlignmentMovesTheBlockByTheFreeSpace) {
    const int size = 20;
    const Rect rect{-150, -50, 300, 100};
    float w = Width(dejavu_, "abc", size);
    float lineHeight = dejavu_->GetMetrics(size).lineHeight;
    // Returns the top-left corner of the first glyph. The tests compare differences between
    // anchors, in which the glyph's own offset from the pen cancels out.
    auto firstQuad = [&](TextAnchor anchor) {
        TextGenerator g;
        auto s = Settings(dejavu_, size, rect);
        s.textAnchor = anchor;
        EXPECT_TRUE(g.Populate("abc", s));
        return g.verts()[0].position;
    };
    Vector3 ul = firstQuad(TextAnchor::UpperLeft);
    EXPECT_NEAR(firstQuad(TextAnchor::UpperCenter).x - ul.x, (300 - w) / 2, 1e-3);
    EXPECT_NEAR(firstQuad(TextAnchor::UpperRight).x - ul.x, 300 - w, 1e-3);
    // The y axis points up, so a lower block has a smaller y and the difference is taken from the
    // upper-left result.
    EXPECT_NEAR(ul.y - firstQuad(TextAnchor::MiddleLeft).y, (100 - lineHeight) / 2, 1e-3);
    EXPECT_NEAR(ul.y - firstQuad(TextAnchor::LowerLeft).y, 100 - lineHeight, 1e-3);
    Vector3 mc = firstQuad(TextAnchor::MiddleCenter);
    EXPECT_NEAR(mc.x - ul.x, (300 - w) / 2, 1e-3);
    // Upper left: the first line's top is the rectangle's top, the first pen position its left edge.
    TextGenerator g;
    ASSERT_TRUE(g.Populate("abc", Settings(dejavu_, size, rect)));
    EXPECT_FLOAT_EQ(g.characters()[0].cursorPos.x, -150);
    // The rectangle starts at y = -50 and is 100 high, so its top is at 50.
    EXPECT_FLOAT_EQ(g.lines()[0].topY, 50);
}

TEST_F(TextLayoutTest, PreferredWidthIsTheSumOfAdvancesAndKerning) {
    const int size = 32;
    float ab =
        Advance(dejavu_, U'a', size) + dejavu_->GetKerning(U'a', U'b', size) + Advance(dejavu_, U'b', size);
    EXPECT_FLOAT_EQ(Width(dejavu_, "ab", size), ab);
    float kern = dejavu_->GetKerning(U'A', U'V', size);
    // If the pair had no kerning, the sums below would hold even for a layout that ignored it.
    ASSERT_LT(kern, 0);  // DejaVu Sans kerns this pair
    float av = Advance(dejavu_, U'A', size) + kern + Advance(dejavu_, U'V', size);
    EXPECT_FLOAT_EQ(Width(dejavu_, "AV", size), av);
    // A tag between the two does not stop the kerning; a space does.
    EXPECT_FLOAT_EQ(Width(dejavu_, "A<b></b>V", size), av);
    // The widest line, whatever the rectangle.
    TextGenerator g;
    // The rectangle is far narrower than either line, yet the width is measured without wrapping:
    // only the '\n' separates lines.
    auto s = Settings(dejavu_, size, {0, 0, 10, 10});
    EXPECT_FLOAT_EQ(g.GetPreferredWidth("AV\nab", s), std::max(av, ab));
    // Height: line spacing between lines, not after the last.
    s.lineSpacing = 1.5f;
    // The height, unlike the width, does depend on wrapping, so the rectangle is made wide enough
    // for the '\n' to be the only break.
    s.rect = {0, 0, 1000, 10};
    float lh = dejavu_->GetMetrics(size).lineHeight;
    // Two lines at spacing 1.5 take 1.5 + 1 = 2.5 line heights.
    EXPECT_FLOAT_EQ(g.GetPreferredHeight("AV\nab", s), lh * 1.5f + lh);
}

TEST_F(TextLayoutTest, VerticalTruncationHidesLinesThatDoNotFitAndKeepsTheirQuads) {
    const int size = 20;
    float lh = noto_->GetMetrics(size).lineHeight;
    TextGenerator g;
    // The height holds two lines and 1 unit more, so the third line does not fit.
    auto s = Settings(noto_, size, {0, 0, 500, 2 * lh + 1});
    ASSERT_TRUE(g.Populate("one\ntwo\nthree", s));
    EXPECT_EQ(g.verts().size(), 13u * 4);
    // The visible count covers "one\ntwo\n" with both line ends, 3 + 1 + 3 + 1 = 8, although the
    // line ends at 3 and 7 draw nothing.
    EXPECT_EQ(g.characterCountVisible(), 8);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(IsDegenerate(g.verts(), i), i == 3 || i == 7 || i >= 8) << i;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    ASSERT_TRUE(g.Populate("one\ntwo\nthree", s));
    EXPECT_EQ(g.characterCountVisible(), 13);
    EXPECT_FALSE(IsDegenerate(g.verts(), 12));
}

TEST_F(TextLayoutTest, SizeTagsAndReservedBoxesShapeTheLine) {
    TextGenerator g;
    ASSERT_TRUE(g.Populate("<size=40>A</size>A", Settings(dejavu_, 20, {0, 0, 500, 500})));
    // "<size=40>" has 9 characters, so the large A is at 9; "</size>" has 7, which puts the small
    // one at 17.
    size_t big = 9, small = 17;
    float bigHeight = g.verts()[big * 4].position.y - g.verts()[big * 4 + 3].position.y;
    float smallHeight = g.verts()[small * 4].position.y - g.verts()[small * 4 + 3].position.y;
    // The tolerance allows for glyph boxes that do not scale exactly with the font size.
    EXPECT_NEAR(bigHeight, 2 * smallHeight, 2.0f);
    // The largest size on a line sets its height, here 40 and not the base size 20.
    EXPECT_FLOAT_EQ(g.lines()[0].height, dejavu_->GetMetrics(40).lineHeight);

    const std::string box = "a<quad name=smile size=30 width=2/>b";
    ASSERT_TRUE(g.Populate(box, Settings(dejavu_, 20, {0, 0, 500, 500})));
    const auto& v = g.verts();
    // Vertex order top-left, top-right, bottom-right, bottom-left; the box stands on the baseline.
    EXPECT_FLOAT_EQ(v[1 * 4 + 1].position.x - v[1 * 4].position.x, 60);
    EXPECT_FLOAT_EQ(v[1 * 4].position.y - v[1 * 4 + 3].position.y, 30);
    size_t b = kestrel::DecodeUtf8(box).size() - 1;
    // The box moves the pen by its width of 30 * 2 = 60, and the remaining characters of its tag
    // add nothing.
    EXPECT_FLOAT_EQ(g.characters()[b].cursorPos.x, Advance(dejavu_, U'a', 20) + 60);
    for (size_t i = 2; i < b; ++i)
        EXPECT_TRUE(IsDegenerate(v, i));
}

TEST_F(TextLayoutTest, LineSpacingScalesTheDistanceBetweenLines) {
    TextGenerator g;
    auto s = Settings(noto_, 20, {0, 0, 500, 500});
    ASSERT_TRUE(g.Populate("a\nb", s));
    // Line tops go down as y falls, so the first minus the second is positive.
    float single = g.lines()[0].topY - g.lines()[1].topY;
    s.lineSpacing = 2;
    ASSERT_TRUE(g.Populate("a\nb", s));
    EXPECT_FLOAT_EQ(g.lines()[0].topY - g.lines()[1].topY, 2 * single);
    EXPECT_FLOAT_EQ(single, noto_->GetMetrics(20).lineHeight);
}

TEST_F(TextLayoutTest, WithoutAFontEveryQuadIsDegenerateAndTheErrorIsReported) {
    TextGenerator g;
    // Populate reports the missing font through its result and error text, but still produces 3 *
    // 4 = 12 vertices, so callers can rely on the count.
    EXPECT_FALSE(g.Populate("abc", Settings(nullptr, 20, {0, 0, 100, 100})));
    EXPECT_EQ(g.verts().size(), 12u);
    EXPECT_EQ(g.error(), "no font");
    EXPECT_TRUE(g.Populate("abc", Settings(noto_, 0, {0, 0, 100, 100})));  // size 0: nothing to show
    // These quads come from the size 0 call, which succeeds and has replaced the earlier result.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(IsDegenerate(g.verts(), i));
}
