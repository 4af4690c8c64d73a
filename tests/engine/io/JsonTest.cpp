/*
 * Checks the JSON layer over RapidJSON: the scan for overlong numbers, the error that ParseJson
 * returns, and the exact value and kind of parsed numbers. ParseJson fills the document and
 * returns an empty result on success, or an error with a byte offset and a message. Parse flags
 * are template arguments, so number handling is tried under several flag sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/io/Json.h"

using namespace kestrel;

namespace {

// The result is the offset of the number's first character, or npos if no number is too long. In
// the last case the digits start after {"n": and a space, so the offset is 6.
TEST(JsonTest, OverlongNumbersAreFoundOutsideStringsOnly) {
    std::string digits(300, '0');
    struct Case {
        std::string text;
        size_t expected;
    };
    const Case cases[] = {
        {R"({"a": 1.5e10, "b": -0.25})", std::string_view::npos},
        {"[0." + digits + "7]", 1},
        {R"({"s": ")" + digits + R"("})", std::string_view::npos},  // inside a string: just text
        {R"({"s": "\")" + digits + R"("})",
         std::string_view::npos},  // an escaped quote keeps the string open
        {R"({"n": 1)" + digits + "}", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindOverlongJsonNumber(c.text), c.expected) << c.text.substr(0, 20);
}

TEST(JsonTest, ParseReportsPositionAndRejectsLongNumbers) {
    rapidjson::Document doc;
    auto error =
        ParseJson<rapidjson::kParseFullPrecisionFlag>(doc, "[1,\n 0." + std::string(400, '0') + "1]");
    ASSERT_TRUE(error);
    EXPECT_EQ(TextPosition::Of("[1,\n 0.", error->offset).ToString(), "line 2, column 2");
    EXPECT_EQ(error->message, "Number too long.");
    auto broken = ParseJson<0>(doc, "{\"a\": }");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->offset, 6u);
    // The same document is used again after two failed parses; a failure must not spoil the next
    // parse.
    EXPECT_FALSE(ParseJson<rapidjson::kParseFullPrecisionFlag>(doc, "{\"a\": 0.1}"));
    EXPECT_DOUBLE_EQ(doc["a"].GetDouble(), 0.1);
}

// Numbers must read as strtod reads them, whatever the flags, up to the length bound; the old
// full-precision path crashed on "0." with hundreds of zeros and gave 7.5e+196 for 25 of them.
TEST(JsonTest, NumbersReadExactlyUnderEveryFlagSet) {
    const std::string zeros25(25, '0');
    // The tokens sit at the edges of number reading: 9007199254740993 is 2^53 + 1, which a double
    // can't hold, 1e-400 underflows to zero, and the last two lie one step outside the unsigned
    // and signed 64-bit ranges.
    const std::string tokens[] = {
        "0." + zeros25,
        "0." + std::string(98, '0'),  // 100 characters: the longest allowed
        "0." + std::string(60, '0') + "1",
        "-0." + std::string(30, '0') + "5e10",
        "0." + zeros25 + "e-5",
        "1" + std::string(40, '0') + ".0",
        "0.1000000000000000055511151231257827021181583404541015625",
        "2.2250738585072011e-308",
        "4.9406564584124654e-324",
        "1.7976931348623157e308",
        "9007199254740993.0",
        "1e-400",
        "123456789012345678901234567890",
        "18446744073709551616",
        "-9223372036854775809",
    };
    // The flags are fixed at compile time, so each set comes in as its own generic lambda and runs
    // over the same tokens.
    auto check = [&](auto parse, const char* flags) {
        for (const auto& t : tokens) {
            rapidjson::Document doc;
            auto error = parse(doc, "[" + t + "]");
            ASSERT_FALSE(error) << flags << " " << t << ": " << error->message;
            // Integers too large for 64 bits must become doubles as well, not wrap around or fail.
            ASSERT_TRUE(doc[0].IsDouble()) << t;
            double expected = std::strtod(t.c_str(), nullptr);
            EXPECT_EQ(doc[0].GetDouble(), expected) << flags << " " << t;
            // 0.0 and -0.0 compare equal, so the line above can't notice a lost sign on a zero.
            EXPECT_EQ(std::signbit(doc[0].GetDouble()), std::signbit(expected)) << t;
        }
    };
    check([](auto& d, const std::string& s) { return ParseJson<rapidjson::kParseFullPrecisionFlag>(d, s); },
          "full precision");
    check([](auto& d, const std::string& s) { return ParseJson<rapidjson::kParseDefaultFlags>(d, s); },
          "default");
    check(
        [](auto& d, const std::string& s) {
            return ParseJson<rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag>(d, s);
        },
        "iterative");
}

TEST(JsonTest, IntegersKeepTheirKindAndBadNumbersFailClearly) {
    rapidjson::Document doc;
    // Values sit on both sides of each limit: 4294967295 still fits 32 unsigned bits, while
    // 4294967296 needs 64. The negated checks make sure the wider kind is used only when it is
    // needed.
    ASSERT_FALSE(ParseJson<rapidjson::kParseNanAndInfFlag>(
        doc,
        "[4294967295, 4294967296, -2147483648, -2147483649, -9223372036854775808, "
        "18446744073709551615, -0, NaN, -Infinity]"));
    EXPECT_TRUE(doc[0].IsUint() && doc[0].GetUint() == 4294967295u);
    EXPECT_TRUE(doc[1].IsUint64() && !doc[1].IsUint() && doc[1].GetUint64() == 4294967296u);
    EXPECT_TRUE(doc[2].IsInt() && doc[2].GetInt() == std::numeric_limits<int>::min());
    EXPECT_TRUE(doc[3].IsInt64() && !doc[3].IsInt() && doc[3].GetInt64() == -2147483649);
    EXPECT_TRUE(doc[4].IsInt64() && doc[4].GetInt64() == std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(doc[5].IsUint64() && doc[5].GetUint64() == std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(doc[6].IsInt() && doc[6].GetInt() == 0);
    EXPECT_TRUE(std::isnan(doc[7].GetDouble()));
    EXPECT_EQ(doc[8].GetDouble(), -std::numeric_limits<double>::infinity());

    struct Case {
        std::string text;
        size_t offset;
        const char* message;
    };
    // Length and range errors point at the number's first character, while "[1.]" points at offset
    // 3, where a digit should follow the point. The case with 99 zeros is 101 characters long, one
    // more than the longest allowed.
    const Case cases[] = {
        {"[1, 0." + std::string(360, '0') + "]", 4, "Number too long."},
        {"[1, 0." + std::string(99, '0') + "]", 4, "Number too long."},
        {"{\"a\": 2e308}", 6, "Number too big to be stored in double."},
        {"{\"a\": -1e309}", 6, "Number too big to be stored in double."},
        {"[1.]", 3, "Miss fraction part in number."},
        {"[NaN]", 1, "Invalid value."},  // without kParseNanAndInfFlag
    };
    for (const auto& c : cases) {
        rapidjson::Document d;
        auto error = ParseJson<rapidjson::kParseFullPrecisionFlag>(d, c.text);
        ASSERT_TRUE(error) << c.text.substr(0, 20);
        EXPECT_EQ(error->offset, c.offset) << c.text.substr(0, 20);
        EXPECT_EQ(error->message, c.message) << c.text.substr(0, 20);
    }
}

}  // namespace
