#include <gtest/gtest.h>

#include "common/Format.h"

namespace {

TEST(FormatTest, ShortestRoundTripText) {
    struct Case {
        float v;
        const char* text;
    };
    const Case cases[] = {{1.5f, "1.5"},    {100.0f, "100"},     {0.1f, "0.1"},         {-2.25f, "-2.25"},
                          {0.0f, "0"},      {-0.0f, "0"},        {1e7f, "10000000"},    {1e20f, "1E+20"},
                          {1e-5f, "1E-05"}, {0.0001f, "0.0001"}, {123.456f, "123.456"}, {3.0f, "3"}};
    for (const auto& c : cases)
        EXPECT_EQ(ardenvale::ShortFloat(c.v), c.text) << c.v;
}

}  // namespace
