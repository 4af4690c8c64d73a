#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/android/AndroidBridge.h"
#include "engine/android/AndroidJavaClass.h"
#include "engine/android/DesktopActivity.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::ElementsAre;
using testing::Pair;

namespace {

/// Records every entry point the Java side calls on "SDKManager".
class SdkReceiver : public Behaviour {
public:
    // The lambda copies the pointer m, which stays valid because it points to a string literal.
    // Storing it with the text shows which entry point was used.
    void Awake() override {
        for (const char* m : {"JavaEvent", "SetPhoto", "SetAudio", "SetVideo"})
            RegisterMessage(m, [this, m](const std::string& s) { got.emplace_back(m, s); });
    }
    std::vector<std::pair<std::string, std::string>> got;
};

class DesktopActivityTest : public testing_support::EngineTest {
protected:
    // The host must be set before the Java class is looked up, because the lookup is answered by
    // it. The receiver's object must carry the name the activity addresses its messages to.
    void SetUp() override {
        EngineTest::SetUp();
        activity_ = std::make_shared<DesktopActivity>();
        AndroidBridge::SetHost(activity_);
        receiver_ = GameObject::Create("SDKManager")->AddComponent<SdkReceiver>();
        sdk_ =
            AndroidJavaClass(DesktopActivity::kMainActivityClass).GetStatic<AndroidJavaObject>("SdkActivity");
    }
    // The bridge lets go of the host before the engine is torn down.
    void TearDown() override {
        AndroidBridge::Reset();
        EngineTest::TearDown();
    }
    std::shared_ptr<DesktopActivity> activity_;
    std::shared_ptr<SdkReceiver> receiver_;
    AndroidJavaObject sdk_;
};

TEST_F(DesktopActivityTest, CommandsAreRecordedAndConfiguredRepliesComeBackNextFrame) {
    // Replies are stored under the command's name. "Login" and "Login,again" both match it, so the
    // two replies arrive twice, while "Init" has none and is only recorded.
    activity_->SetCommandReplies("Login", {"SetDic,Sign,abc,def", "LoginSuccess,1001"});
    sdk_.Call("AfSdk_Event", "Init");
    sdk_.Call("AfSdk_Event", std::string("Login"));
    sdk_.Call("AfSdk_Event", "Login,again");  // the name is the text before the first comma
    EXPECT_THAT(activity_->commands(), ElementsAre("Init", "Login", "Login,again"));
    EXPECT_TRUE(receiver_->got.empty());
    Frames(1);
    EXPECT_THAT(
        receiver_->got,
        ElementsAre(Pair("JavaEvent", "SetDic,Sign,abc,def"), Pair("JavaEvent", "LoginSuccess,1001"),
                    Pair("JavaEvent", "SetDic,Sign,abc,def"), Pair("JavaEvent", "LoginSuccess,1001")));

    activity_->PushJavaEvent("ScreenLog,hello");
    activity_->Push("SDKManager", "SetAudio", "/sdcard/a.mp3");
    Frames(1);
    // The receiver still holds the four earlier replies, so the check asks only that the two new
    // messages are among the entries.
    EXPECT_THAT(receiver_->got, testing::IsSupersetOf({Pair("JavaEvent", "ScreenLog,hello"),
                                                       Pair("SetAudio", "/sdcard/a.mp3")}));
}

TEST_F(DesktopActivityTest, PickersReplyThroughTheirEntryPoints) {
    sdk_.Call("PhotoUI", "head.png", 256, 128);
    // Only the audio picker is given a path. The photo and video pickers still reply, with an
    // empty string.
    activity_->SetAudioPath("/sdcard/voice.mp3");
    sdk_.Call("AudioUI", "voice");
    sdk_.Call("VideoUI", "clip");
    Frames(1);
    EXPECT_THAT(receiver_->got, ElementsAre(Pair("SetPhoto", ""), Pair("SetAudio", "/sdcard/voice.mp3"),
                                            Pair("SetVideo", "")));
    auto requests = activity_->pickerRequests();
    // The assertion stops the test here if a request is missing, since the lines below index into
    // the vector.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PhotoUI");
    EXPECT_EQ(requests[0].file, "head.png");
    EXPECT_EQ(requests[0].width, 256);
    EXPECT_EQ(requests[0].height, 128);
    EXPECT_EQ(requests[2].method, "VideoUI");
}

TEST_F(DesktopActivityTest, QueriesAnswerFromSettableState) {
    EXPECT_FALSE(sdk_.Call<bool>("IsSdkLogin"));
    EXPECT_FALSE(sdk_.Call<bool>("OpenQuitPanel"));
    EXPECT_EQ(sdk_.Call<int32_t>("GetLiuHai"), 0);
    EXPECT_EQ(sdk_.Call<std::string>("GetSafeInsets"), "0,0,0,0");
    EXPECT_FALSE(sdk_.Call<bool>("IsFullScreen"));
    // Before anything is set, a right nobody has mentioned counts as granted.
    EXPECT_TRUE(sdk_.Call<bool>("HasRight", "android.permission.CAMERA"));

    activity_->SetSdkLogin(true);
    activity_->SetQuitPanelResult(true);
    activity_->SetLiuHai(64);
    activity_->SetSafeInsets("0,80,0,34");
    activity_->SetFullScreen(true);
    activity_->SetRight("android.permission.CAMERA", false);
    // A right set by name beats the default in both directions: CAMERA is refused, RECORD_AUDIO is
    // granted although the default is now false, and READ_CONTACTS, never set, follows the
    // default.
    activity_->SetRightsGrantedByDefault(false);
    activity_->SetRight("android.permission.RECORD_AUDIO", true);
    EXPECT_TRUE(sdk_.Call<bool>("IsSdkLogin"));
    EXPECT_TRUE(sdk_.Call<bool>("OpenQuitPanel"));
    EXPECT_EQ(sdk_.Call<int32_t>("GetLiuHai"), 64);
    EXPECT_EQ(sdk_.Call<std::string>("GetSafeInsets"), "0,80,0,34");
    EXPECT_TRUE(sdk_.Call<bool>("IsFullScreen"));
    EXPECT_FALSE(sdk_.Call<bool>("HasRight", "android.permission.CAMERA"));
    EXPECT_TRUE(sdk_.Call<bool>("HasRight", "android.permission.RECORD_AUDIO"));
    EXPECT_FALSE(sdk_.Call<bool>("HasRight", "android.permission.READ_CONTACTS"));
    // The contract's signatures are exact: GetLiuHai answers an int, not a long.
    EXPECT_THROW(sdk_.Call<int64_t>("GetLiuHai"), JavaException);
}

TEST_F(DesktopActivityTest, NotificationsAreScheduledReplacedAndCancelled) {
    AndroidJavaClass notifications(DesktopActivity::kNotificationClass);
    // The explicit int64_t matters: argument types form the Java signature, and a plain literal
    // would be sent as an int and find no method.
    notifications.CallStatic("AddNotification", 1, int64_t{5400000}, "Title", "Energy is full");
    notifications.CallStatic("AddRepeatingNotification", 2, int64_t{60000}, "Daily", "Come back",
                             int64_t{86400000});
    notifications.CallStatic("AddNotification", 1, int64_t{1000}, "Title", "Replaced");
    using N = DesktopActivity::Notification;
    // Scheduling id 1 again drops its old entry and appends the new one, so id 2 now comes first.
    // A one-time notification has 0 as its repeat interval.
    EXPECT_THAT(activity_->scheduledNotifications(),
                ElementsAre(N{2, 60000, "Daily", "Come back", 86400000}, N{1, 1000, "Title", "Replaced", 0}));
    notifications.CallStatic("CancelNotifications");
    EXPECT_TRUE(activity_->scheduledNotifications().empty());
    auto calls = activity_->notificationCalls();
    // The history keeps what the schedule has lost: three additions, including the replaced one,
    // and the cancellation make 4.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "AddNotification");
    EXPECT_EQ(calls[0].notification, (N{1, 5400000, "Title", "Energy is full", 0}));
    EXPECT_EQ(calls[1].method, "AddRepeatingNotification");
    EXPECT_EQ(calls[3].method, "CancelNotifications");
    // An int where the contract says long is another method, as on a device.
    EXPECT_THROW(notifications.CallStatic("AddNotification", 1, 5400000, "T", "C"), JavaException);
}

}  // namespace
