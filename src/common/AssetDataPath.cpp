/*
 * Works out the client's directory addresses and platform once, binds the switch names that a
 * settings section may override, and forwards logged errors to the crash reporter. The constructor
 * does the set-up in order: paths without a scheme first, then the platform's address prefixes,
 * then the SDK hook, and last the log receiver. Results go into static fields, so readers need no
 * instance, but the path fields stay empty until the first GetInstance call.
 */
#include "common/AssetDataPath.h"

#include "common/SingletonError.h"
#include "engine/core/Application.h"
#include "engine/io/Settings.h"
#include "engine/sdk/CrashReporter.h"

namespace ardenvale {

using kestrel::Application;
using kestrel::RuntimePlatform;

namespace {

/// The packaged-assets location as a plain path: no scheme, no trailing separator.
std::string PlainLocation(std::string location) {
    for (const char* scheme : {"jar:file://", "file://"}) {
        std::string s(scheme);
        if (location.rfind(s, 0) == 0) {
            location = location.substr(s.size());
            break;
        }
    }
    while (location.size() > 1 && location.back() == '/')
        location.pop_back();
    // A bare root becomes empty, so that appending "/" and a file name gives one slash rather than
    // two.
    if (location == "/") location.clear();
    return location;
}

// Ties each settings name to the address of its static field. A new switch can be set from a
// section only once it is bound here; the computed paths and OS are not bound.
kestrel::SettingsBinder MakeBinder() {
    using A = AssetDataPath;
    kestrel::SettingsBinder b;
    b.Bind("SetPlatId", &A::SetPlatId);
    b.Bind("SetDitchId", &A::SetDitchId);
    b.Bind("ChannelStatus", &A::ChannelStatus);
    b.Bind("ClientPlat", &A::ClientPlat);
    b.Bind("IssdkPlatGetServerList", &A::IssdkPlatGetServerList);
    b.Bind("isUserAgreement", &A::isUserAgreement);
    b.Bind("ClientVersion", &A::ClientVersion);
    b.Bind("ResVersion", &A::ResVersion);
    b.Bind("Flags", &A::Flags);
    b.Bind("ResObscur", &A::ResObscur);
    b.Bind("HotFixPlayAndDown", &A::HotFixPlayAndDown);
    b.Bind("IsHotFix", &A::IsHotFix);
    b.Bind("IsAssetBundle", &A::IsAssetBundle);
    b.Bind("IsScriptBundle", &A::IsScriptBundle);
    b.Bind("IsLog", &A::IsLog);
    b.Bind("IsSDK", &A::IsSDK);
    b.Bind("IsGM", &A::IsGM);
    b.Bind("IsFps", &A::IsFps);
    b.Bind("IsLogo", &A::IsLogo);
    b.Bind("IsHotfixNow", &A::IsHotfixNow);
    b.Bind("IsLiuHai", &A::IsLiuHai);
    b.Bind("LocalClientVersion", &A::LocalClientVersion);
    b.Bind("SdkDir", &A::SdkDir);
    b.Bind("KestrelVer", &A::KestrelVer);
    b.Bind("Plat", &A::Plat);
    b.Bind("Ditch", &A::Ditch);
    return b;
}

}  // namespace

AssetDataPath* AssetDataPath::GetInstance() {
    if (!_instance) new AssetDataPath();  // the constructor publishes itself; it lives for the process
    return _instance;
}

AssetDataPath::AssetDataPath() {
    if (_instance) throw SingletonError();
    // Published before the rest of the set-up, so a GetInstance call from the StartPlatform hook
    // gets this object instead of constructing a second one.
    _instance = this;

    SandPath = PlainLocation(Application::streamingAssetsPath);
    StreamingAssetsPath = SandPath + "/";
    PersistentDataPath = Application::persistentDataPath + "/";
    kestrel::Screen::sleepTimeout = static_cast<int>(kestrel::SleepTimeout::NeverSleep);

    switch (Application::platform) {
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::LinuxEditor:
            StreamingAssetsPath = "file://" + StreamingAssetsPath;
            PersistentDataPath = "file://" + PersistentDataPath;
            OS = OperatingSystem::Editor;
            break;
        case RuntimePlatform::WindowsPlayer:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::LinuxPlayer:
            StreamingAssetsPath = "file://" + StreamingAssetsPath;
            PersistentDataPath = "file://" + PersistentDataPath;
            OS = OperatingSystem::WINDOWS;
            break;
        case RuntimePlatform::Android:
            PersistentDataPath = "file://" + PersistentDataPath;
            OS = OperatingSystem::ANDROID;
            break;
        case RuntimePlatform::IPhonePlayer:
            StreamingAssetsPath = "file://" + SandPath + "/";
            PersistentDataPath = "file://" + PersistentDataPath;
            OS = OperatingSystem::IOS;
            break;
    }

    if (StartPlatform) StartPlatform();
    logReceiverId_ = kestrel::Debug::AddReceiver(&AssetDataPath::HandleLog);
}

void AssetDataPath::HandleLog(const std::string& logString, const std::string& stackTrace,
                              kestrel::LogType type) {
    if (type == kestrel::LogType::Warning || type == kestrel::LogType::Log) return;
    std::string key = logString + "\n" + stackTrace;
    {
        // The lock covers only the shared set, since messages may come from several threads. It is
        // released before the report, so a slow report does not hold up other threads' messages.
        std::lock_guard lock(logHashLock_);
        // The set keeps its keys for the whole process, so a repeated message with the same stack
        // stops here, while the same text from another stack is reported.
        if (!LogHashSave.insert(key).second) return;
    }
    kestrel::CrashReport::Get().ReportException(logString, logString, stackTrace);
}

void AssetDataPath::ApplySettings(const kestrel::SettingsSection& section) {
    MakeBinder().Apply(section);
}

}  // namespace ardenvale
