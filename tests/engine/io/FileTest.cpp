/*
 * File is run against real directories, and Path against plain strings. Most file tests make a
 * TempDir, write through File or the directory helper, and then look at both the content and the
 * names left behind. Atomic writes go through a hidden temporary file beside the target, so
 * several tests list the directory to see that none remains. Failures are expected as IoError,
 * while some missing paths are an ordinary result, such as a length of -1 or false from Delete.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/io/File.h"
#include "engine/io/Path.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;
using testing_support::TempDir;

namespace {

// Drops the directories but keeps the order, so that the sorting of a listing can be checked too.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(Path::FileName(p));
    return out;
}

// One by one for a few files, the file system as a whole for a batch: either way missing paths are
// skipped and a path that cannot be opened is an error.
TEST(FileTest, SyncFilesSkipsMissingPathsAndReportsUnopenableOnes) {
    TempDir dir;
    File::WriteAllTextAtomic(dir.str() + "/plain.txt", "x");
    // The two counts stand on either side of the change from single files to a whole batch; the
    // count is part of each name, so the rounds do not share files.
    for (const int count : {2, 40}) {
        SCOPED_TRACE(std::to_string(count) + " files");
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(dir.str() + "/f" + std::to_string(count) + "-" + std::to_string(i));
            // Deferred leaves the syncing to the SyncFiles call below.
            File::WriteAllBytesAtomic(paths.back(), std::vector<uint8_t>(100, 7), FileSync::Deferred);
        }
        paths.push_back(dir.str() + "/missing");
        // Here the parent directory is missing as well, which counts as a missing path too.
        paths.push_back(dir.str() + "/no-such-dir/missing");
        EXPECT_NO_THROW(File::SyncFiles(paths));

        // The system reports this as "not a directory" rather than "no such file", so it must not
        // be skipped like the two above.
        paths.push_back(dir.str() + "/plain.txt/child");  // its parent is a file
        EXPECT_THROW(File::SyncFiles(paths), IoError);
    }
}

TEST(FileTest, ReadErrorsNameThePathAndTheReason) {
    TempDir dir;
    std::string missing = dir.str() + "/missing.bin";
    try {
        File::ReadAllBytes(missing);
        // FAIL leaves the test at once, so a read that wrongly succeeds is not taken for a pass.
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(std::string(e.what()), "cannot read " + missing + ": No such file or directory");
    }
    try {
        File::ReadAllText(dir.str());
        FAIL() << "no error";
    } catch (const IoError& e) {
        // A directory gets a reason of its own, in lower case, unlike the system's text in the
        // message above.
        EXPECT_EQ(e.reason(), "is a directory");
    }
}

TEST(FileTest, LengthAndPiecesOfAFileWithoutHoldingIt) {
    TempDir dir;
    std::string content(200000, '\0');
    // 7 and 256 share no factor, so all 256 byte values occur, zero and line ends among them.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    dir.Write("big.bin", content);
    dir.Write("empty.bin", "");
    EXPECT_EQ(File::Length(dir.str() + "/big.bin"), 200000);
    EXPECT_EQ(File::Length(dir.str() + "/empty.bin"), 0);
    EXPECT_EQ(File::Length(dir.str() + "/missing.bin"), -1);
    EXPECT_EQ(File::Length(dir.str()), -1);  // a directory is no file

    std::string read;
    size_t largest = 0;
    File::ReadPieces(dir.str() + "/big.bin", [&](std::span<const uint8_t> piece) {
        read.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(read, content);
    // At most 65536 bytes at a time means at least four pieces for 200000 bytes, so the appending
    // above really joins pieces.
    EXPECT_LE(largest, 64u * 1024);
    int calls = 0;
    File::ReadPieces(dir.str() + "/empty.bin", [&](std::span<const uint8_t>) { ++calls; });
    // An empty file gives no call at all, not one call with an empty piece; a callback can't count
    // on being run.
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(File::ReadPieces(dir.str() + "/missing.bin", [](std::span<const uint8_t>) {}), IoError);
    EXPECT_THROW(File::ReadPieces(dir.str(), [](std::span<const uint8_t>) {}), IoError);
}

TEST(FileTest, AtomicWriteReplacesContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string path = dir.str() + "/data.bin";
    // The length is given because the text holds a NUL, at which a plain C string would end after
    // "a".
    const std::string binary("a\0b\xff\n", 5);
    File::WriteAllTextAtomic(path, "first version, rather long");
    // Shorter than the first version, so a write over the old bytes would leave a tail of it.
    File::WriteAllTextAtomic(path, binary);
    EXPECT_EQ(File::ReadAllText(path), binary);
    File::WriteAllTextAtomic(path, "");
    EXPECT_EQ(File::ReadAllBytes(path).size(), 0u);
    // Temporary files are hidden names in the same directory: list everything there.
    std::vector<std::string> all;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        all.push_back(e.path().filename().string());
    EXPECT_THAT(all, testing::ElementsAre("data.bin"));
}

TEST(FileTest, FailedAtomicWriteKeepsTheOldContentAndCleansUp) {
    TempDir dir;
    // The target is a non-empty directory: the rename fails after the bytes were written.
    dir.Write("target/keep.txt", "kept");
    std::string target = dir.str() + "/target";
    EXPECT_THROW(File::WriteAllTextAtomic(target, "new"), IoError);
    EXPECT_EQ(dir.Read("target/keep.txt"), "kept");
    std::vector<std::string> all;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        all.push_back(e.path().filename().string());
    // The failed rename must also take its temporary file away, so only the target is listed.
    EXPECT_THAT(all, testing::ElementsAre("target"));
    // A missing directory is an error, not a silent creation.
    try {
        File::WriteAllTextAtomic(dir.str() + "/nowhere/x.txt", "x");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_THAT(e.what(), HasSubstr("/nowhere/x.txt"));
    }
    EXPECT_FALSE(File::DirectoryExists(dir.str() + "/nowhere"));
}

TEST(FileTest, LeftoversOfWritersThatDiedAreRemoved) {
    testing_support::TempDir dir;
    pid_t child = fork();
    if (child == 0) _exit(0);
    // Reaping matters: until it is waited for, the ended child keeps its process id and could pass
    // for a running writer.
    waitpid(child, nullptr, 0);  // its process id now names no running writer
    // The hidden name is built from the target's name, ".tmp-", the writer's process id and a
    // number.
    std::string dead = "." + std::string("f1.tmp-") + std::to_string(child) + "-3";
    std::string live = ".f2.tmp-" + std::to_string(getpid()) + "-0";
    for (const std::string& name :
         {dead, live, std::string(".hidden"), std::string(".f3.tmp-x-1"), std::string("f4")})
        dir.Write(name, "x");
    // Just the dead writer's file goes. The one with this process's id may still be in use, and
    // ".f3.tmp-x-1" has no number where the process id belongs.
    EXPECT_EQ(File::RemoveAtomicLeftovers(dir.str()), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / dead));
    for (const char* kept : {".hidden", ".f3.tmp-x-1", "f4"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / kept)) << kept;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / live));
    // A missing directory has no leftovers and gives 0, whereas ListFiles throws for one.
    EXPECT_EQ(File::RemoveAtomicLeftovers((dir.path() / "missing").string()), 0u);
}

TEST(FileTest, DirectoriesListingAppendAndDelete) {
    TempDir dir;
    std::string root = dir.str() + "/a/b";
    File::CreateDirectories(root);
    File::CreateDirectories(root);  // again: fine
    EXPECT_TRUE(File::DirectoryExists(root));
    // Exists answers for files only; directories have a query of their own.
    EXPECT_FALSE(File::Exists(root));
    File::AppendAllText(root + "/log.txt", "one\n");
    File::AppendAllText(root + "/log.txt", "two\n");
    EXPECT_EQ(File::ReadAllText(root + "/log.txt"), "one\ntwo\n");
    File::WriteAllTextAtomic(dir.str() + "/a/z.txt", "z");
    File::WriteAllTextAtomic(dir.str() + "/a/c.txt", "c");
    // "z.txt" was written first, so this order shows that the listing is sorted; "log.txt" in the
    // directory below is left out.
    EXPECT_THAT(Names(File::ListFiles(dir.str() + "/a")), testing::ElementsAre("c.txt", "z.txt"));
    // Sorted by whole path, not by name: "a/b/log.txt" comes before "a/c.txt".
    EXPECT_THAT(Names(File::ListFiles(dir.str() + "/a", true)),
                testing::ElementsAre("log.txt", "c.txt", "z.txt"));
    EXPECT_THROW(File::ListFiles(dir.str() + "/none"), IoError);
    EXPECT_TRUE(File::Delete(dir.str() + "/a/z.txt"));
    // Deleting what is already gone is no error; the result tells whether there was something to
    // delete.
    EXPECT_FALSE(File::Delete(dir.str() + "/a/z.txt"));
    EXPECT_THROW(File::Delete(dir.str() + "/a/b"), IoError);  // not empty
    dir.Write("file", "x");
    EXPECT_THROW(File::CreateDirectories(dir.str() + "/file"), IoError);
}

TEST(PathTest, TextOperations) {
    struct Case {
        std::string path, fileName, extension, stem, directory;
    };
    // The extension starts at the last dot of the file name: "x.tar.gz" gives ".gz", a leading dot
    // as in ".profile" starts none, and the dot in "a.d/noext" belongs to the directory. A path
    // ending in a slash has an empty file name.
    for (const Case& c : std::vector<Case>{
             {"a/b/c.png", "c.png", ".png", "c", "a/b"},
             {"/x.tar.gz", "x.tar.gz", ".gz", "x.tar", "/"},
             {"dir/.profile", ".profile", "", ".profile", "dir"},
             {"plain", "plain", "", "plain", ""},
             {"a/b/", "", "", "", "a/b"},
             {"a.d/noext", "noext", "", "noext", "a.d"},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Path::FileName(c.path), c.fileName);
        EXPECT_EQ(Path::Extension(c.path), c.extension);
        EXPECT_EQ(Path::FileNameWithoutExtension(c.path), c.stem);
        EXPECT_EQ(Path::DirectoryName(c.path), c.directory);
    }
    EXPECT_EQ(Path::Combine("a", "b"), "a/b");
    EXPECT_EQ(Path::Combine("a/", "b"), "a/b");
    // An absolute second part replaces the first, so joining does not confine a path to the
    // directory given first.
    EXPECT_EQ(Path::Combine("a", "/abs"), "/abs");
    EXPECT_EQ(Path::Combine("", "b"), "b");
    EXPECT_EQ(Path::Combine("a", ""), "a");
    EXPECT_EQ(Path::Combine("/data", "res", "file.png"), "/data/res/file.png");
}

TEST(PathTest, FileUrlsRoundTripAndOtherSchemesAreRefused) {
    EXPECT_EQ(Path::ToFileUrl("/data/user/0/files/"), "file:///data/user/0/files/");
    // The space must survive the way there and back.
    EXPECT_EQ(Path::FromUrl(Path::ToFileUrl("/data/a b/c.png")), "/data/a b/c.png");
    EXPECT_EQ(Path::FromUrl("FILE:///x"), "/x");
    EXPECT_EQ(Path::FromUrl("/already/plain"), "/already/plain");
    // A colon after a slash does not end a scheme, so this is a plain path and comes back
    // unchanged.
    EXPECT_EQ(Path::FromUrl("relative/c:d"), "relative/c:d");
    EXPECT_FALSE(Path::HasScheme("C/x"));
    // The text after the scheme may hold keys, so the error may name the scheme but must not
    // repeat the URL.
    for (std::string url :
         {"http://host/get?key=SECRET", "https://host/SECRET", "jar:file:///app.apk!/SECRET"}) {
        SCOPED_TRACE(url);
        try {
            Path::FromUrl(url);
            FAIL() << "accepted";
        } catch (const std::invalid_argument& e) {
            std::string scheme = url.substr(0, url.find(':'));
            EXPECT_THAT(e.what(), HasSubstr("\"" + scheme + "\""));
            EXPECT_THAT(e.what(), testing::Not(HasSubstr("SECRET")));
        }
    }
    // The file scheme alone is not enough: without the two slashes after the colon the URL is
    // refused.
    EXPECT_THROW(Path::FromUrl("file:/x"), std::invalid_argument);
}

}  // namespace
