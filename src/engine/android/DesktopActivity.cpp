/*
 * Plays the Java side inside the process: construction registers handlers with the host, which
 * record what the client sends and answer from state set beforehand. Handlers, setters and the
 * recording getters share that state under stateMutex_, so client calls and setup may come from
 * different threads. Replies leave through AndroidBridge::SendMessage, which only queues them, so
 * the client sees them on a later frame and not inside the call that caused them. Both reply paths
 * copy what they need under the lock and send after releasing it.
 */
#include "engine/android/DesktopActivity.h"

#include <algorithm>

#include "engine/android/AndroidBridge.h"

namespace kestrel {

namespace {

using Args = std::vector<JavaValue>;

// A copy of state that the Java side may change from another thread.
template <class T>
T Copy(std::mutex& mutex, const T& value) {
    // The return value is built before the guard is destroyed, so the whole copy is made under the
    // lock. The reference must name a field guarded by this same mutex.
    std::lock_guard lock(mutex);
    return value;
}

}  // namespace

DesktopActivity::DesktopActivity() {
    Register();
}

// The class is declared before its object is made, and the object exists before the static field
// refers to it. The handlers hold a plain `this`, which is sound because the host cannot be
// copied.
void DesktopActivity::Register() {
    AddClass(kMainActivityClass);
    AddClass(kNotificationClass);
    sdkActivity_ = NewObject(kMainActivityClass);
    SetStaticField(kMainActivityClass, kSdkActivityField, JavaType::Object, sdkActivity_);

    // Wraps a reader as a handler that takes the lock at call time, so a setter used after
    // registration changes the next answer. `read` is captured by value because the handler
    // outlives this function.
    auto answer = [this](auto read) {
        return [this, read](const JavaObjectRef&, const Args&) -> JavaValue {
            std::lock_guard lock(stateMutex_);
            return read();
        };
    };

    AddMethod(kMainActivityClass, "AfSdk_Event", "(Ljava/lang/String;)V",
              [this](const JavaObjectRef&, const Args& a) {
                  std::string text = a[0].AsString();
                  std::vector<std::string> replies;
                  {
                      std::lock_guard lock(stateMutex_);
                      commands_.push_back(text);
                      // The key is the text before the first comma: "Init,5" looks up "Init".
                      // Without a comma, find gives npos and substr keeps the whole text.
                      auto it = replies_.find(text.substr(0, text.find(',')));
                      if (it != replies_.end()) replies = it->second;
                  }
                  // Sent from the local copy with stateMutex_ released, in the configured order. A
                  // command with no configured replies is recorded and nothing is sent.
                  for (const auto& r : replies)
                      AndroidBridge::SendMessage(kReceiver, "JavaEvent", r);
                  return JavaValue();
              });
    AddMethod(kMainActivityClass, "PhotoUI", "(Ljava/lang/String;II)V",
              [this](const JavaObjectRef&, const Args& a) {
                  Picker("PhotoUI", "SetPhoto", a[0].AsString(), a[1].AsInt(), a[2].AsInt());
                  return JavaValue();
              });
    AddMethod(kMainActivityClass, "AudioUI", "(Ljava/lang/String;)V",
              [this](const JavaObjectRef&, const Args& a) {
                  Picker("AudioUI", "SetAudio", a[0].AsString(), 0, 0);
                  return JavaValue();
              });
    AddMethod(kMainActivityClass, "VideoUI", "(Ljava/lang/String;)V",
              [this](const JavaObjectRef&, const Args& a) {
                  Picker("VideoUI", "SetVideo", a[0].AsString(), 0, 0);
                  return JavaValue();
              });
    AddMethod(kMainActivityClass, "OpenQuitPanel", "()Z", answer([this] { return JavaValue(quitPanel_); }));
    AddMethod(kMainActivityClass, "IsSdkLogin", "()Z", answer([this] { return JavaValue(sdkLogin_); }));
    AddMethod(kMainActivityClass, "GetLiuHai", "()I", answer([this] { return JavaValue(liuHai_); }));
    AddMethod(kMainActivityClass, "GetSafeInsets", "()Ljava/lang/String;",
              answer([this] { return JavaValue(safeInsets_); }));
    AddMethod(kMainActivityClass, "IsFullScreen", "()Z", answer([this] { return JavaValue(fullScreen_); }));
    AddMethod(kMainActivityClass, "HasRight", "(Ljava/lang/String;)Z",
              [this](const JavaObjectRef&, const Args& a) {
                  std::lock_guard lock(stateMutex_);
                  auto it = rights_.find(a[0].AsString());
                  return JavaValue(it != rights_.end() ? it->second : rightsByDefault_);
              });

    // Logs the call, then replaces any entry with the same id. Scheduling ids 1, 2 and 1 again
    // leaves three logged calls but a schedule of 2, 1, as the replacement goes to the end. `n` is
    // moved only in the last step, because the log and the id comparison still need it.
    auto schedule = [this](const char* method, Notification n) {
        std::lock_guard lock(stateMutex_);
        notificationCalls_.push_back({method, n});
        std::erase_if(scheduled_, [&](const Notification& s) { return s.id == n.id; });
        scheduled_.push_back(std::move(n));
    };
    AddStaticMethod(
        kNotificationClass, "AddNotification", "(IJLjava/lang/String;Ljava/lang/String;)V",
        [schedule](const JavaObjectRef&, const Args& a) {
            // The trailing 0 is the interval, which marks a notification that fires once.
            schedule("AddNotification", {a[0].AsInt(), a[1].AsLong(), a[2].AsString(), a[3].AsString(), 0});
            return JavaValue();
        });
    AddStaticMethod(
        kNotificationClass, "AddRepeatingNotification", "(IJLjava/lang/String;Ljava/lang/String;J)V",
        [schedule](const JavaObjectRef&, const Args& a) {
            schedule("AddRepeatingNotification",
                     {a[0].AsInt(), a[1].AsLong(), a[2].AsString(), a[3].AsString(), a[4].AsLong()});
            return JavaValue();
        });
    AddStaticMethod(kNotificationClass, "CancelNotifications", "()V",
                    [this](const JavaObjectRef&, const Args&) {
                        std::lock_guard lock(stateMutex_);
                        // The cancel is logged with a default notification, and earlier log
                        // entries stay; only the schedule is emptied.
                        notificationCalls_.push_back({"CancelNotifications", {}});
                        scheduled_.clear();
                        return JavaValue();
                    });
}

// Records the request and queues the answer at once. The path is read here, not at delivery, so a
// later setter does not alter a reply already queued. An empty path is still sent.
void DesktopActivity::Picker(const std::string& method, const std::string& reply, const std::string& file,
                             int w, int h) {
    std::string path;
    {
        std::lock_guard lock(stateMutex_);
        pickerRequests_.push_back({method, file, w, h});
        // Any method other than the first two gets the video path, so a new picker needs its own
        // case here.
        path = method == "PhotoUI" ? photoPath_ : method == "AudioUI" ? audioPath_ : videoPath_;
    }
    AndroidBridge::SendMessage(kReceiver, reply, path);
}

std::vector<std::string> DesktopActivity::commands() const {
    return Copy(stateMutex_, commands_);
}

std::vector<DesktopActivity::PickerRequest> DesktopActivity::pickerRequests() const {
    return Copy(stateMutex_, pickerRequests_);
}

std::vector<DesktopActivity::NotificationCall> DesktopActivity::notificationCalls() const {
    return Copy(stateMutex_, notificationCalls_);
}

std::vector<DesktopActivity::Notification> DesktopActivity::scheduledNotifications() const {
    return Copy(stateMutex_, scheduled_);
}

// Replaces the earlier list for this command; an empty list silences it. The key must hold no
// comma, since the lookup uses only the text before one.
void DesktopActivity::SetCommandReplies(const std::string& command, std::vector<std::string> replies) {
    std::lock_guard lock(stateMutex_);
    replies_[command] = std::move(replies);
}

// Each setter stores its value under the lock the handlers read with. For bool and int the move is
// a plain copy.
#define KESTREL_SETTER(Name, Type, field)    \
    void DesktopActivity::Name(Type value) { \
        std::lock_guard lock(stateMutex_);   \
        field = std::move(value);            \
    }
KESTREL_SETTER(SetPhotoPath, std::string, photoPath_)
KESTREL_SETTER(SetAudioPath, std::string, audioPath_)
KESTREL_SETTER(SetVideoPath, std::string, videoPath_)
KESTREL_SETTER(SetSdkLogin, bool, sdkLogin_)
KESTREL_SETTER(SetQuitPanelResult, bool, quitPanel_)
KESTREL_SETTER(SetLiuHai, int, liuHai_)
KESTREL_SETTER(SetSafeInsets, std::string, safeInsets_)
KESTREL_SETTER(SetFullScreen, bool, fullScreen_)
KESTREL_SETTER(SetRightsGrantedByDefault, bool, rightsByDefault_)
#undef KESTREL_SETTER

void DesktopActivity::SetRight(const std::string& right, bool granted) {
    std::lock_guard lock(stateMutex_);
    // An explicit entry wins over the default, even if the default changes later.
    rights_[right] = granted;
}

// Goes straight to the queue: nothing is recorded as a command and no configured reply is
// triggered.
void DesktopActivity::PushJavaEvent(const std::string& text) {
    AndroidBridge::SendMessage(kReceiver, "JavaEvent", text);
}

void DesktopActivity::Push(const std::string& objectName, const std::string& method,
                           const std::string& text) {
    AndroidBridge::SendMessage(objectName, method, text);
}

}  // namespace kestrel
