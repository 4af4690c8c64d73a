/*
 * Tests how a JSON settings file becomes typed variables. SettingsFile parses the text and hands
 * out sections by name, and a SettingsBinder, which ties setting names to pointers, applies one
 * section to its variables. Bad input is thrown as SettingsError, whose text gives the file name
 * and then a position, a section or a key; the tests compare it whole or by its beginning. The
 * file also remembers which sections were asked for, so that unread ones can be reported.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdio>

#include "engine/io/Settings.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

/// The bound variables of one section, with distinct starting values.
struct Vars {
    bool flag = false;
    int32_t channel = 1;
    int64_t big = 0;
    float ratio = 0.5f;
    double precise = 0.0;
    std::string host = "default";
    std::vector<std::string> hosts;
    std::pair<int, int> range{0, 0};

    // The binder is given pointers into this object, so it must not be applied after the Vars it
    // came from is gone.
    SettingsBinder Binder() {
        SettingsBinder b;
        b.Bind("Flag", &flag);
        b.Bind("ChannelStatus", &channel);
        b.Bind("Big", &big);
        b.Bind("Ratio", &ratio);
        b.Bind("Precise", &precise);
        b.Bind("Host", &host);
        b.Bind("Hosts", &hosts);
        // A type without built-in support brings its own converter and a phrase. The phrase
        // follows "must be" in the error text, and an empty optional from the converter means that
        // the value is rejected.
        b.Bind("Range", &range, "a text \"low-high\"",
               [](const rapidjson::Value& v) -> std::optional<std::pair<int, int>> {
                   int lo, hi;
                   // For "3-9" sscanf fills both numbers and returns 2; for "7777" it fills only
                   // lo and returns 1, so the value is refused.
                   if (!v.IsString() || std::sscanf(v.GetString(), "%d-%d", &lo, &hi) != 2)
                       return std::nullopt;
                   return std::pair{lo, hi};
               });
        return b;
    }
};

SettingsFile Parse(const std::string& text) {
    return SettingsFile::Parse(text, "release.json");
}

// Wraps one section body in a file, applies it and returns the error text, or an empty string on
// success. The variables belong to the caller, who can then check what a failed Apply left behind.
std::string ApplyError(const std::string& sectionJson, Vars& vars) {
    SettingsFile f = Parse(R"({"AssetDataPath": )" + sectionJson + "}");
    try {
        vars.Binder().Apply(*f.Section("AssetDataPath"));
    } catch (const SettingsError& e) {
        return e.what();
    }
    return "";
}

TEST(SettingsTest, AppliesEveryBoundType) {
    Vars v;
    // Big is 2^53 + 1, which a double cannot hold, so it arrives intact only if it is read as an
    // integer. Ratio is written without a decimal point to show that a float setting takes whole
    // numbers too.
    SettingsFile f = Parse(R"({"AssetDataPath": {
        "Flag": true, "ChannelStatus": -5, "Big": 9007199254740993, "Ratio": 2, "Precise": 0.1,
        "Host": "cfg.example", "Hosts": ["a", "b"], "Range": "3-9"}})");
    v.Binder().Apply(*f.Section("AssetDataPath"));
    EXPECT_TRUE(v.flag);
    EXPECT_EQ(v.channel, -5);
    EXPECT_EQ(v.big, 9007199254740993LL);
    EXPECT_EQ(v.ratio, 2.0f);
    EXPECT_EQ(v.precise, 0.1);
    EXPECT_EQ(v.host, "cfg.example");
    EXPECT_THAT(v.hosts, testing::ElementsAre("a", "b"));
    EXPECT_EQ(v.range, std::pair(3, 9));
    f.CheckAllSectionsUsed();

    // Settings the file leaves out keep their values.
    Vars w;
    // The temporary file lives until the end of this full expression, so the section pointer stays
    // valid while Apply runs.
    w.Binder().Apply(*Parse(R"({"S": {"Host": "only"}})").Section("S"));
    EXPECT_EQ(w.host, "only");
    EXPECT_EQ(w.channel, 1);
}

TEST(SettingsTest, WrongTypesAreRejectedByNameWithoutTheirValues) {
    struct Case {
        std::string json;
        std::string message;
    };
    // Many of the wrong values contain 7777, so that one search below can show that the message
    // does not repeat them. 18446744073709551615 is 2^64 - 1, too large for int64_t, and 1e300
    // fits a double but not a float.
    for (const Case& c : std::vector<Case>{
             {R"({"ChannelStatus": "7777"})", "AssetDataPath.ChannelStatus must be an integer"},
             {R"({"ChannelStatus": 7777.5})", "AssetDataPath.ChannelStatus must be an integer"},
             {R"({"ChannelStatus": 3000000000})",
              "AssetDataPath.ChannelStatus must be an integer from -2147483648 to 2147483647"},
             {R"({"Big": 18446744073709551615})",
              "AssetDataPath.Big must be an integer from -9223372036854775808 to 9223372036854775807"},
             {R"({"Flag": 1})", "AssetDataPath.Flag must be true or false"},
             {R"({"Ratio": "7777"})", "AssetDataPath.Ratio must be a number"},
             {R"({"Ratio": 1e300})", "AssetDataPath.Ratio must be a number within the range of a float"},
             {R"({"Host": 7777})", "AssetDataPath.Host must be a string"},
             {R"({"Host": null})", "AssetDataPath.Host must be a string"},
             {R"({"Hosts": ["ok", 7777]})", "AssetDataPath.Hosts must be a list of strings"},
             {R"({"Range": "7777"})", "AssetDataPath.Range must be a text \"low-high\""},
             {R"({"Hostt": "7777"})", "AssetDataPath.Hostt is not a known setting"},
         }) {
        SCOPED_TRACE(c.json);
        Vars v;
        std::string error = ApplyError(c.json, v);
        EXPECT_EQ(error, "settings file release.json: " + c.message);
        EXPECT_THAT(error, testing::Not(HasSubstr("7777")));
    }
}

TEST(SettingsTest, ApplyIsAllOrNothing) {
    Vars v;
    // Host and Flag are valid and come first in the text, yet both must stay untouched because
    // ChannelStatus fails. The two problems are collected into one message instead of stopping at
    // the first.
    std::string error =
        ApplyError(R"({"Host": "new.example", "Flag": true, "ChannelStatus": "x", "Extra": 1})", v);
    EXPECT_EQ(error,
              "settings file release.json: AssetDataPath.ChannelStatus must be an integer; "
              "AssetDataPath.Extra is not a known setting");
    EXPECT_EQ(v.host, "default");
    EXPECT_FALSE(v.flag);
}

TEST(SettingsTest, FileErrorsGiveTheFileAndPosition) {
    struct Case {
        std::string text;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"{\n  \"A\": {\n    \"x\": 1,\n  }\n}", "invalid JSON at line 4, column 3: "},
             {"", "invalid JSON at line 1, column 1: The document is empty."},
             {"{\"A\": {\"x\": \"\xff\"}}", "invalid JSON at line 1, column 14: Invalid encoding in string."},
             {"[]", "the top level must be an object of sections"},
             {R"({"A": 5})", "section \"A\" must be an object of settings"},
             {R"({"A": {}, "A": {}})", "section \"A\" appears twice"},
             {R"({"A": {"k": 1, "k": 2}})", "A.k appears twice"},
         }) {
        SCOPED_TRACE(c.text);
        try {
            Parse(c.text);
            FAIL() << "accepted";
        } catch (const SettingsError& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("settings file release.json: " + c.message));
        }
    }
}

TEST(SettingsTest, LoadsFromDiskAndFindsSectionsNobodyRead) {
    testing_support::TempDir dir;
    auto path =
        dir.Write("dev.json", R"({"AssetDataPath": {"IsLog": true}, "Voice": {}, "Typo": {}})").string();
    SettingsFile f = SettingsFile::Load(path);
    EXPECT_THAT(f.sectionNames(), testing::ElementsAre("AssetDataPath", "Voice", "Typo"));
    EXPECT_EQ(f.Section("Missing"), nullptr);
    const SettingsSection* s = f.Section("AssetDataPath");
    ASSERT_NE(s, nullptr);
    EXPECT_THAT(s->keys(), testing::ElementsAre("IsLog"));
    // The result can be ignored because asking for a section is what marks it as read. Listing the
    // names above does not, which is why Typo is still reported.
    f.Section("Voice");
    try {
        f.CheckAllSectionsUsed();
        FAIL() << "accepted";
    } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "settings file " + path + ": section \"Typo\" is not read by anything");
    }
    f.Section("Typo");
    EXPECT_NO_THROW(f.CheckAllSectionsUsed());

    try {
        SettingsFile::Load(dir.str() + "/none.json");
        FAIL() << "accepted";
    } catch (const SettingsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "settings file " + dir.str() + "/none.json: cannot read: No such file or directory");
    }
}

// These mistakes lie in the program and not in a file, so they throw std::invalid_argument instead
// of SettingsError, and they do so at Bind, before a file is applied.
TEST(SettingsTest, BindingMistakesAreProgrammingErrors) {
    SettingsBinder b;
    int x = 0;
    b.Bind("X", &x);
    EXPECT_THROW(b.Bind("X", &x), std::invalid_argument);
    // The cast gives the null pointer a type, without which Bind could not tell that an int is
    // meant.
    EXPECT_THROW(b.Bind("Y", static_cast<int*>(nullptr)), std::invalid_argument);
}

}  // namespace
