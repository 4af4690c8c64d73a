#include <gtest/gtest.h>

#include "scripthost/GameUtils.h"

using ardenvale::GameUtils;

namespace {

struct JsonCase {
    const char* find;
    const char* json;
    const char* value;
};

TEST(GameUtilsGetJson, FlatLookupTable) {
    const JsonCase cases[] = {
        {"k", R"({"k":"a\/b"})", "a/b"},
        {"k", R"({"k": "a"})", ""},                  // space before the value's quote
        {"k", R"({"k" :"a"})", ""},                  // space before the colon
        {"k", R"({"x":"1","k":"2","k":"3"})", "2"},  // first occurrence wins
        {"k", R"({"kk":"1","k":"2"})", "2"},         // the key is matched between quotes
        {"k", R"({"k":"unterminated)", ""},          // no closing quote
        {"k", R"({"k":"say \"hi\""})", "say \\"},    // an escaped quote ends the value
        {"k", R"({"k":""})", ""},
        {"k", R"({"k":1})", ""},  // only string values are found
        {"k", "", ""},            // absent text
        {"u", R"({"u":"https:\/\/cdn.test\/res\/"})", "https://cdn.test/res/"},
        {"u", R"({"u":"a\\/b"})", "a\\/b"},                // pairs are read left to right, once
        {"u", R"({"u":"a\b\"})", "a\\b\\"},                // a lone backslash stays
        {"nested", R"({"o":{"nested":"deep"}})", "deep"},  // nesting is invisible to the lookup
        {"", R"({"":"empty key"})", "empty key"},
        {"名", R"({"名":"值"})", "值"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameUtils::GetJson(c.find, c.json), c.value) << c.find << " in " << c.json;
}

}  // namespace
