#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "common/AssetDataPath.h"
#include "engine/android/AndroidBridge.h"
#include "engine/android/DesktopActivity.h"
#include "engine/core/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "platform/SDKForAndroid.h"
#include "platform/SDKManager.h"
#include "scripthost/TotalManager.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace ardenvale;
using kestrel::DesktopActivity;
using DateTime = std::chrono::system_clock::time_point;

namespace {

/// Local time on a given day (the schedule works in local time, whatever the zone).
DateTime Local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so January 2025 is 125 and 0.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value makes mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// 1 January 2025 is a Wednesday; 30 December 2024 and 6 January 2025 are Mondays.
TEST(NotificationDueTime, FallsOnTheNextMatchingDayAndTime) {
    struct Case {
        // -1 means daily; otherwise a weekday counted from Sunday as 0, so 1 is Monday and 3 is
        // Wednesday.
        int week;
        const char* time;
        DateTime now;
        DateTime due;
    };
    // A due time equal to now still counts as today, while one already past moves on by a day or a
    // week: Monday 08:30 seen on Monday 30 December at 09:00 gives 6 January. Hours and minutes
    // may have a single digit, as in "8:5".
    std::vector<Case> cases = {
        {-1, "08:00", Local(2025, 1, 1, 9, 0), Local(2025, 1, 2, 8, 0)},      // daily, passed today
        {-1, "10:30", Local(2025, 1, 1, 9, 0), Local(2025, 1, 1, 10, 30)},    // daily, later today
        {-1, "00:00", Local(2024, 12, 31, 23, 59), Local(2025, 1, 1, 0, 0)},  // across the year
        {1, "08:30", Local(2025, 1, 1, 9, 0), Local(2025, 1, 6, 8, 30)},      // Monday, seen on Wednesday
        {1, "08:30", Local(2024, 12, 30, 8, 0), Local(2024, 12, 30, 8, 30)},  // Monday, later that Monday
        {1, "08:30", Local(2024, 12, 30, 9, 0), Local(2025, 1, 6, 8, 30)},    // Monday, passed that Monday
        {0, "8:5", Local(2025, 1, 1, 9, 0), Local(2025, 1, 5, 8, 5)},         // Sunday
        {3, "09:00", Local(2025, 1, 1, 9, 0), Local(2025, 1, 1, 9, 0)},       // this very minute
    };
    for (const auto& c : cases)
        EXPECT_EQ(TotalManager::NextDueTime(c.week, c.time, c.now), c.due) << c.week << " " << c.time;
}

TEST(NotificationDueTime, RejectsTimesAndDaysThatCannotBeScheduled) {
    DateTime now = Local(2025, 1, 1, 9, 0);
    // Covers a missing colon, an empty part, text that is not a number, values outside 0..23 and
    // 0..59, and trailing characters after valid digits.
    for (const char* time : {"0830", "", ":30", "08:", "8:xx", "x:10", "24:00", "08:60", "-1:10", "08:3a"})
        EXPECT_THROW(TotalManager::NextDueTime(-1, time, now), std::invalid_argument) << time;
    // The values just outside the accepted range of -1 to 6.
    for (int week : {-2, 7})
        EXPECT_THROW(TotalManager::NextDueTime(week, "08:00", now), std::invalid_argument);
    try {
        TotalManager::NextDueTime(-1, "noon", now);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "TotalManager.NotificationMessage: time 'noon' is not hours:minutes");
    }
}

class NotificationScheduleTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kestrel::Application::persistentDataPath = dir.str();
        kestrel::PlayerPrefs::Open(dir.str());
        // Both clocks read the member at each call, so a test moves time by assigning now. The
        // lambdas hold this and are valid only while the fixture exists.
        SDKForAndroid::Now = [this] { return now; };
        TotalManager::Now = [this] { return now; };
        // The SDK switch and the host are set before either manager is requested, so calls made
        // from then on have a host to go to.
        AssetDataPath::IsSDK = true;
        kestrel::AndroidBridge::SetHost(host);
        SDKManager::GetInstance();
        schedule = TotalManager::GetInstance();
    }
    /// The application goes to the background (true) or comes back, as the engine reports it.
    void Pause(bool paused) { engine().SetApplicationPaused(paused); }
    // Gives one "method id" string per recorded call, oldest first; cancel calls appear with id 0.
    std::vector<std::string> Methods() const {
        std::vector<std::string> out;
        for (const auto& c : host->notificationCalls())
            out.push_back(c.method + " " + std::to_string(c.notification.id));
        return out;
    }

    testing_support::TempDir dir;
    std::shared_ptr<DesktopActivity> host = std::make_shared<DesktopActivity>();
    DateTime now = Local(2025, 1, 1, 9, 0);
    TotalManager* schedule = nullptr;
};

TEST_F(NotificationScheduleTest, RegisteredRemindersReachTheAndroidHostWithTheirDelays) {
    schedule->AddNotificationMessage(7, -1, "10:30", "Arena", "Opens soon");
    schedule->AddNotificationMessage(7, 1, "11:00", "Other", "Ignored");  // id 7 keeps its first registration
    schedule->AddNotificationMessage(9, 1, "08:30", "Siege", "Monday");
    EXPECT_EQ(schedule->notificationList().at(7).Title, "Arena");
    auto scheduled = host->scheduledNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    // From 09:00 to 10:30 is 90 minutes, or 5,400,000 ms. A daily reminder repeats every 24 hours;
    // a weekly one has repeat 0 and is sent once.
    EXPECT_EQ(scheduled[0], (DesktopActivity::Notification{7, 5'400'000, "Arena", "Opens soon", 86'400'000}));
    // Computed from two local times, not written as a constant, so it also holds in a zone whose
    // offset changes in between.
    int64_t toMonday =
        std::chrono::duration_cast<std::chrono::milliseconds>(Local(2025, 1, 6, 8, 30) - now).count();
    EXPECT_EQ(scheduled[1], (DesktopActivity::Notification{9, toMonday, "Siege", "Monday", 0}));
}

TEST_F(NotificationScheduleTest, PauseReArmsFromTheCurrentTimeAndResumeCancels) {
    schedule->OnCleanNotification();
    schedule->AddNotificationMessage(1, -1, "09:30", "Daily", "Gift");
    schedule->AddNotificationMessage(2, 3, "12:00", "Weekly", "Boss");
    Pause(false);  // back in the foreground: nothing may fire
    EXPECT_TRUE(host->scheduledNotifications().empty());

    now = Local(2025, 1, 1, 10, 0);  // the daily time has passed
    Pause(true);
    // Two cancels stand between the first arming and the second, so re-arming does not add to
    // reminders still pending. The daily one goes out as repeating, the weekly one as a single
    // notification, both times in order of id.
    EXPECT_THAT(Methods(),
                testing::ElementsAre("CancelNotifications 0", "AddRepeatingNotification 1",
                                     "AddNotification 2", "CancelNotifications 0", "CancelNotifications 0",
                                     "AddRepeatingNotification 1", "AddNotification 2"));
    auto scheduled = host->scheduledNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    // From 10:00 to 09:30 the next day is 23.5 hours, or 84,600,000 ms; the delay is worked out
    // afresh, not reused from registration.
    EXPECT_EQ(scheduled[0].delayMs, 23 * 3'600'000 + 30 * 60'000);  // tomorrow 09:30
    EXPECT_EQ(scheduled[1].delayMs, 2 * 3'600'000);                 // today, a Wednesday, 12:00

    Pause(false);
    EXPECT_TRUE(host->scheduledNotifications().empty());
    // Shutting down arms both reminders again, although the resume just before had cleared them.
    engine().Shutdown();
    EXPECT_EQ(host->scheduledNotifications().size(), 2u);
}

TEST_F(NotificationScheduleTest, AReminderThatCannotBeScheduledIsNotRegistered) {
    // The time must be checked before the entry is stored. Since an id keeps its first
    // registration, a bad entry would block id 3 and make later re-arming throw.
    EXPECT_THROW(schedule->AddNotificationMessage(3, -1, "half past eight", "Bad", "Time"),
                 std::invalid_argument);
    EXPECT_TRUE(schedule->notificationList().empty());
    schedule->AddNotificationMessage(3, -1, "08:30", "Good", "Time");  // the id is still free
    schedule->OnNotificationMessage();                                 // and re-arming goes through
    // Still one after registering and re-arming, because re-arming replaces the pending reminder.
    ASSERT_EQ(host->scheduledNotifications().size(), 1u);
    EXPECT_EQ(host->scheduledNotifications()[0].title, "Good");
}

}  // namespace
