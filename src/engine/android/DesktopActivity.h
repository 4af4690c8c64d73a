#pragma once
// The app's Java side on the desktop: the main activity with its SDK object and the notification
// class, answering the client through the same entry points a device uses (AndroidBridge::SendMessage
// to the scene object "SDKManager").
//
//   class "com.corvane.plvx.qd.MainActivity", static field "SdkActivity", an object with
//     void AfSdk_Event(String)             recorded; replies configured for the command are sent
//     void PhotoUI(String, int, int)       replies later: "SDKManager"."SetPhoto" with the photo path
//     void AudioUI(String)                 "SetAudio" with the audio path
//     void VideoUI(String)                 "SetVideo" with the video path
//     boolean OpenQuitPanel(), boolean IsSdkLogin(), int GetLiuHai(), String GetSafeInsets(),
//     boolean IsFullScreen(), boolean HasRight(String)       answers from settable state
//   class "com.corvane.plvx.qd.Utils.KestrelNotificationManager", static
//     void AddNotification(int id, long delayMs, String title, String content)
//     void AddRepeatingNotification(int id, long delayMs, String title, String content, long intervalMs)
//     void CancelNotifications()
//
// Picker paths are empty by default (nothing picked). A command's name is its text up to the first
// comma; each time it is sent, every reply configured for that name goes to "SDKManager"."JavaEvent".
// Replies arrive at the start of the next frame, as on a device. Thread: any.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/android/DesktopJavaHost.h"

namespace kestrel {

class DesktopActivity : public DesktopJavaHost {
public:
    static constexpr const char* kMainActivityClass = "com.corvane.plvx.qd.MainActivity";
    static constexpr const char* kNotificationClass = "com.corvane.plvx.qd.Utils.KestrelNotificationManager";
    static constexpr const char* kSdkActivityField = "SdkActivity";
    /// The scene object that receives every reply.
    static constexpr const char* kReceiver = "SDKManager";

    struct PickerRequest {
        std::string method;  // "PhotoUI", "AudioUI" or "VideoUI"
        std::string file;
        int width = 0;  // PhotoUI only
        int height = 0;
    };
    struct Notification {
        int id = 0;
        int64_t delayMs = 0;
        std::string title;
        std::string content;
        int64_t intervalMs = 0;  // 0: once
        friend bool operator==(const Notification&, const Notification&) = default;
    };
    /// One call of the notification class, in order.
    struct NotificationCall {
        std::string method;         // "AddNotification", "AddRepeatingNotification" or "CancelNotifications"
        Notification notification;  // empty for a cancel
    };

    DesktopActivity();

    const JavaObjectRef& sdkActivity() const { return sdkActivity_; }

    // What the client sent.
    std::vector<std::string> commands() const;
    std::vector<PickerRequest> pickerRequests() const;
    std::vector<NotificationCall> notificationCalls() const;
    /// Notifications scheduled and not cancelled; a new one with the same id replaces the older.
    std::vector<Notification> scheduledNotifications() const;

    // How it answers.
    void SetCommandReplies(const std::string& command, std::vector<std::string> replies);
    void SetPhotoPath(std::string path);
    void SetAudioPath(std::string path);
    void SetVideoPath(std::string path);
    void SetSdkLogin(bool on);
    void SetQuitPanelResult(bool shown);
    void SetLiuHai(int height);
    void SetSafeInsets(std::string insets);
    void SetFullScreen(bool on);
    /// HasRight answers `granted` for this right; rights never set answer the default.
    void SetRight(const std::string& right, bool granted);
    void SetRightsGrantedByDefault(bool granted);

    /// Sends a text to "SDKManager"."JavaEvent" as if the SDK had.
    void PushJavaEvent(const std::string& text);
    /// Sends any message as if the Java side had.
    void Push(const std::string& objectName, const std::string& method, const std::string& text);

private:
    void Register();
    void Picker(const std::string& method, const std::string& reply, const std::string& file, int w, int h);

    JavaObjectRef sdkActivity_;

    mutable std::mutex stateMutex_;
    std::vector<std::string> commands_;
    std::vector<PickerRequest> pickerRequests_;
    std::vector<NotificationCall> notificationCalls_;
    std::vector<Notification> scheduled_;
    std::map<std::string, std::vector<std::string>> replies_;
    std::string photoPath_;
    std::string audioPath_;
    std::string videoPath_;
    bool sdkLogin_ = false;
    bool quitPanel_ = false;
    int liuHai_ = 0;
    std::string safeInsets_ = "0,0,0,0";
    bool fullScreen_ = false;
    std::map<std::string, bool> rights_;
    bool rightsByDefault_ = true;
};

}  // namespace kestrel
