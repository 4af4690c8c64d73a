// Runs the real pack tool on temporary folders and reads its output back as the client would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/io/File.h"
#include "support/PackTool.h"
#include "support/TempDir.h"
#include "update/HotFixVersion.h"

using namespace ardenvale;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

using RunResult = testing_support::CommandResult;

using testing_support::RunPackTool;

// directory_iterator gives entries in an unspecified order, so the names are sorted to let tests
// compare them with == against a sorted list. Subfolders are not entered; a folder would appear as
// one name.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh fixture, and so its own four input files under "in". They are created out
// of name order, so a list that merely followed creation order would not pass the sorting check.
class PackToolTest : public testing::Test {
protected:
    void SetUp() override {
        dir.Write("in/c3d4", "third file");
        dir.Write("in/a1b2", "");  // an empty file is a file too
        // 70000 bytes is more than a 16-bit size can hold, so a size field cut to 16 bits would
        // show up as a wrong number.
        dir.Write("in/ff00", std::string(70000, 'x'));
        dir.Write("in/b5e6", "second");
    }
    std::string In() const { return dir.str() + "/in"; }
    TempDir dir;
};

// The list is checked twice over: parsed through ReadHotFixVersion for its meaning, and as raw
// text for the exact row format. The single quotes in the command keep the shell from expanding
// the globs, so the tool itself has to match them: 'a*' takes a1b2 and '?5e6' takes b5e6. --local
// may be repeated.
TEST_F(PackToolTest, VersionListsEveryFileSortedWithDigestsSizesAndLocalGlobs) {
    RunResult r =
        RunPackTool("version --dir " + In() + " --res-version 1001014 --local 'a*' --local '?5e6' --out " +
                    dir.str() + "/list");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, "");

    const std::string text = dir.Read("list");
    EXPECT_THAT(text, testing::StartsWith("1001014,True\n"));
    HotFixVersion v = HotFixFormat::ReadHotFixVersion(kestrel::File::ReadAllBytes(dir.str() + "/list"));
    EXPECT_EQ(v.ResVersion, 1001014);
    EXPECT_TRUE(v.IsResFull);
    std::vector<std::string> order;
    for (const HotFixFile& f : v.ResFileByName)
        order.push_back(f.Name);
    // Iterating ResFileByName gives the rows in list order, so this checks the order in the file
    // itself and not one made by the test.
    EXPECT_EQ(order, (std::vector<std::string>{"a1b2", "b5e6", "c3d4", "ff00"}));
    for (const HotFixFile& f : v.ResFileByName) {
        std::vector<uint8_t> bytes = kestrel::File::ReadAllBytes(In() + "/" + f.Name);
        EXPECT_EQ(f.MD5, HotFixFormat::Md5Hex(bytes)) << f.Name;
        EXPECT_EQ(f.Size, static_cast<int64_t>(bytes.size())) << f.Name;
        EXPECT_EQ(f.Local, f.Name == "a1b2" || f.Name == "b5e6") << f.Name;
    }
    // a1b2 has no bytes, so its row carries the MD5 of empty input and size 0 instead of being
    // left out.
    EXPECT_EQ(v.ResFileByName.Find("a1b2")->MD5, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(v.ResFileByName.Find("ff00")->Size, 70000);
    // Local rows carry the fourth field, the others three.
    EXPECT_THAT(text, testing::HasSubstr("\na1b2,d41d8cd98f00b204e9800998ecf8427e,0,True\n"));
    // "third file" is 10 bytes long. The line break straight after the 10 shows that no fourth
    // field follows.
    EXPECT_THAT(text, testing::HasSubstr("\nc3d4," + v.ResFileByName.Find("c3d4")->MD5 + ",10\n"));

    // Run again with the list inside the folder: a list never names itself.
    r = RunPackTool("version --dir " + In() + " --res-version 1001014 --out " + In() + "/list");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(
        HotFixFormat::ReadHotFixVersion(kestrel::File::ReadAllBytes(In() + "/list")).ResFileByName.size(),
        4u);
    // The run before this one began with no list in the folder. This one finds that earlier list
    // among its inputs, so the tool must also leave out an output file that already exists.
    r = RunPackTool("version --dir " + In() + " --res-version 1001014 --out " + In() + "/list");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_FALSE(HotFixFormat::ReadHotFixVersion(kestrel::File::ReadAllBytes(In() + "/list"))
                     .ResFileByName.Contains("list"));
}

// Publishing copies each input under its name and digest and adds the version file. The folder
// server/res is not created beforehand, so publish has to make it, parents included; the version
// command, in contrast, fails when the folder for its list is missing.
TEST_F(PackToolTest, PublishLaysOutTheServerFolder) {
    // The second section has nothing to do with packing and must not make the tool reject the
    // settings.
    dir.Write("settings.json", R"({"AssetDataPath": {"ResObscur": "k3y"}, "ServerConfig": {"Anything": 1}})");
    RunResult r = RunPackTool("publish --dir " + In() + " --res-version 42 --local ff00 --settings " +
                              dir.str() + "/settings.json --out " + dir.str() + "/server/res");
    ASSERT_EQ(r.code, 0) << r.output;

    // With ResObscur "k3y" the version file is md5("versionk3y").
    const std::string listName = "fde7f1afac81bfdb4c40f20975add61c_42";
    HotFixVersion v =
        HotFixFormat::ReadHotFixVersion(kestrel::File::ReadAllBytes(dir.str() + "/server/res/" + listName));
    EXPECT_EQ(v.ResVersion, 42);
    // The expected names are gathered from the parsed list: one version file plus four served
    // files, five in all. The whole folder is compared later, so a stray or missing file fails the
    // test.
    std::vector<std::string> expected{listName};
    for (const HotFixFile& f : v.ResFileByName) {
        // The digest is part of the served name, so a changed file gets a new name and does not
        // replace the one already served.
        const std::string served = f.Name + "_" + f.MD5;
        expected.push_back(served);
        EXPECT_EQ(kestrel::File::ReadAllBytes(dir.str() + "/server/res/" + served),
                  kestrel::File::ReadAllBytes(In() + "/" + f.Name));
        EXPECT_EQ(f.Local, f.Name == "ff00");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path() / "server/res"), expected);
    EXPECT_EQ(v.ResFileByName.size(), 4u);

    // Without settings the list goes under md5("version").
    r = RunPackTool("publish --dir " + In() + " --res-version 43 --out " + dir.str() + "/server/res");
    ASSERT_EQ(r.code, 0) << r.output;
    // This second publish goes into the folder already filled by version 42. It has to come after
    // the full folder comparison, because it adds another version file.
    EXPECT_TRUE(kestrel::File::Exists(dir.str() + "/server/res/2af72f100c356273d46284f6fd1dfc08_43"));
}

// Each case runs the real tool once and checks its exit code and message. Code 2 means the
// arguments themselves are wrong; code 1 means they parse, but the folders, files or globs they
// name cannot be used.
TEST_F(PackToolTest, BadArgumentsAndInputsGiveOneLineAndFail) {
    // The folder "nested" inside the input is what makes the run fail, since only regular files
    // can be listed.
    dir.Write("sub/in/nested/file", "x");
    // ResObscur is a number here, where the tool needs a string.
    dir.Write("bad.json", R"({"AssetDataPath": {"ResObscur": 5}})");
    // Rows separate their fields with commas, so a comma in a file name would make its row
    // unreadable.
    dir.Write("comma/a,b", "x");
    const std::string out = " --out " + dir.str() + "/list";
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"", 2, "missing command"},
        {"pack --dir " + In() + " --res-version 1" + out, 2, "unknown command \"pack\""},
        {"version --res-version 1" + out, 2, "--dir is required"},
        {"version --dir " + In() + out, 2, "--res-version is required"},
        {"version --dir " + In() + " --res-version 1", 2, "--out is required"},
        {"version --dir " + In() + " --res-version -3" + out, 2, "--res-version needs a non-negative"},
        {"version --dir " + In() + " --res-version 12x" + out, 2, "--res-version needs"},
        {"version --dir " + In() + " --res-version 1 --res-version 2" + out, 2, "given twice"},
        {"version --dir " + In() + " --res-version 1 --verbose" + out, 2, "unknown option \"--verbose\""},
        {"version --dir " + In() + " --res-version 1 --out", 2, "--out needs a value"},
        {"version --dir " + dir.str() + "/missing --res-version 1" + out, 1, "not a directory"},
        {"version --dir " + dir.str() + "/sub/in --res-version 1" + out, 1, "not a regular file"},
        {"version --dir " + dir.str() + "/comma --res-version 1" + out, 1, "cannot be listed"},
        {"version --dir " + In() + " --res-version 1 --local 'zz*'" + out, 1, "--local zz* matches no file"},
        {"version --dir " + In() + " --res-version 1 --settings " + dir.str() + "/nope.json" + out, 1,
         "nope.json"},
        {"version --dir " + In() + " --res-version 1 --settings " + dir.str() + "/bad.json" + out, 1,
         "ResObscur"},
        {"version --dir " + In() + " --res-version 1 --out " + dir.str() + "/no/such/list", 1,
         "does not exist"},
        {"publish --dir " + In() + " --res-version 1 --out " + In(), 1, "must not be the --dir folder"},
        {"publish --dir " + In() + " --res-version 1 --out " + In() + "/c3d4", 1, "not a directory"},
        {"publish --dir " + In() + " --res-version 1 --local 'zz*' --out " + dir.str() + "/pub", 1,
         "--local zz* matches no file"},
    };
    for (const Case& c : cases) {
        RunResult r = RunPackTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
        EXPECT_THAT(r.output, testing::StartsWith("ardenvale-pack: ")) << c.args;
        EXPECT_THAT(r.output, testing::HasSubstr(c.says)) << c.args;
        // Exactly one line break means one complete line: no usage text after it and no second
        // error.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    // Nothing was written by any failing run, and the input is untouched.
    EXPECT_FALSE(kestrel::File::Exists(dir.str() + "/list"));
    // The last case has a good output path and a glob that matches nothing. It must not leave even
    // an empty output folder behind.
    EXPECT_FALSE(kestrel::File::Exists(dir.str() + "/pub"));
    // Two cases point --out at the input folder or at a file in it, so a publish that wrote before
    // checking would show up here as extra names.
    EXPECT_EQ(Names(dir.path() / "in"), (std::vector<std::string>{"a1b2", "b5e6", "c3d4", "ff00"}));
}

}  // namespace
