// The fonts list: loading, lookup by name, candidate files and errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "TextTestSupport.h"
#include "engine/core/Log.h"
#include "engine/ui/Font.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

// Must be installed on the machine that runs the tests; it is the candidate that really opens.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Runs f and returns the message of the FontError it throws. The fixed text returned when nothing
// is thrown contains none of the expected fragments, so a call that wrongly succeeds fails the
// check. Other exception types pass through to the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FontError& e) {
        return e.what();
    }
    return "(no FontError)";
}

class FontLibraryTest : public testing_support::EngineTest {
protected:
    // The fonts list is global, so without this a list loaded by one test would still be in force
    // in the next.
    void TearDown() override {
        FontLibrary::Clear();
        EngineTest::TearDown();
    }
    testing_support::TempDir dir_;
};

}  // namespace

TEST_F(FontLibraryTest, PackagedListNamesTheDebianFontsAndADefault) {
    text_test::LoadContentFonts();
    EXPECT_EQ(FontLibrary::defaultFontName(), "Noto Sans CJK SC");
    auto font = FontLibrary::GetDefault();
    EXPECT_EQ(font->facePaths().at(0), "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    EXPECT_EQ(font, FontLibrary::Get("Noto Sans CJK SC"));  // opened once, shared
    for (const auto& name : FontLibrary::FontNames())
        EXPECT_NO_THROW(FontLibrary::Get(name)) << name;
    // A fallback that cannot open is logged and not thrown, so the loop above would miss it; the
    // empty error log covers that case.
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

TEST_F(FontLibraryTest, FontWhoseFilesAreAllMissingIsAnErrorNamingEveryPath) {
    // The list sits in a subfolder to show that relative candidates are resolved against the
    // list's own folder: packaged/Ghost.ttc is looked for under fonts/, while the absolute path is
    // used as it stands.
    auto list = dir_.Write("fonts/fonts.json", R"({"format": 1, "fonts": {
        "Ghost": {"files": ["/nonexistent/Ghost.ttf", "packaged/Ghost.ttc"]}}})");
    // Loading succeeds although neither file exists, because a missing file only becomes an error
    // when Get asks for the font.
    FontLibrary::Load(list.string());
    std::string error = ErrorOf([] { FontLibrary::Get("Ghost"); });
    EXPECT_THAT(error, HasSubstr("\"Ghost\""));
    EXPECT_THAT(error, HasSubstr("/nonexistent/Ghost.ttf does not exist"));
    EXPECT_THAT(error, HasSubstr((dir_.path() / "fonts/packaged/Ghost.ttc").string() + " does not exist"));
    // Asking again fails the same way (nothing half-made is cached).
    EXPECT_EQ(ErrorOf([] { FontLibrary::Get("Ghost"); }), error);
}

TEST_F(FontLibraryTest, FirstUsableCandidateWinsAndBrokenFilesAreNamedWithTheReason) {
    dir_.Write("broken.ttf", "this is not a font");
    // Sans has three candidates in order: one that is absent, one that exists but is no font, and
    // one that opens. Get has to pass over both kinds of failure to reach the third. The raw
    // string is cut in two so that the path constant can be joined in.
    auto list = dir_.Write("fonts.json", std::string(R"({"format": 1, "fonts": {
        "Sans": {"files": ["missing.ttf", "broken.ttf", ")") +
                                             kDejaVu + R"("]},
        "Broken": {"files": ["broken.ttf"]}}})");
    FontLibrary::Load(list.string());
    EXPECT_EQ(FontLibrary::Get("Sans")->facePaths().at(0), kDejaVu);
    std::string error = ErrorOf([] { FontLibrary::Get("Broken"); });
    EXPECT_THAT(error, HasSubstr((dir_.path() / "broken.ttf").string()));
    EXPECT_THAT(error, HasSubstr("unknown file format"));
    // A name missing from the list gives a different message from a listed font with no usable
    // file.
    EXPECT_THAT(ErrorOf([] { FontLibrary::Get("Serif"); }), HasSubstr("\"Serif\" is not in the fonts list"));
}

TEST_F(FontLibraryTest, FallbackThatCannotOpenIsLoggedAndLeftOut) {
    auto list = dir_.Write("fonts.json", std::string(R"({"format": 1, "fonts": {
        "Sans": {"files": [")") + kDejaVu + R"("], "fallbacks": ["Gone"]},
        "Gone": {"files": ["gone.ttf"]}}})");
    FontLibrary::Load(list.string());
    auto font = FontLibrary::Get("Sans");
    // A bad fallback costs only itself: Get still returns Sans, and the failure goes to the log
    // once instead of being thrown.
    EXPECT_TRUE(font->fallbacks().empty());
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_THAT(Logged(LogType::Error)[0], HasSubstr("fallback \"Gone\" of font \"Sans\""));
}

TEST_F(FontLibraryTest, BadListsAreRefusedWithThePlaceAndTheOldListStays) {
    // A good list goes in first, so that the checks at the end can tell a refused load from one
    // that wiped the old list.
    text_test::LoadContentFonts();
    struct Case {
        const char* json;
        const char* expected;
    };
    // Places are written as paths from the root $: a member is .name, an array element is [0], and
    // a key with a space is quoted in brackets, as in the last row. The row with "file" in place
    // of "files" shows that the unknown key is reported, not the key that is absent because of it.
    const Case cases[] = {
        {R"({"format": 1, "fonts": {)", "malformed JSON"},
        {R"([1, 2])", "$: expected an object"},
        {R"({"fonts": {"A": {"files": ["a.ttf"]}}})", "missing key \"format\""},
        {R"({"format": 2, "fonts": {"A": {"files": ["a.ttf"]}}})", "$.format: unsupported format version"},
        {R"({"format": 1, "fonts": {"A": {"files": ["a.ttf"]}}, "colour": 1})", "$.colour: unknown key"},
        {R"({"format": 1, "fonts": {"A": {"file": ["a.ttf"]}}})", "$.fonts.A.file: unknown key"},
        {R"({"format": 1, "fonts": {"A": {"files": []}}})", "$.fonts.A.files: expected at least one entry"},
        {R"({"format": 1, "fonts": {"A": {"files": "a.ttf"}}})",
         "$.fonts.A.files: expected an array of strings"},
        {R"({"format": 1, "fonts": {"A": {"files": [3]}}})", "$.fonts.A.files[0]: expected a string"},
        {R"({"format": 1, "fonts": {"A": {"files": ["a.ttf"], "face": -1}}})",
         "$.fonts.A.face: expected a face index"},
        {R"({"format": 1, "fonts": {"A": {"files": ["a"]}, "A": {"files": ["b"]}}})",
         "$.fonts.A: duplicate key"},
        {R"({"format": 1, "fonts": {"A": {"files": ["a"], "fallbacks": ["B"]}}})",
         "$.fonts.A.fallbacks[0]: \"B\" is not a font of this list"},
        {R"({"format": 1, "fonts": {"A": {"files": ["a"], "fallbacks": ["B"]}, "B": {"files": ["b"], "fallbacks": ["A"]}}})",
         "fallback cycle"},
        {R"({"format": 1, "default": "Z", "fonts": {"A": {"files": ["a"]}}})",
         "$.default: \"Z\" is not a font"},
        {R"({"format": 1, "fonts": {}})", "$.fonts: no fonts listed"},
        {R"({"format": 1, "fonts": {"Two words": {"files": [1]}}})", "$.fonts[\"Two words\"].files[0]"},
    };
    for (const auto& c : cases) {
        // Every row reuses the same file name, and the message has to give that file's full path
        // followed by the place inside it.
        auto file = dir_.Write("bad.json", c.json);
        std::string error = ErrorOf([&] { FontLibrary::Load(file.string()); });
        EXPECT_THAT(error, HasSubstr(file.string() + ": ")) << c.json;
        EXPECT_THAT(error, HasSubstr(c.expected)) << c.json;
    }
    // A list file that does not exist is reported as a FontError too, not as some other exception.
    EXPECT_THAT(ErrorOf([&] { FontLibrary::Load((dir_.path() / "absent.json").string()); }),
                HasSubstr("absent.json"));
    // The packaged list is still the one in force.
    EXPECT_EQ(FontLibrary::defaultFontName(), "Noto Sans CJK SC");
    // Opening the font shows that the entries survived as well as the default name.
    EXPECT_NO_THROW(FontLibrary::GetDefault());
}
