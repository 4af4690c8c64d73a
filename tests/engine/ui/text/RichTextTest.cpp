// Rich-text markup: which characters are tags, which styles the others get.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Utf8.h"
#include "engine/ui/text/RichText.h"

using namespace kestrel;
using namespace kestrel::text;

namespace {

/// The characters that are shown (not part of a counted tag).
std::string Shown(const std::string& markup) {
    // Decoding comes first because the parser returns one style per code point, so styles[i]
    // belongs to cps[i]. Byte offsets into the markup would not line up once it holds non-ASCII
    // text.
    std::u32string cps = DecodeUtf8(markup);
    auto styles = ParseRichText(cps);
    std::u32string out;
    for (size_t i = 0; i < cps.size(); ++i)
        if (!styles[i].tag) out.push_back(cps[i]);
    return EncodeUtf8(out);
}

}  // namespace

// Apart from the quad box, a tag disappears only together with its partner. In "<b>x<i>y</b>z</i>"
// the </b> closes the bold across the open <i>, which leaves both italic tags unpaired and gives
// "x<i>yz</i>". A refused opening tag likewise leaves its closing tag without a partner, so both
// stay visible.
TEST(RichText, CountedTagsDisappearAndUnmatchedOrMalformedOnesAreShown) {
    struct Case {
        const char* markup;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"您有<color=#00781f>1.5MB</color>资源包", "您有1.5MB资源包"},
        {"<b>bold</b> <i>it</i> <size=20>big</size>", "bold it big"},
        {"<b><i>both</i></b>", "both"},
        {"<color=red>a<color=#0000ffcc>b</color>c</color>", "abc"},
        {"<B>upper</B>", "upper"},
        {"<color=\"blue\">q</color>", "q"},
        // unmatched
        {"<b>open", "<b>open"},
        {"close</b>", "close</b>"},
        {"a</color>b", "a</color>b"},
        {"<b>x<i>y</b>z</i>", "x<i>yz</i>"},
        {"<b><b>x</b>", "<b>x"},
        // malformed values and unknown tags
        {"<color=#12>x</color>", "<color=#12>x</color>"},
        {"<color=#00781g>x</color>", "<color=#00781g>x</color>"},
        {"<color=notacolour>x</color>", "<color=notacolour>x</color>"},
        {"<size=big>x</size>", "<size=big>x</size>"},
        {"<size=0>x</size>", "<size=0>x</size>"},
        {"<u>x</u>", "<u>x</u>"},
        {"a < b > c", "a < b > c"},
        {"<<b>x</b>", "<x"},
        {"<b>x</b", "<b>x</b"},
        // reserved boxes stand alone
        {"a<quad name=smile size=30 width=1.5/>b", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.markup), c.shown) << c.markup;
}

TEST(RichText, StylesNestAndApplyExactlyToTheEnclosedCharacters) {
    std::u32string cps = U"a<b>b<color=#00781f>c<size=40>d</size></color></b><i>e</i>";
    auto s = ParseRichText(cps);
    const auto& a = s[0];
    EXPECT_FALSE(a.bold || a.italic || a.hasColor || a.size);
    // Each search includes the start of the next tag, because looking for a bare 'b' or 'c' would
    // first hit the letter inside "<b>" or "<color".
    const auto& b = s[cps.find(U"b<color")];
    EXPECT_TRUE(b.bold);
    EXPECT_FALSE(b.hasColor);
    const auto& c = s[cps.find(U"c<size")];
    EXPECT_TRUE(c.bold);
    ASSERT_TRUE(c.hasColor);
    EXPECT_EQ(c.color, (Color32{0x00, 0x78, 0x1f, 0xff}));
    // Size 0 means that no size tag encloses the character; the 40 starts only with 'd'.
    EXPECT_EQ(c.size, 0);
    const auto& d = s[cps.find(U"d</size")];
    EXPECT_TRUE(d.bold && d.hasColor);
    EXPECT_EQ(d.size, 40);
    const auto& e = s[cps.find(U"e</i")];
    EXPECT_TRUE(e.italic);
    EXPECT_FALSE(e.bold || e.hasColor || e.size);
}

// Six hex digits get alpha 0xff, and eight carry their own alpha in the last two. Names ignore
// case and may stand in quotes, while three, five or seven digits are refused.
TEST(RichText, ColourValues) {
    struct Case {
        const char* value;
        bool ok;
        Color32 color;
    };
    const Case cases[] = {
        {"#00781f", true, {0x00, 0x78, 0x1f, 0xff}},
        {"#FF000080", true, {0xff, 0, 0, 0x80}},
        {"red", true, {255, 0, 0, 255}},
        {"Blue", true, {0, 0, 255, 255}},
        {"\"green\"", true, {0, 128, 0, 255}},
        {"#fff", false, {}},
        {"#00781", false, {}},
        {"#00781f0", false, {}},
        {"#0078zz", false, {}},
        {"", false, {}},
        {"rouge", false, {}},
    };
    for (const auto& c : cases) {
        // This starting colour equals none of the expected ones, so an accepted value passes only
        // if the parser really writes its result.
        Color32 out{1, 2, 3, 4};
        EXPECT_EQ(ParseRichTextColor(c.value, out), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(out, c.color) << c.value;
        }
    }
}

TEST(RichText, QuadTagMarksItsFirstCharacterWithTheBox) {
    std::u32string cps = U"x<quad name=7 size=24 width=0.5 frame=3,0.1/>y";
    auto s = ParseRichText(cps);
    // "x" has index 0, so index 1 is the '<' of the quad tag.
    ASSERT_TRUE(s[1].quad);
    EXPECT_EQ(s[1].quadSize, 24.0f);
    EXPECT_EQ(s[1].quadWidth, 0.5f);
    // Runs over the rest of the tag up to its '>' and stops before the last character, the "y".
    for (size_t i = 2; i + 1 < cps.size(); ++i)
        EXPECT_FALSE(s[i].quad);
    EXPECT_FALSE(s.back().tag);
    // Tag and attribute names are read without regard to the case of A-Z.
    auto upper = ParseRichText(U"<QUAD SIZE=12 Width=2/>");
    ASSERT_TRUE(upper[0].quad);
    EXPECT_EQ(upper[0].quadSize, 12.0f);
    EXPECT_EQ(upper[0].quadWidth, 2.0f);
}

TEST(Utf8, BrokenBytesBecomeOneReplacementCharacterEach) {
    // The literal is split because a hex escape swallows every hex digit after it: "\x9Eb" would
    // be read as a single escape.
    EXPECT_EQ(DecodeUtf8("a\xE8\xBF\x9E"
                         "b"),
              U"a连b");
    EXPECT_EQ(DecodeUtf8("\xFF\x80"
                         "a"),
              U"\uFFFD\uFFFDa");
    EXPECT_EQ(DecodeUtf8("\xE8\xBF"), U"\uFFFD\uFFFD");            // cut off
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong '/'
    // Put together, the three bytes would give 0xD000 + (0x20 << 6) = 0xD800, which is not a
    // character, so each byte is replaced on its own.
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(EncodeUtf8(U"Kết连\U0001F600"), "K\xE1\xBA\xBFt\xE8\xBF\x9E\xF0\x9F\x98\x80");
}
