// File lists of the update: reading, writing, hashed names and size texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/AssetDataPath.h"
#include "update/HotFixVersion.h"

using namespace ardenvale;

namespace {

// Pins the text format of the update's file lists by feeding literal texts to the reader and
// comparing what comes back with expected rows, then writing such rows and reading them again. The
// larger tests loop over tables of cases with EXPECT checks, so one failing case does not hide the
// next. The name tests change the static AssetDataPath::ResObscur between checks, which makes the
// order of their statements matter.
HotFixFile Row(std::string name, std::string md5, int64_t size, bool local = false) {
    return HotFixFile{std::move(name), std::move(md5), size, local};
}

// Copies the rows in the map's own iteration order, so comparing the vectors checks the order as
// well as the contents.
std::vector<HotFixFile> Rows(const HotFixVersion& v) {
    return {v.ResFileByName.begin(), v.ResFileByName.end()};
}

TEST(HotFixVersionTest, ReadsTheFormatsRules) {
    struct Case {
        std::string text;
        int version;
        bool full;
        std::vector<HotFixFile> rows;
    };
    // Empty text is no error: it reads as version 0, not full, without rows. Blank lines may stand
    // even ahead of the header, the last line needs no line end, and a missing fourth field means
    // not local. The size 3000000000 lies above 2147483647, so a signed 32-bit size would fail
    // here.
    const Case cases[] = {
        {"1001013,True\nab12,9f0e,1024\n", 1001013, true, {Row("ab12", "9f0e", 1024)}},
        {"", 0, false, {}},
        {"5,false\n", 5, false, {}},
        {"5, tRuE \r\n", 5, true, {}},
        {"\n\n5,FALSE\n\nA,m,1,  TRUE\n\n\nB,n,2,false",
         5,
         false,
         {Row("A", "m", 1, true), Row("B", "n", 2)}},
        // Rows keep the order of the lines, not of the names.
        {"7,True\nz,1,0\na,2,3000000000\nm,3,4,True\n",
         7,
         true,
         {Row("z", "1", 0), Row("a", "2", 3000000000), Row("m", "3", 4, true)}},
        // Name and digest are taken as they stand: nothing but the booleans is trimmed.
        {"7,True\n A,m ,1\nB,,2\n", 7, true, {Row(" A", "m ", 1), Row("B", "", 2)}},
        // Lines ending in "\r\n", blank ones included.
        {"7,True\r\n\r\nA,m,1\r\nB,n,2,True\r\nC,o,3\r",
         7,
         true,
         {Row("A", "m", 1), Row("B", "n", 2, true), Row("C", "o", 3)}},
    };
    for (const Case& c : cases) {
        HotFixVersion v = HotFixFormat::ReadHotFixVersion(c.text);
        EXPECT_EQ(v.ResVersion, c.version) << c.text;
        EXPECT_EQ(v.IsResFull, c.full) << c.text;
        EXPECT_EQ(Rows(v), c.rows) << c.text;
    }
    std::vector<uint8_t> empty;
    EXPECT_EQ(HotFixFormat::ReadHotFixVersion(empty), HotFixVersion{});
}

TEST(HotFixVersionTest, MalformedListsFailNamingTheLine) {
    struct Case {
        std::string text;
        int line;
        std::string says;
    };
    // Numbers too large for their type must be refused, not wrapped: 99999999999 exceeds a 32-bit
    // version and the twenty-digit size exceeds 64 bits.
    const Case cases[] = {
        {"x,True", 1, "version \"x\" is not a decimal number"},
        {"99999999999,True", 1, "version"},
        {"5", 1, "header needs 2 fields"},
        {"5,True,1", 1, "header needs 2 fields"},
        {"5,yes", 1, "full flag \"yes\""},
        {"\n5,True\nA,m", 3, "a row needs 3 or 4 fields"},
        {"5,True\nA,m,1,True,x", 2, "a row needs 3 or 4 fields"},
        {"5,True\nA,m, 1", 2, "size \" 1\" is not a decimal number"},
        {"5,True\nA,m,1\r\r\n", 2, "size \"1\\r\""},  // only one "\r" belongs to the line end
        {"5,True\nA,m,1.5", 2, "size"},
        {"5,True\nA,m,99999999999999999999", 2, "size"},
        {"5,True\nA,m,-1", 2, "is negative"},
        {"5,True\nA,m,1,maybe", 2, "local flag \"maybe\""},
        {"5,True\n,m,1", 2, "the name is empty"},
        {"5,True\nA,m,1\n\nA,n,2", 4, "name \"A\" is listed twice"},
    };
    for (const Case& c : cases) {
        try {
            HotFixFormat::ReadHotFixVersion(c.text);
            // Without this, a malformed list that reads without throwing would pass the test
            // unnoticed.
            ADD_FAILURE() << "read without error: " << c.text;
        } catch (const HotFixFormatError& e) {
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_THAT(e.what(), testing::StartsWith("file list line " + std::to_string(c.line) + ": "));
            EXPECT_THAT(e.what(), testing::HasSubstr(c.says)) << c.text;
        }
    }
}

TEST(HotFixVersionTest, WritesServerAndInterimListsThatReadBack) {
    HotFixVersion v;
    v.ResVersion = 1001014;
    v.IsResFull = true;
    // The names are added out of alphabetical order, so a writer that sorted them would fail the
    // comparisons below.
    v.ResFileByName.Add(Row("c0ffee", "aa", 10, true));
    v.ResFileByName.Add(Row("0bad", "bb", 0));
    v.ResFileByName.Add(Row("beef", "cc", 3000000000));

    // The local flag is written only when set: the first row gets a fourth field, the other two
    // end after the size.
    const std::string server = HotFixFormat::Write(v, HotFixListStyle::Server);
    EXPECT_EQ(server, "1001014,True\nc0ffee,aa,10,True\n0bad,bb,0\nbeef,cc,3000000000\n");
    EXPECT_EQ(HotFixFormat::ReadHotFixVersion(server), v);

    // The interim style writes False although v is full, and drops the local flag of "c0ffee". The
    // result therefore cannot equal v and is compared piece by piece.
    const std::string interim = HotFixFormat::Write(v, HotFixListStyle::Interim);
    EXPECT_EQ(interim, "1001014,False\nc0ffee,aa,10\n0bad,bb,0\nbeef,cc,3000000000\n");
    HotFixVersion back = HotFixFormat::ReadHotFixVersion(interim);
    EXPECT_EQ(back.ResVersion, 1001014);
    EXPECT_FALSE(back.IsResFull);
    EXPECT_EQ(Rows(back),
              (std::vector{Row("c0ffee", "aa", 10), Row("0bad", "bb", 0), Row("beef", "cc", 3000000000)}));

    // The pieces the downloads append to their interim text.
    EXPECT_EQ(HotFixFormat::HeaderLine(12, false) + HotFixFormat::RowLine(Row("n", "d", 5, true), false),
              "12,False\nn,d,5\n");

    // A row that could not be read back is refused instead of written.
    for (const HotFixFile& bad :
         {Row("", "d", 1), Row("a,b", "d", 1), Row("a\nb", "d", 1), Row("a", "d,e", 1), Row("a", "d", -1)}) {
        // Add stays outside the EXPECT_THROW, so the refusal has to come from Write. A comma in a
        // name would read back as an extra field, and a line feed would split the row in two.
        HotFixVersion w;
        w.ResFileByName.Add(bad);
        EXPECT_THROW(HotFixFormat::Write(w, HotFixListStyle::Server), std::invalid_argument) << bad.Name;
    }
}

TEST(HotFixVersionTest, FileMapKeepsLineOrderAndRefusesDuplicates) {
    HotFixFileMap map;
    EXPECT_TRUE(map.Add(Row("b", "1", 1)));
    EXPECT_TRUE(map.Add(Row("a", "2", 2)));
    EXPECT_TRUE(map.Add(Row("c", "3", 3)));
    // A refused duplicate leaves the first entry untouched: the digest of "a" stays "2", not
    // "other".
    EXPECT_FALSE(map.Add(Row("a", "other", 9)));
    EXPECT_EQ(map.Find("a")->MD5, "2");
    // Removing the first entry moves the others forward, so the later lookup of "c" shows that
    // names still lead to the right rows.
    EXPECT_TRUE(map.Remove("b"));
    EXPECT_FALSE(map.Remove("b"));
    EXPECT_EQ(map.Find("b"), nullptr);
    EXPECT_EQ(map.Find("c")->Size, 3);
    std::vector<std::string> names;
    for (const HotFixFile& f : map)
        names.push_back(f.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
}

TEST(HotFixVersionTest, Md5ByStringLowerCasesTheNameThenAddsTheObscurer) {
    EXPECT_EQ(HotFixFormat::GetMd5ByString("Version"), "2af72f100c356273d46284f6fd1dfc08");  // md5("version")
    EXPECT_EQ(HotFixFormat::GetMd5ByString("VERSION"), "2af72f100c356273d46284f6fd1dfc08");
    EXPECT_EQ(HotFixFormat::VersionFileName(), "2af72f100c356273d46284f6fd1dfc08");
    // Takes effect on the next call: the same name now gives another digest, so earlier results
    // must not be reused after a change.
    AssetDataPath::ResObscur = "k3y";
    EXPECT_EQ(HotFixFormat::GetMd5ByString("Version"),
              "fde7f1afac81bfdb4c40f20975add61c");  // md5("versionk3y")
    AssetDataPath::ResObscur = "K3Y";               // the obscurer is taken as it stands
    EXPECT_EQ(HotFixFormat::VersionFileName(), "aa04a98d6c45967aa83743581d43604a");  // md5("versionK3Y")
    AssetDataPath::ResObscur = "";
    // Only ASCII letters are lowered: "V" becomes "v", while the two UTF-8 bytes of the capital
    // "Ä" go into the digest unchanged.
    EXPECT_EQ(HotFixFormat::GetMd5ByString("Version\xC3\x84"),
              "245e7fc3b8afd2a4b975dc9702584e74");  // "versionÄ"
}

TEST(HotFixVersionTest, SizeStrings) {
    struct Case {
        double size;
        const char* text;
    };
    // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in KB and shows as
    // 1024KB rather than 1MB. KB and MB drop trailing zeros (1536 / 1024 gives 1.5KB), whereas GB
    // keeps two decimals (1.50GB). The same 1.125 thus ends as 1.12 in KB and MB but 1.13 in GB.
    const Case cases[] = {
        {0, "0B"},
        {-5, "0B"},
        {512, "512B"},
        {1023.5, "1023.5B"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {1152, "1.12KB"},     // 1.125: halves go to even
        {1178, "1.15KB"},     // 1.150390625
        {1048575, "1024KB"},  // 1023.999...: taken to two decimals
        {1048576, "1MB"},
        {1179648, "1.12MB"},     // 1.125
        {1363148, "1.3MB"},      // 1.29999923...
        {1073741823, "1024MB"},  // single precision rounds up to 2^30
        {1073741824, "1.00GB"},
        {1207959552, "1.13GB"},  // 1.125: fixed two decimals round halves away from zero
        {1610612736, "1.50GB"},
        {1e12, "931.32GB"},
        {1073741824.0 * 9.999, "10.00GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotFixFormat::GetSizeString(c.size), c.text) << c.size;
}

}  // namespace
