/*
 * Writes crash reports as lines of JSON into temporary directories and reads them back, through
 * the same reporter or a second one that plays the restarted program. The files are also damaged
 * on purpose, written from several threads or placed where they cannot be created. The death tests
 * crash a child process and the parent then reads the file, the only thing that outlives the
 * child. The process-wide reporter is shared state, so the case that replaces it also clears it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/io/File.h"
#include "engine/sdk/CrashReporter.h"
#include "support/TempDir.h"

using namespace kestrel;
using testing::HasSubstr;

// Outside the anonymous namespace, so that its name shows in stack texts.
[[noreturn]] void CrashReporterTestThrowUncaught() {
    // Meant to run as a thread's function: an exception that leaves it ends in std::terminate,
    // where one thrown in the test body could be caught by GoogleTest.
    throw std::runtime_error("boom in the frame");
}

namespace {

TEST(CrashReporterTest, AppendsOneJsonLinePerReportAndReadsThemBack) {
    testing_support::TempDir dir;
    // None of these directories exist yet. Reading must give an empty list, and the first report
    // must create them.
    std::string file = dir.str() + "/not/yet/there/crash-reports.jsonl";
    FileCrashReporter reporter(file);
    EXPECT_TRUE(reporter.Reports().empty());
    EXPECT_TRUE(
        reporter.ReportException("NullReferenceException", "first \"quoted\"\nsecond line", "A()\nB()\n"));
    // The first report was made before Init, so reporting must not depend on it.
    reporter.Init("app-id-1234");
    EXPECT_TRUE(reporter.initialized());
    EXPECT_TRUE(reporter.ReportException("E2", "m2", ""));

    std::string text = File::ReadAllText(file);
    // The line breaks inside the message and stack must be escaped, or two reports would give more
    // than two newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_THAT(text, testing::Not(HasSubstr("app-id-1234")));
    auto reports = reporter.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].name, "NullReferenceException");
    EXPECT_EQ(reports[0].message, "first \"quoted\"\nsecond line");
    EXPECT_EQ(reports[0].stack, "A()\nB()\n");
    EXPECT_FALSE(reports[0].uncaught);
    EXPECT_THAT(reports[1].time, testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{3}Z"));

    // A later reporter on the same file (a restart) appends; a line cut short by a crash is skipped.
    File::AppendAllText(file, "{\"name\":\"cut");
    FileCrashReporter again(file);
    // Ends the cut line, so that it stays a line of its own and the threads start on a fresh one.
    File::AppendAllText(file, "\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&again, t] {
            // All four threads share one reporter. With messages of 500 characters, writes that
            // mixed would break lines and lower the count.
            for (int i = 0; i < 25; ++i)
                again.ReportException("T" + std::to_string(t), std::string(500, 'x'), "s");
        });
    for (auto& t : threads)
        t.join();
    // Two earlier reports plus 4 * 25 new ones make 102; the cut line does not count.
    EXPECT_EQ(again.Reports().size(), 102u);
}

// A process that died inside a write leaves a partial last line: the next start's first report
// must not be glued to it and lost.
TEST(CrashReporterTest, AReportAfterALineCutShortReadsBack) {
    testing_support::TempDir dir;
    std::string file = dir.str() + "/crash-reports.jsonl";
    File::AppendAllText(file,
                        "{\"time\":\"2024-05-01T09:30:12.345Z\",\"name\":\"first\",\"message\":\"m\","
                        "\"stack\":\"\",\"uncaught\":false}\n{\"time\":\"2024-05-01T09:3");
    FileCrashReporter reporter(file);
    // Here nobody ends the cut line, so the reporter has to start a new line itself.
    EXPECT_TRUE(reporter.ReportException("after the cut", "m2", "s2"));
    auto reports = reporter.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].name, "first");
    EXPECT_EQ(reports[1].name, "after the cut");
    EXPECT_EQ(reports[1].stack, "s2");
}

TEST(CrashReporterTest, TheProcessWideSlotDefaultsToDroppingReports) {
    CrashReporter& initial = CrashReport::Get();
    // Dropping a report still counts as success, so callers see no failure when no reporter was
    // set.
    EXPECT_TRUE(initial.ReportException("n", "m", "s"));
    EXPECT_TRUE(initial.Reports().empty());
    EXPECT_THROW(initial.Init(""), std::invalid_argument);

    testing_support::TempDir dir;
    auto file = std::make_shared<FileCrashReporter>(dir.str() + "/c.jsonl");
    CrashReport::Set(file);
    EXPECT_EQ(&CrashReport::Get(), file.get());
    CrashReport::Get().ReportException("n", "m", "s");
    EXPECT_EQ(file->Reports().size(), 1u);
    EXPECT_THROW(file->Init(""), std::invalid_argument);
    // Clearing the slot brings back a reporter that keeps nothing, and later tests do not write
    // into this test's directory.
    CrashReport::Set(nullptr);
    EXPECT_TRUE(CrashReport::Get().Reports().empty());
}

TEST(CrashReporterTest, AWriteFailureIsReportedAsSuch) {
    testing_support::TempDir dir;
    // A regular file in place of a directory makes creation fail whatever rights the test runs
    // with.
    dir.Write("blocker", "a file where the directory should be");
    FileCrashReporter reporter(dir.str() + "/blocker/crash.jsonl");
    EXPECT_FALSE(reporter.ReportException("n", "m", "s"));
}

TEST(CrashReporterDeathTest, TheExceptionHandlerReportsAnUncaughtException) {
    testing_support::TempDir dir;
    std::string file = dir.str() + "/crash.jsonl";
    EXPECT_DEATH(
        {
            FileCrashReporter reporter(file);
            reporter.Init("id");
            reporter.EnableExceptionHandler();
            std::thread(CrashReporterTestThrowUncaught).join();
        },
        "boom in the frame");
    // A fresh reporter in the parent reads what the child left on disk.
    auto reports = FileCrashReporter(file).Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].uncaught);
    EXPECT_EQ(reports[0].name, "std::runtime_error");
    EXPECT_EQ(reports[0].message, "boom in the frame");
    EXPECT_THAT(reports[0].stack, HasSubstr("CrashReporterTestThrowUncaught"));
}

TEST(CrashReporterDeathTest, WithoutTheHandlerNothingIsReported) {
    testing_support::TempDir dir;
    std::string file = dir.str() + "/crash.jsonl";
    EXPECT_DEATH(
        {
            FileCrashReporter reporter(file);
            std::thread(CrashReporterTestThrowUncaught).join();
        },
        "boom in the frame");
    // The counterpart of the case above: creating a reporter neither catches the exception nor
    // creates the file.
    EXPECT_FALSE(File::Exists(file));
}

}  // namespace
