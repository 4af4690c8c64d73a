/*
 * Tests PlayerPrefs, a store with static functions that keeps typed values in memory and writes
 * them to prefs.json in the directory given to Open. Values are changed with the setters, written
 * by Save, by Close or at the end of a frame, and then read back after a restart. Damaged stores
 * are planted on disk between Close and Open, and the log captured by the engine fixture shows
 * what was reported. Since the state is shared by the whole process, the fixture closes the store
 * after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/io/File.h"
#include "engine/io/PlayerPrefs.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

class PlayerPrefsTest : public testing_support::EngineTest {
protected:
    // The store outlives a single test, so it is closed here, before the engine goes down;
    // otherwise the next test would start with this one's values and directory.
    void TearDown() override {
        PlayerPrefs::Close();
        EngineTest::TearDown();
    }
    /// Closes and opens again: what a restart of the client sees.
    void Restart() {
        // Close writes unsaved changes and then forgets the values. The HasKey check confirms that
        // memory is empty, so whatever is found after Open came from the file.
        PlayerPrefs::Close();
        EXPECT_FALSE(PlayerPrefs::HasKey("UserID"));
        PlayerPrefs::Open(dir_.str());
    }
    std::string StoreFile() const { return dir_.str() + "/prefs.json"; }

    // A member is destroyed after TearDown has run, so the directory object still exists when
    // Close writes the store.
    testing_support::TempDir dir_;
};

TEST_F(PlayerPrefsTest, ValuesSurviveARestart) {
    PlayerPrefs::Open(dir_.str());
    PlayerPrefs::SetInt("UserAgreement", 1);
    // 0.1f has no exact decimal form, and the check after the restart is for equality, so the text
    // in the file must lead back to the same float.
    PlayerPrefs::SetFloat("Volume", 0.1f);
    PlayerPrefs::SetString("UserID", "10023");
    // The nul is added as a single char because building a std::string from a literal stops at the
    // first nul, which would cut off the rest of the text.
    const std::string odd = std::string("quote\" back\\slash\nnew line \xe4\xb8\xad") + '\0' + "nul";
    PlayerPrefs::SetString("key \"with\" quotes", odd);
    // JSON has no number for infinity, so the store must carry it in some other way and still
    // return it as a float.
    PlayerPrefs::SetFloat("Inf", INFINITY);
    PlayerPrefs::SetInt("Gone", 5);
    PlayerPrefs::DeleteKey("Gone");
    EXPECT_TRUE(PlayerPrefs::Save());
    Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("UserAgreement"), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("Volume"), 0.1f);
    EXPECT_EQ(PlayerPrefs::GetString("UserID"), "10023");
    EXPECT_EQ(PlayerPrefs::GetString("key \"with\" quotes"), odd);
    EXPECT_EQ(PlayerPrefs::GetFloat("Inf"), INFINITY);
    EXPECT_FALSE(PlayerPrefs::HasKey("Gone"));
    EXPECT_TRUE(Logged(LogType::Error).empty());

    // No Save follows: the Close inside Restart has to write the emptied store, or the old entries
    // would come back.
    PlayerPrefs::DeleteAll();
    Restart();
    EXPECT_FALSE(PlayerPrefs::HasKey("UserAgreement"));
}

TEST_F(PlayerPrefsTest, AChangeIsSavedAtTheEndOfTheFrame) {
    PlayerPrefs::Open(dir_.str());
    PlayerPrefs::SetString("UserID", "42");
    EXPECT_TRUE(PlayerPrefs::dirty());
    EXPECT_FALSE(File::Exists(StoreFile()));  // nothing written in the middle of a frame
    Frames(1);
    EXPECT_FALSE(PlayerPrefs::dirty());
    // Read the file as a new process would, without closing (Close would save too).
    testing_support::TempDir other;
    std::filesystem::copy_file(StoreFile(), other.path() / "prefs.json");
    PlayerPrefs::Open(other.str());
    EXPECT_EQ(PlayerPrefs::GetString("UserID"), "42");
}

// A getter never converts between types: the string "12" isn't parsed as an int and the int 12
// isn't widened to a float. The defaults differ from the stored values, so a conversion would
// show.
TEST_F(PlayerPrefsTest, AValueReadAsAnotherTypeGivesTheDefault) {
    PlayerPrefs::Open(dir_.str());
    PlayerPrefs::SetString("s", "12");
    PlayerPrefs::SetInt("i", 12);
    PlayerPrefs::SetFloat("f", 1.5f);
    Restart();  // the types are kept in the file too
    EXPECT_EQ(PlayerPrefs::GetInt("s", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(PlayerPrefs::GetString("f", "dflt"), "dflt");
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("i", -1), 12);
    EXPECT_TRUE(PlayerPrefs::HasKey("s"));
    PlayerPrefs::SetInt("s", 3);  // another type replaces the value
    EXPECT_EQ(PlayerPrefs::GetInt("s"), 3);
    EXPECT_EQ(PlayerPrefs::GetString("s", "none"), "none");
}

TEST_F(PlayerPrefsTest, ACorruptStoreIsReportedKeptAsideAndReplaced) {
    struct Case {
        std::string content;
        std::string problem;
    };
    const std::string good =
        R"({"format":"kestrel-prefs","version":1,"entries":{"a":{"type":"int","value":1}}})";
    // The cases go from the outside in: text that doesn't parse, a wrong top level, a wrong format
    // or version, then single bad entries. 3000000000 is valid JSON but lies above 2147483647, the
    // largest 32-bit int.
    for (
        const Case& c : std::vector<Case>{
            {"", "invalid JSON at byte 0"},
            {R"({"format":"kestrel-prefs","version":1,"entries":{"a":{"type":"int","value":1})",
             "invalid JSON"},
            {"[1,2]", "the top level is not an object"},
            {R"({"entries":{}})", "\"format\" is not \"kestrel-prefs\""},
            {R"({"format":"kestrel-prefs","version":2,"entries":{}})", "version 2 is not supported"},
            {R"({"format":"kestrel-prefs","version":1,"entries":{"n":{"type":"int","value":"SECRET"}}})",
             "entry \"n\" of type int has a value that is not a 32-bit integer"},
            {R"({"format":"kestrel-prefs","version":1,"entries":{"n":{"type":"int","value":3000000000}}})",
             "not a 32-bit integer"},
            {R"({"format":"kestrel-prefs","version":1,"entries":{"n":{"type":"blob","value":1}}})",
             "entry \"n\" has the unknown type \"blob\""},
            {R"({"format":"kestrel-prefs","version":1,"entries":{"n":{"type":"int","value":1},"n":{"type":"int","value":2}}})",
             "entry \"n\" appears twice"},
        }) {
        SCOPED_TRACE(c.content);
        log_.clear();
        // Close comes before the bad file is planted, because closing may save and would then
        // overwrite it. The old ".corrupt" file is deleted so that the copy checked below can only
        // come from this case.
        PlayerPrefs::Close();
        File::Delete(StoreFile() + ".corrupt");
        File::WriteAllTextAtomic(StoreFile(), c.content);
        PlayerPrefs::Open(dir_.str());  // never throws
        auto errors = Logged(LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(StoreFile()));
        EXPECT_THAT(errors[0], HasSubstr(c.problem));
        EXPECT_THAT(errors[0], HasSubstr(StoreFile() + ".corrupt"));
        // The message names the entry and its type but must leave out the value, since stored
        // values may be private and logs get passed around.
        EXPECT_THAT(errors[0], testing::Not(HasSubstr("SECRET")));
        EXPECT_EQ(File::ReadAllText(StoreFile() + ".corrupt"), c.content);
        // One bad entry rejects the whole store. In the duplicate case the first "n" is valid by
        // itself, yet it isn't kept.
        EXPECT_FALSE(PlayerPrefs::HasKey("n"));
        // The fresh store is on disk already and works.
        PlayerPrefs::SetInt("after", 1);
        Restart();
        EXPECT_EQ(PlayerPrefs::GetInt("after"), 1);
        // Still the one error from above: the restart read the replacement file without a new
        // complaint.
        EXPECT_EQ(Logged(LogType::Error).size(), 1u);
    }
    // The good file of the same shape loads without complaint.
    log_.clear();
    PlayerPrefs::Close();
    File::WriteAllTextAtomic(StoreFile(), good);
    PlayerPrefs::Open(dir_.str());
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

// A float written out in full (a zero with many decimals, a tiny value) reads as its value: it used
// to come back as a huge garbage number, which threw the whole store away as "out of range".
TEST_F(PlayerPrefsTest, LongFloatTextsReadExactlyAndKeepTheStore) {
    // With 30 zeros after the point, Volume is exactly zero and Tiny is 0.75e-30, that is 7.5e-31.
    // Gain has a digit far beyond float precision and must round to 0.75.
    const std::string zeros(30, '0');
    File::WriteAllTextAtomic(StoreFile(), R"({"format": "kestrel-prefs", "version": 1, "entries": {
        "UserAgreement": {"type": "int", "value": 1},
        "UserID": {"type": "string", "value": "10023"},
        "Volume": {"type": "float", "value": 0.)" +
                                              zeros + R"(},
        "Tiny": {"type": "float", "value": 0.)" +
                                              zeros + R"(75},
        "Gain": {"type": "float", "value": 0.750000000000000000000000000000000000000000000000001}}})");
    PlayerPrefs::Open(dir_.str());
    EXPECT_TRUE(Logged(LogType::Error).empty());
    EXPECT_EQ(PlayerPrefs::GetInt("UserAgreement"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("UserID"), "10023");
    // The default of -1 tells a stored zero apart from a missing entry.
    EXPECT_EQ(PlayerPrefs::GetFloat("Volume", -1.0f), 0.0f);
    EXPECT_EQ(PlayerPrefs::GetFloat("Tiny"), static_cast<float>(7.5e-31));
    EXPECT_EQ(PlayerPrefs::GetFloat("Gain"), 0.75f);

    // A number too long to be real is a clear error; the file is kept aside, not lost.
    PlayerPrefs::Close();
    // The value is 362 characters long, so parsing stops with an error even though the number is
    // mathematically zero.
    const std::string hostile = R"({"format": "kestrel-prefs", "version": 1, "entries": {
        "Volume": {"type": "float", "value": 0.)" +
                                std::string(360, '0') + "}}}";
    File::WriteAllTextAtomic(StoreFile(), hostile);
    log_.clear();
    PlayerPrefs::Open(dir_.str());
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("Number too long."));
    EXPECT_EQ(File::ReadAllText(StoreFile() + ".corrupt"), hostile);
}

TEST_F(PlayerPrefsTest, AnUnreadableStoreIsReportedAndReplaced) {
    // The inner folder makes the directory non-empty. It must turn up under ".corrupt" with its
    // content, and a regular file must take its old place.
    std::filesystem::create_directories(StoreFile() + "/inside");  // a directory where the file should be
    PlayerPrefs::Open(dir_.str());
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("is a directory"));
    EXPECT_TRUE(File::DirectoryExists(StoreFile() + ".corrupt/inside"));
    EXPECT_TRUE(File::Exists(StoreFile()));
}

TEST_F(PlayerPrefsTest, ValuesSetBeforeOpenAreKeptAndWin) {
    {
        PlayerPrefs::Open(dir_.str());
        PlayerPrefs::SetString("UserID", "old");
        PlayerPrefs::SetInt("Other", 2);
        PlayerPrefs::Close();
    }
    // With no store open, values are held in memory. Open then merges the file beneath them:
    // "UserID" keeps "new" over the stored "old", while "Other" comes from the file.
    PlayerPrefs::SetString("UserID", "new");  // before the store is opened
    EXPECT_FALSE(PlayerPrefs::Save());        // nowhere to write yet
    PlayerPrefs::Open(dir_.str());
    EXPECT_EQ(PlayerPrefs::GetString("UserID"), "new");
    EXPECT_EQ(PlayerPrefs::GetInt("Other"), 2);
    // The merged result differs from the file, which still says "old", so it has to count as
    // unsaved.
    EXPECT_TRUE(PlayerPrefs::dirty());
}

TEST_F(PlayerPrefsTest, ASaveFailureIsLoggedOnceAndRetriedEachFrame) {
    std::string sub = dir_.str() + "/data";
    PlayerPrefs::Open(sub);
    std::filesystem::remove_all(sub);  // the data directory vanishes
    PlayerPrefs::SetInt("x", 1);
    // The save fails in each of the three frames but is logged once, so a lasting problem doesn't
    // flood the log.
    Frames(3);
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(sub + "/prefs.json"));
    // A failed save leaves the change marked as unsaved. That is what makes the next frame try
    // again once the directory is back, without another SetInt.
    EXPECT_TRUE(PlayerPrefs::dirty());
    std::filesystem::create_directories(sub);
    Frames(1);
    EXPECT_FALSE(PlayerPrefs::dirty());
    EXPECT_TRUE(File::Exists(sub + "/prefs.json"));
}

}  // namespace
