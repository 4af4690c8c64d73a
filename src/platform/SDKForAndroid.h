#pragma once
// The SDK bridge on Android: commands go to the publishing SDK's Java object, notifications to
// the app's notification class. When the Java objects cannot be bound, every operation falls back
// to the behaviour of SDKBase. Thread: main.

#include <functional>
#include <memory>
#include <string>

#include "platform/SDKBase.h"

namespace kestrel {
class AndroidJavaObject;
class AndroidJavaClass;
class SettingsSection;
}  // namespace kestrel

namespace ardenvale {

class SDKForAndroid : public SDKBase {
public:
    static inline const char* kMainActivityClass = "com.corvane.plvx.qd.MainActivity";
    static inline const char* kNotificationClass = "com.corvane.plvx.qd.Utils.KestrelNotificationManager";
    static inline constexpr int64_t kDayMilliseconds = 86400000;

    /// The crash-report service's application id (a release setting).
    static inline std::string CrashReportAppId;
    /// Reads the "SDKForAndroid" settings section.
    static void ApplySettings(const kestrel::SettingsSection& section);
    /// Wall clock used for notification delays; replaceable in tests.
    static inline std::function<DateTime()> Now = [] { return std::chrono::system_clock::now(); };

    SDKForAndroid();
    ~SDKForAndroid() override;

    void AfSdk_Event(const std::string& sNam) override;
    void PhotoUI(const std::string& sImg, int w, int h) override;
    void AudioUI(const std::string& sFile) override;
    void VideoUI(const std::string& sFile) override;
    bool OpenQuitPanel() override;
    int GetLiuHai() override;
    std::string GetSafeInsets() override;
    bool IsFullScreen() override;
    bool HasRight(const std::string& sRight) override;
    void NotificationMessage(int id, const std::string& title, const std::string& content, DateTime newDate,
                             bool isRepeatDay) override;
    void CleanNotification() override;

    bool hasJavaObject() const { return _androidJO != nullptr; }

protected:
    bool IsSdkLoginIn() override;

private:
    std::unique_ptr<kestrel::AndroidJavaObject> _androidJO;
    std::unique_ptr<kestrel::AndroidJavaClass> _notificationJC;
};

}  // namespace ardenvale
