/*
 * Checks that overlong JSON numbers are found and refused, and that parse errors carry the byte
 * offset where the trouble starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/Json.h"

using namespace kestrel;

namespace {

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
        {R"({"s": "\")" + digits + R"("})", std::string_view::npos},  // an escaped quote keeps the string open
        {R"({"n": 1)" + digits + "}", 6},
    };
    // The expected value is the index of the number's first character: in the last case the digit
    // 1 follows six characters, so it is 6.
    for (const auto& c : cases) EXPECT_EQ(FindOverlongJsonNumber(c.text), c.expected) << c.text.substr(0, 20);
}

TEST(JsonTest, ParseReportsPositionAndRejectsLongNumbers) {
    rapidjson::Document doc;
    auto error = ParseJson<rapidjson::kParseFullPrecisionFlag>(doc, "[1,\n 0." + std::string(400, '0') + "1]");
    ASSERT_TRUE(error);
    EXPECT_EQ(TextPosition::Of("[1,\n 0.", error->offset).ToString(), "line 2, column 2");
    EXPECT_EQ(error->message, "Number too long.");
    auto broken = ParseJson<0>(doc, "{\"a\": }");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->offset, 6u);
    EXPECT_FALSE(ParseJson<rapidjson::kParseFullPrecisionFlag>(doc, "{\"a\": 0.1}"));
    EXPECT_DOUBLE_EQ(doc["a"].GetDouble(), 0.1);
}

}  // namespace
