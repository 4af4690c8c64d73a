/*
 * Checks how log entries reach the receivers and the log file, with their type, their stack and
 * the thread they came from. The fixture collects delivered entries in log_, while the file tests
 * write to a temporary directory and read the text back. They call SetLogFile a second time before
 * reading, so the file is no longer the log's target by then. Entries from other threads need a
 * frame before they are delivered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "engine/core/Log.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace kestrel;

namespace {

class LogTest : public testing_support::EngineTest {};

TEST_F(LogTest, TypesStacksAndFile) {
    testing_support::TempDir dir;
    ASSERT_TRUE(Debug::SetLogFile((dir.path() / "client.log").string()));
    Debug::Log("plain");
    Debug::LogWarning("careful");
    Debug::LogError("broken");
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[0].type, LogType::Log);
    // A plain message carries no stack, while the error below does.
    EXPECT_TRUE(log_[0].stack.empty());
    EXPECT_EQ(log_[2].type, LogType::Error);
    EXPECT_THAT(log_[2].stack, testing::HasSubstr("testing::Test::Run()"));  // the caller's frames
    Debug::SetLogFile("");
    std::string text = dir.Read("client.log");
    EXPECT_THAT(text, testing::HasSubstr("Log: plain"));
    EXPECT_THAT(text, testing::HasSubstr("Warning: careful"));
    EXPECT_THAT(text, testing::HasSubstr("Error: broken"));
}

TEST_F(LogTest, EveryEntryOfTheFileStartsOnItsOwnLine) {
    testing_support::TempDir dir;
    ASSERT_TRUE(Debug::SetLogFile((dir.path() / "client.log").string()));
    // A script traceback has no final line break; an engine stack text has one.
    Debug::LogException("script error", "stack traceback:\n\t[string \"Launch\"]:3: in function 'Boom'");
    Debug::LogError("native error");
    Debug::LogException("other", "one frame\n");
    Debug::Log("after");
    Debug::SetLogFile("");
    std::string text = dir.Read("client.log");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("\n\n")));
    std::vector<std::string> entries;
    std::istringstream lines(text);
    // An entry begins with a time such as 12:34:56.789 and a space, 13 characters that substr cuts
    // off. Traceback lines do not match and are left out. An entry that ran on from the end of a
    // traceback would not match either, and would be missing from the list.
    for (std::string line; std::getline(lines, line);)
        if (testing::Value(line, testing::ContainsRegex("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ")))
            entries.push_back(line.substr(13));
    EXPECT_THAT(entries, testing::ElementsAre("Exception: script error", "Error: native error",
                                              "Exception: other", "Log: after"));
    // This traceback was passed without a line break at its end, so the log has to add one.
    EXPECT_THAT(text, testing::HasSubstr("in function 'Boom'\n"));
}

TEST_F(LogTest, OtherThreadsAreDeliveredOnTheMainThreadNextFrame) {
    std::thread::id seenOn;
    Debug::AddReceiver([&](const std::string& m, const std::string&, LogType) {
        if (m == "from worker") seenOn = std::this_thread::get_id();
    });
    // The join makes sure the error has been logged before the check below, so its absence there
    // shows that delivery waits for the frame.
    std::thread([] { Debug::LogError("from worker"); }).join();
    EXPECT_TRUE(Logged(LogType::Error).empty());
    Frames(1);
    EXPECT_THAT(Logged(LogType::Error), testing::ElementsAre("from worker"));
    EXPECT_EQ(seenOn, std::this_thread::get_id());
}

}  // namespace
