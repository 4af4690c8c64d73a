/*
 * Checks the conversion of animation curves and gradients between JSON and engine values in both
 * directions. Text is parsed into a rapidjson document, read into a curve or gradient, evaluated
 * at chosen times, written to a JSON value and read again, and the result must equal the first.
 * Damaged input must raise an AssetError that carries the caller's source name and a path
 * extending the caller's starting path, such as "$.c" growing to "$.c.keys[0]".
 */
#include "engine/assets/CurveJson.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>

#include "engine/assets/AssetError.h"

using namespace kestrel;

namespace {

rapidjson::Document Parse(const std::string& json) {
    rapidjson::Document d;
    d.Parse(json.c_str());
    // EXPECT is used because ASSERT macros return without a value and so cannot stand in a
    // function that returns a document.
    EXPECT_FALSE(d.HasParseError()) << json;
    return d;
}

std::string Text(const rapidjson::Value& v) {
    rapidjson::StringBuffer b;
    rapidjson::Writer<rapidjson::StringBuffer> w(b);
    v.Accept(w);
    return b.GetString();
}

}  // namespace

TEST(CurveJson, CurveReadsKeysTangentsAndWrapModesAndWritesThemBack) {
    auto doc = Parse(R"({"keys": [[0, 1, 0, "Infinity"], [1, 3, "-Infinity", 0.5], [2, 4, 0, 0]],
                         "preWrapMode": "pingpong", "postWrapMode": "loop"})");
    AnimationCurve c = ReadCurveJson(doc, "test", "$.curve");
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys()[0].outTangent, std::numeric_limits<float>::infinity());
    EXPECT_EQ(c.keys()[1].inTangent, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(c.preWrapMode, WrapMode::PingPong);
    EXPECT_EQ(c.postWrapMode, WrapMode::Loop);
    // The first key leaves with an infinite tangent, which holds its value until the next key.
    // Halfway between values 1 and 3 the result is still 1.
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 1.0f);  // the step

    rapidjson::Document out;
    // The value's memory belongs to the allocator of `out`, so `out` must outlive `written`.
    rapidjson::Value written = WriteCurveJson(c, out.GetAllocator());
    EXPECT_NE(Text(written).find("\"Infinity\""), std::string::npos);  // stays plain JSON
    EXPECT_EQ(ReadCurveJson(written, "again", "$"), c);

    auto plain = Parse(R"({"keys": [[0, 0, 0, 0]]})");
    AnimationCurve d = ReadCurveJson(plain, "test", "$");
    EXPECT_EQ(d.preWrapMode, WrapMode::ClampForever);
    EXPECT_EQ(d.postWrapMode, WrapMode::ClampForever);

    // A curve made in code may keep the Default wrap mode; it is written and read back as such.
    d.preWrapMode = WrapMode::Default;
    EXPECT_EQ(ReadCurveJson(WriteCurveJson(d, out.GetAllocator()), "again", "$").preWrapMode,
              WrapMode::Default);
}

TEST(CurveJson, GradientReadsModeAndKeysAndWritesThemBack) {
    auto doc =
        Parse(R"({"mode": "fixed", "colorKeys": [[1, 0, 0, 0], [0, 0, 1, 1]], "alphaKeys": [[0.5, 0.5]]})");
    Gradient g = ReadGradientJson(doc, "test", "$");
    EXPECT_EQ(g.mode, GradientMode::Fixed);
    EXPECT_EQ(g.colorKeys().size(), 2u);
    // Fixed mode takes the next colour key, so 0.2 gives the blue at time 1. The one alpha key,
    // 0.5, applies on both sides of its time.
    EXPECT_EQ(g.Evaluate(0.2f), Color(0, 0, 1, 0.5f));
    rapidjson::Document out;
    EXPECT_EQ(ReadGradientJson(WriteGradientJson(g, out.GetAllocator()), "again", "$"), g);
    // Without keys of a kind, that kind keeps the default.
    auto colourOnly = Parse(R"({"colorKeys": [[0, 1, 0, 0]]})");
    EXPECT_EQ(ReadGradientJson(colourOnly, "test", "$").Evaluate(0.7f), Color(0, 1, 0, 1));
}

TEST(CurveJson, DamagedFormsNameTheBadValue) {
    // Some rows are valid JSON that still cannot become a key: 1e300 fits a double but not a
    // float, and infinity is allowed for a tangent but not for a time. Missing members are
    // reported at the path they would have.
    struct Case {
        bool gradient;
        const char* json;
        const char* path;
    } cases[] = {
        {false, R"([1, 2])", "$.c"},
        {false, R"({})", "$.c.keys"},
        {false, R"({"keys": [[0, 1, 0]]})", "$.c.keys[0]"},
        {false, R"({"keys": [[0, 1, 0, 0], [0, 2, 0, 0]]})", "$.c.keys[1][0]"},
        {false, R"({"keys": [["Infinity", 1, 0, 0]]})", "$.c.keys[0][0]"},
        {false, R"({"keys": [[0, "NaN", 0, 0]]})", "$.c.keys[0][1]"},
        {false, R"({"keys": [[0, 1e300, 0, 0]]})", "$.c.keys[0][1]"},
        {false, R"({"keys": [], "postWrapMode": "bounce"})", "$.c.postWrapMode"},
        {false, R"({"keys": [], "extra": 1})", "$.c.extra"},
        {true, R"({"mode": "smooth"})", "$.c.mode"},
        {true, R"({"colorKeys": [[1, 1, 1, 2]]})", "$.c.colorKeys[0][3]"},
        {true, R"({"alphaKeys": [[1]]})", "$.c.alphaKeys[0]"},
        {true, R"({"alphaKeys": [[1,0],[1,0],[1,0],[1,0],[1,0],[1,0],[1,0],[1,0],[1,0]]})", "$.c.alphaKeys"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        auto doc = Parse(k.json);
        try {
            if (k.gradient)
                ReadGradientJson(doc, "file.json", "$.c");
            else
                ReadCurveJson(doc, "file.json", "$.c");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            // The whole path is compared, so stopping one level too early, at the key instead of
            // its number, fails the case.
            EXPECT_EQ(e.jsonPath(), k.path) << e.what();
            EXPECT_EQ(e.source(), "file.json");
        }
    }
}
