/*
 * Routes the platform operations to a Java activity object and falls back to SDKBase when that
 * object could not be obtained. The constructor sets up crash reporting and then the Java side,
 * logging failures instead of passing them on, so every later method checks _androidJO first.
 * Events depend on SdkLoginType as well, because logout is handled in Java or in the base class
 * according to who owns the login.
 */
#include "platform/SDKForAndroid.h"

#include <cmath>

#include "common/L.h"
#include "engine/android/AndroidJavaClass.h"
#include "engine/io/Settings.h"
#include "engine/sdk/CrashReporter.h"

namespace ardenvale {

using kestrel::AndroidJavaClass;
using kestrel::AndroidJavaObject;

void SDKForAndroid::ApplySettings(const kestrel::SettingsSection& section) {
    kestrel::SettingsBinder b;
    // The constructor passes this id to the crash reporter once, so a value applied later does not
    // reach that Init call.
    b.Bind("CrashReportAppId", &CrashReportAppId);
    b.Apply(section);
}

SDKForAndroid::SDKForAndroid() {
    // Has its own try block so that a crash reporter failure does not keep the Java side from
    // being set up.
    try {
        auto& crash = kestrel::CrashReport::Get();
        crash.Init(CrashReportAppId);
        crash.EnableExceptionHandler();
    } catch (const std::exception& e) {
        L::LogError(std::string("Kestrel.SDKForAndroid:crash reports: ") + e.what());
    }
    try {
        AndroidJavaClass activity(kMainActivityClass);
        AndroidJavaObject sdk = activity.GetStatic<AndroidJavaObject>("SdkActivity");
        // Held in a local until everything has succeeded: if this class cannot be loaded, neither
        // member is set and the base behaviour applies throughout.
        auto notifications = std::make_unique<AndroidJavaClass>(kNotificationClass);
        if (!sdk.isNull()) _androidJO = std::make_unique<AndroidJavaObject>(std::move(sdk));
        _notificationJC = std::move(notifications);
    } catch (const std::exception& e) {
        _androidJO.reset();
        L::LogError(std::string("Kestrel.SDKForAndroid:") + e.what());
    }
}

SDKForAndroid::~SDKForAndroid() = default;

void SDKForAndroid::AfSdk_Event(const std::string& sNam) {
    if (!_androidJO) {
        SDKBase::AfSdk_Event(sNam);
        return;
    }
    // Calling IsSdkLogin also settles the login type. If the answer is no, the type is now
    // kLoginTypeOwn and the next test decides.
    if (SdkLoginType == kLoginTypeUnknown && IsSdkLogin()) {
        _androidJO->Call("AfSdk_Event", sNam);
        return;
    }
    // With the client's own login, "Logout" and "SwitchAccount" skip Java and go to the base
    // class, which raises "LogoutCallBack"; an event such as "Login" still goes to Java.
    if (SdkLoginType == kLoginTypeSdk || (sNam != "Logout" && sNam != "SwitchAccount")) {
        _androidJO->Call("AfSdk_Event", sNam);
        return;
    }
    SDKBase::AfSdk_Event(sNam);
}

void SDKForAndroid::PhotoUI(const std::string& sImg, int w, int h) {
    if (!_androidJO) return SDKBase::PhotoUI(sImg, w, h);
    _androidJO->Call("PhotoUI", sImg, static_cast<int32_t>(w), static_cast<int32_t>(h));
}

void SDKForAndroid::AudioUI(const std::string& sFile) {
    if (!_androidJO) return SDKBase::AudioUI(sFile);
    _androidJO->Call("AudioUI", sFile);
}

void SDKForAndroid::VideoUI(const std::string& sFile) {
    if (!_androidJO) return SDKBase::VideoUI(sFile);
    _androidJO->Call("VideoUI", sFile);
}

bool SDKForAndroid::OpenQuitPanel() {
    if (!_androidJO) return SDKBase::OpenQuitPanel();
    // Java is asked for its quit panel only when the SDK owns the login; otherwise the answer is
    // false without a call.
    if (!IsSdkLogin()) return false;
    return _androidJO->Call<bool>("OpenQuitPanel");
}

bool SDKForAndroid::IsSdkLoginIn() {
    if (!_androidJO) return SDKBase::IsSdkLoginIn();
    // Reached through the base class's IsSdkLogin, which caches the answer in SdkLoginType.
    return _androidJO->Call<bool>("IsSdkLogin");
}

int SDKForAndroid::GetLiuHai() {
    if (!_androidJO) return SDKBase::GetLiuHai();
    return _androidJO->Call<int32_t>("GetLiuHai");
}

std::string SDKForAndroid::GetSafeInsets() {
    if (!_androidJO) return SDKBase::GetSafeInsets();
    return _androidJO->Call<std::string>("GetSafeInsets");
}

bool SDKForAndroid::IsFullScreen() {
    if (!_androidJO) return SDKBase::IsFullScreen();
    return _androidJO->Call<bool>("IsFullScreen");
}

bool SDKForAndroid::HasRight(const std::string& sRight) {
    if (!_androidJO) return SDKBase::HasRight(sRight);
    return _androidJO->Call<bool>("HasRight", sRight);
}

void SDKForAndroid::NotificationMessage(int id, const std::string& title, const std::string& content,
                                        DateTime newDate, bool isRepeatDay) {
    // Both are tested because the activity object can be null while the notification class loaded.
    if (!_androidJO || !_notificationJC) return;
    DateTime now = Now();
    // A time that is now or past is dropped, even for a daily repeat, so the delay below is always
    // positive.
    if (newDate <= now) return;
    double ms = std::chrono::duration<double, std::milli>(newDate - now).count();
    // Rounded up so the notification is not due early: 1500.2 ms becomes 1501.
    auto delay = static_cast<int64_t>(std::ceil(ms));
    if (isRepeatDay)
        _notificationJC->CallStatic("AddRepeatingNotification", static_cast<int32_t>(id), delay, title,
                                    content, kDayMilliseconds);
    else
        _notificationJC->CallStatic("AddNotification", static_cast<int32_t>(id), delay, title, content);
}

void SDKForAndroid::CleanNotification() {
    if (!_androidJO || !_notificationJC) return;
    _notificationJC->CallStatic("CancelNotifications");
}

}  // namespace ardenvale
