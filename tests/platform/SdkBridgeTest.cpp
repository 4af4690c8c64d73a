/*
 * Checks the SDK manager and its `MsdkApi` object in both directions: comma-separated events that
 * come in from Java, and the commands, queries and notifications that go out. A `DesktopActivity`
 * plays the Java side and records what it is sent, while texts meant for the scripts collect in
 * `heard`. The host and `IsSDK` have to be set before the manager is first fetched, which is the
 * job of `Bridge`. Events pushed on the host wait for the next frame, whereas `JavaEvent` called
 * on the manager acts within the call. Several tests leave the Java side or the SDK out and check
 * the default answers instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "common/AssetDataPath.h"
#include "engine/android/AndroidBridge.h"
#include "engine/android/DesktopActivity.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/io/PlayerPrefs.h"
#include "platform/FPS.h"
#include "platform/SDKForAndroid.h"
#include "platform/SDKManager.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

using namespace ardenvale;
using kestrel::DesktopActivity;
using testing::ElementsAre;

namespace {

class SdkBridgeTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The default pickers answer from a thread of their own.
        frameWait_.pause = std::chrono::milliseconds(1);
        kestrel::Application::persistentDataPath = dir.str();
        // Preferences open in this test's own directory, so a `UserID` stored by one test cannot
        // turn up in another.
        kestrel::PlayerPrefs::Open(dir.str());
        host = std::make_shared<DesktopActivity>();
    }
    /// Creates the bridge; with `android` the Java side is reachable.
    SDKManager* Bridge(bool android) {
        // The flag and the host are both in place before `GetInstance`, so the manager finds them
        // when it is created.
        AssetDataPath::IsSDK = true;
        if (android) kestrel::AndroidBridge::SetHost(host);
        auto* m = SDKManager::GetInstance();
        // The listener holds `this`, so the manager must not deliver texts once the fixture is
        // gone.
        m->Listen([this](const std::string& s) { heard.push_back(s); });
        return m;
    }
    // Holds only the comma-joined commands; the host records picker requests and notification
    // calls in lists of their own.
    std::vector<std::string> SentToJava() const { return host->commands(); }

    testing_support::TempDir dir;
    std::shared_ptr<DesktopActivity> host;
    std::vector<std::string> heard;
};

// Only the first comma after the key separates: "SetDic,Sign,abc,def" gives the key `Sign` and the
// value "abc,def".
TEST_F(SdkBridgeTest, SetDicRepliesFromJavaKeepCommasAndRouteUserId) {
    auto* m = Bridge(true);
    host->PushJavaEvent("SetDic,Sign,abc,def");
    host->PushJavaEvent(",Sign,zzz");      // not a SetDic command: passed on to the scripts
    EXPECT_EQ(m->MsdkApi->GetSign(), "");  // replies arrive with the next frame
    Frames(1);
    EXPECT_EQ(m->MsdkApi->GetSign(), "abc,def");
    EXPECT_THAT(heard, ElementsAre(",Sign,zzz"));

    m->MsdkApi->SetDic(",Sign,other");  // a leading comma changes nothing
    EXPECT_EQ(m->MsdkApi->GetSign(), "abc,def");
    m->MsdkApi->SetDic("AppConfig");  // no comma: empty value
    EXPECT_EQ(m->MsdkApi->GetDic("AppConfig"), "");
    m->MsdkApi->SetDic("AppConfig,1001-2002-3");
    EXPECT_EQ(m->MsdkApi->GetDic("AppConfig"), "1001-2002-3");
    EXPECT_EQ(m->MsdkApi->GetDic("Missing"), "");

    // `UserID` is the one key here that is routed to the stored preferences. Called directly on
    // the manager, the event needs no frame.
    m->JavaEvent("SetDic,UserID,u-42");
    EXPECT_EQ(kestrel::PlayerPrefs::GetString("UserID"), "u-42");
    EXPECT_EQ(m->MsdkApi->GetUserID(), "u-42");
    // With the preference deleted, a copy in the dictionary is all that `GetDic` could still find.
    kestrel::PlayerPrefs::DeleteKey("UserID");
    EXPECT_EQ(m->MsdkApi->GetDic("UserID"), "");  // it never went into the dictionary
}

TEST_F(SdkBridgeTest, WithoutJavaObjectsEverythingFallsBackToDefaults) {
    auto* m = Bridge(false);  // no Java host: binding fails once, loudly
    auto errors = Logged(kestrel::LogType::Error);
    // `rfind(prefix, 0) == 0` is a starts-with test, so unrelated errors do not disturb the count.
    ASSERT_EQ(
        std::count_if(errors.begin(), errors.end(),
                      [](const std::string& e) { return e.rfind("Kestrel.SDKForAndroid:java.", 0) == 0; }),
        1);
    // `IsSDK` alone decides that the Android class is used; failing to bind the Java objects does
    // not replace it with another one.
    auto* android = dynamic_cast<SDKForAndroid*>(m->MsdkApi.get());
    ASSERT_NE(android, nullptr);
    EXPECT_FALSE(android->hasJavaObject());

    // No Java side will report the logout, so the callback text is raised locally and needs no
    // frame to arrive.
    m->MsdkApi->LogOut();
    EXPECT_THAT(heard, ElementsAre("LogoutCallBack"));  // in the same call
    EXPECT_EQ(m->MsdkApi->GetSafeInsets(), "0,0,0,0");
    EXPECT_FALSE(m->MsdkApi->OpenQuitPanel());
    EXPECT_TRUE(m->MsdkApi->HasRight("android.permission.RECORD_AUDIO"));
    EXPECT_FALSE(m->MsdkApi->IsFullScreen());
    EXPECT_FALSE(m->MsdkApi->IsSdkLogin());
    // The time lies an hour ahead, so the missing Java side is the only reason that nothing is
    // recorded. `host` exists here but was never registered with the bridge.
    m->MsdkApi->NotificationMessage(1, "t", "c", std::chrono::system_clock::now() + std::chrono::hours(1),
                                    false);
    m->MsdkApi->CleanNotification();
    EXPECT_TRUE(host->notificationCalls().empty());
}

TEST_F(SdkBridgeTest, LogoutAndSwitchAccountDependOnTheSdkLogin) {
    struct Case {
        bool sdkLogin;
        bool sentToJava;
        bool logoutCallBack;
    };
    for (Case c : {Case{false, false, true}, Case{true, true, false}}) {
        // Both rounds start from a reset engine, an empty `heard` and a new host, so the login
        // type and commands of the first do not leak into the second.
        kestrel::Engine::Reset();
        heard.clear();
        host = std::make_shared<DesktopActivity>();
        host->SetSdkLogin(c.sdkLogin);
        host->SetQuitPanelResult(true);
        auto* m = Bridge(true);
        m->MsdkApi->SwitchAccount();
        EXPECT_EQ(m->MsdkApi->SdkLoginType, c.sdkLogin ? 2 : 1);
        // Compares the whole list and then matches the outcome with the flag: true demands exactly
        // one "SwitchAccount", false accepts any other list, such as an empty one.
        EXPECT_EQ(SentToJava() == std::vector<std::string>{"SwitchAccount"}, c.sentToJava) << c.sdkLogin;
        EXPECT_EQ(heard == std::vector<std::string>{"LogoutCallBack"}, c.logoutCallBack) << c.sdkLogin;
        // The host would answer true in both rounds, so the false for login type 1 is decided on
        // this side of the bridge.
        EXPECT_EQ(m->MsdkApi->OpenQuitPanel(), c.sdkLogin);  // never with a login type of 1
        m->MsdkApi->Login(7);
        EXPECT_EQ(SentToJava().back(), "Login");  // other commands always go to Java
    }
}

TEST_F(SdkBridgeTest, CommandTextsAreCommaJoined) {
    auto* m = Bridge(true);
    // Floats are written in short form, 6.5f as "6.5", and the integer 2 without decimals.
    EXPECT_EQ(m->MsdkApi->Pay("s1", "Server One", "Hero", "r9", "12", "3", "100", "Guild", "ord-1", "Gems", 2,
                              6.5f, "g7", "x", "1.0"),
              3);
    // The times exceed 32 bits, so they must stay 64-bit until they are written out as
    // 1700000000123 and 1700000999000.
    m->MsdkApi->SetRoleInfo("s1", "Server One", "Hero", "r9", 12, 3, 1700000000123LL, 1, 500, 1700000999000LL,
                            "mage");
    // The command does not follow the argument order: the three numbers come first, then "res" and
    // "1001014", and the empty first argument goes last, which leaves the trailing comma.
    m->MsdkApi->SendDown("", "res", "1001014", 2048, 1024, 12.25f);
    // The second text is not part of the command; Java receives only the permission name.
    m->MsdkApi->AskRight("android.permission.CAMERA", "please");
    m->MsdkApi->Quit();
    EXPECT_THAT(
        SentToJava(),
        ElementsAre("Pay,s1,Server One,Hero,r9,12,3,100,Guild,ord-1,Gems,2,6.5,g7,x,1.0",
                    "RoleInfo,s1,Server One,Hero,r9,12,3,1700000000123,1,500,1700000999000,mage",
                    "SendDown,2048,1024,12.25,res,1001014,", "AskRight,android.permission.CAMERA", "QuitUI"));
}

TEST_F(SdkBridgeTest, NotificationsCarryTheirDelay) {
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    // A fixed clock makes the delays exact. The lambda copies `now` because the static `Now`
    // outlives this function's locals.
    SDKForAndroid::Now = [now] { return now; };
    auto* m = Bridge(true);
    // 90 minutes are 90 * 60 * 1000 = 5'400'000 ms; a single notice carries the interval 0.
    m->MsdkApi->NotificationMessage(5, "Arena", "Opens soon", now + std::chrono::minutes(90), false);
    // The final true selects the repeating call, with an interval of 24 hours, or 86'400'000 ms.
    m->MsdkApi->NotificationMessage(6, "Daily", "Gift", now + std::chrono::minutes(90), true);
    // A time at or before `now` is dropped without a call. With this notice and the next one gone,
    // the six requests leave four records.
    m->MsdkApi->NotificationMessage(7, "Late", "Past", now - std::chrono::seconds(1), false);
    m->MsdkApi->NotificationMessage(8, "Now", "Now", now, false);
    m->MsdkApi->NotificationMessage(9, "Frac", "Up", now + std::chrono::microseconds(1500), false);
    m->MsdkApi->CleanNotification();
    auto calls = host->notificationCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "AddNotification");
    EXPECT_EQ(calls[0].notification, (DesktopActivity::Notification{5, 5'400'000, "Arena", "Opens soon", 0}));
    EXPECT_EQ(calls[1].method, "AddRepeatingNotification");
    EXPECT_EQ(calls[1].notification,
              (DesktopActivity::Notification{6, 5'400'000, "Daily", "Gift", 86'400'000}));
    EXPECT_EQ(calls[2].notification.delayMs, 2);  // rounded up to a whole millisecond
    EXPECT_EQ(calls[3].method, "CancelNotifications");
}

TEST_F(SdkBridgeTest, JavaAnswersQueriesOfTheDevice) {
    host->SetSafeInsets("0,88,0,34");
    host->SetLiuHai(88);
    host->SetFullScreen(true);
    // Without Java the answer would be true, so a false from `HasRight` must have come from the
    // host.
    host->SetRight("android.permission.CAMERA", false);
    auto* m = Bridge(true);
    EXPECT_EQ(m->MsdkApi->GetSafeInsets(), "0,88,0,34");
    EXPECT_EQ(m->MsdkApi->GetLiuHai(), 88);
    EXPECT_TRUE(m->MsdkApi->IsFullScreen());
    EXPECT_FALSE(m->MsdkApi->HasRight("android.permission.CAMERA"));
    EXPECT_TRUE(m->MsdkApi->CanAskRight("android.permission.CAMERA"));
}

TEST_F(SdkBridgeTest, DefaultNotchHeightFollowsTheDeviceDescription) {
    struct Case {
        const char* os;
        int w, h;
        int expected;
    };
    // Only the 2280 x 1080 screen on 8.1.0 yields 64. The same screen on Android 9 gives 0, and so
    // does 8.1.0 on 1920 x 1080.
    const Case cases[] = {{"Android OS 8.1.0 / API-27 (OPM1)", 2280, 1080, 64},
                          {"Android OS 9 / API-28", 2280, 1080, 0},
                          {"Android OS 8.1.0 / API-27", 1920, 1080, 0}};
    for (const auto& c : cases) {
        // The object keeps its first answer, so each case needs a new one; a shared object would
        // repeat the 64 of the first case.
        SDKBase sdk;
        kestrel::SystemInfo::operatingSystem = c.os;
        kestrel::Screen::SetResolution(c.w, c.h);
        EXPECT_EQ(sdk.GetLiuHai(), c.expected) << c.os;
        kestrel::SystemInfo::operatingSystem = "Linux";  // the first answer is kept
        EXPECT_EQ(sdk.GetLiuHai(), c.expected) << c.os;
    }
}

TEST_F(SdkBridgeTest, DefaultPickersReportNothingPickedOnce) {
    AssetDataPath::IsSDK = false;
    auto* m = SDKManager::GetInstance();
    std::vector<size_t> photos;
    m->PhotoUI("head.png", 128, 128, [&](const Bytes& b) { photos.push_back(b.size()); });
    m->MsdkApi->PhotoUI("again.png", 1, 1);  // ignored while the first pick runs
    // The pick ends on another thread at no fixed frame, so the test waits for the result instead
    // of counting frames.
    ASSERT_TRUE(FramesUntil([&] { return !photos.empty(); }));
    // Further frames give a second result the chance to show up before exactly one is demanded.
    Frames(3);
    EXPECT_THAT(photos, ElementsAre(0u));
    std::vector<std::string> audio;
    m->AudioUI("clip", [&](const std::string& s) { audio.push_back(s); });
    ASSERT_TRUE(FramesUntil([&] { return !audio.empty(); }));
    // An empty text means that nothing was picked. It also ends the request, which is why the late
    // path below finds no callback.
    EXPECT_THAT(audio, ElementsAre(""));
    m->SetAudio("/late.mp3");  // nothing pending any more: dropped
    EXPECT_EQ(audio.size(), 1u);
}

TEST_F(SdkBridgeTest, AndroidPickersDeliverTheChosenFile) {
    // The length counts the byte \x89 and the nine characters after it; the data is compared byte
    // for byte later on.
    auto photo = dir.Write("pick/photo.png", std::string("\x89PNG-bytes", 10));
    host->SetPhotoPath(photo.string());
    host->SetAudioPath("/sdcard/voice.mp3");
    auto* m = Bridge(true);
    std::vector<std::string> photos, audio;
    m->PhotoUI("avatar", 64, 64, [&](const Bytes& b) { photos.emplace_back(b.begin(), b.end()); });
    m->AudioUI("voice", [&](const std::string& s) { audio.push_back(s); });
    Frames(3);
    EXPECT_THAT(photos, ElementsAre(std::string("\x89PNG-bytes", 10)));  // read from disk on the desktop
    EXPECT_THAT(audio, ElementsAre("/sdcard/voice.mp3"));
    // An audio callback stays registered after a result; an empty result clears it.
    m->SetAudio("/sdcard/second.mp3");
    // The empty text is still delivered and only then clears the callback, so "third.mp3" is not
    // heard.
    m->SetAudio("");
    m->SetAudio("/sdcard/third.mp3");
    EXPECT_THAT(audio, ElementsAre("/sdcard/voice.mp3", "/sdcard/second.mp3", ""));
    // A photo callback is used once.
    m->SetPhoto(photo.string());
    // Photo contents are read from disk and may arrive frames later, so a wrongly kept callback
    // gets time to fire.
    Frames(2);
    EXPECT_EQ(photos.size(), 1u);
    auto requests = host->pickerRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PhotoUI");
    EXPECT_EQ(requests[0].width, 64);
}

TEST_F(SdkBridgeTest, PhonePathAndScreenLog) {
    AssetDataPath::OS = AssetDataPath::OperatingSystem::ANDROID;
    EXPECT_EQ(SDKManager::GetPhonePath("/sdcard/a.png"), "file:///sdcard/a.png");
    AssetDataPath::OS = AssetDataPath::OperatingSystem::WINDOWS;
    EXPECT_EQ(SDKManager::GetPhonePath("/sdcard/a.png"), "/sdcard/a.png");

    auto* m = Bridge(true);
    m->JavaEvent("ScreenLog,ignored while off");
    EXPECT_TRUE(FPS::Lines().empty());
    FPS::IsScreenLog = true;
    // The clock stands at 12.34, written with one decimal as 12.3. The second number is the gap to
    // the previous line; as there is none yet, it equals the first.
    engine().manualClock()->Advance(12.34);
    m->JavaEvent("ScreenLog,login ok");
    ASSERT_EQ(FPS::Lines().size(), 1u);
    EXPECT_EQ(FPS::Lines()[0], "login ok,12.3差12.3");
    EXPECT_NE(kestrel::GameObject::Find("FPS"), nullptr);
    EXPECT_TRUE(heard.empty());  // screen-log texts are not passed on
}

TEST_F(SdkBridgeTest, PauseNoticesReachTheListenerUnchanged) {
    auto* m = Bridge(true);
    // This event comes through the host's queue and the next one directly, so the listener is
    // checked on both routes and for their order.
    host->PushJavaEvent("OnApplicationPause,1");
    Frames(1);
    m->JavaEvent("LoginCallBack,token");
    EXPECT_THAT(heard, ElementsAre("OnApplicationPause,1", "LoginCallBack,token"));
}

}  // namespace
