#include "engine/core/Strings.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(StringsTest, EqualsIgnoreCaseFoldsOnlyAsciiLetters) {
    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Content-Length", "content-length", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        // '@' and '`' sit next to 'A' and 'a': a fold by bit would take them as equal.
        {"@", "`", false},
        {"[", "{", false},
        // Latin-1 and UTF-8 bytes are not letters here, whatever the locale says.
        {"\xC4", "\xE4", false},
        {"\xC3\x84", "\xC3\xA4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(StringsTest, AsciiLowerKeepsEveryOtherByte) {
    EXPECT_EQ(AsciiLower(std::string("AZaz09@[`{\xC4\xC3\x84")), "azaz09@[`{\xC4\xC3\x84");
    EXPECT_EQ(AsciiLower('Q'), 'q');
    EXPECT_EQ(AsciiLower('\xC4'), '\xC4');
}

TEST(StringsTest, TrimCutsOnlyTheEnds) {
    struct Case {
        std::string_view in, chars, out;
    } cases[] = {
        {"  a b \t\r\n\f\v", kAsciiSpace, "a b"},
        {" \t\n", kAsciiSpace, ""},
        {"", kAsciiSpace, ""},
        {"x", kAsciiSpace, "x"},
        {"\v value \f", " \t", "\v value \f"},
        {"\t value \r\n", " \t\r\n", "value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trim(c.in, c.chars), c.out) << '"' << c.in << '"';
}

}  // namespace
}  // namespace kestrel
