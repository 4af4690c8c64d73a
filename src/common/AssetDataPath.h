#pragma once
// The client's build switches and directory addresses, read by every loader. All data are
// class-wide; the single instance only runs the one-time set-up (paths, platform, log hook).
// Thread: main (the log hook guards its own set).

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/Log.h"

namespace kestrel {
class SettingsSection;
}

namespace ardenvale {

class AssetDataPath {
public:
    enum class OperatingSystem { Editor = 0, ANDROID = 1, IOS = 2, WINDOWS = 3 };

    /// The release channels that ChannelStatus names. They choose the address of the server
    /// configuration, the language of the launch texts and the voice back-end.
    struct Channel {
        /// Platform and channel ids from SetPlatId / SetDitchId; the packaged server configuration.
        static constexpr int Development = 0;
        /// HTTPS to a configuration host that rotates every two weeks; simplified Chinese.
        static constexpr int RotatingHost = 1;
        /// No configuration address of its own; traditional Chinese, no voice chat.
        static constexpr int TraditionalChinese = 2;
        /// No configuration address of its own; Korean, no voice chat.
        static constexpr int Korean = 3;
        /// Plain HTTP to the configuration host; simplified Chinese.
        static constexpr int ConfigHost = 4;
        /// Plain HTTP to the alternate configuration host; Vietnamese, no voice chat. The launch
        /// shows no connecting status, and when the server's flags are set the update runs without
        /// its status panel or download question.
        static constexpr int Vietnamese = 5;
    };

    static inline std::string SetPlatId = "0";
    static inline std::string SetDitchId = "0";
    /// The release channel: one of Channel's values, though settings and scripts may set any
    /// number (an unknown one is read like the simplified-Chinese default).
    static inline int ChannelStatus = 1;
    static inline int ClientPlat = 1;
    static inline bool IssdkPlatGetServerList = false;
    static inline bool isUserAgreement = false;
    static inline int ClientVersion = 3;
    static inline int ResVersion = 1001013;
    static inline int Flags = 1;
    static inline std::string ResObscur = "";
    static inline bool HotFixPlayAndDown = true;
    static inline bool IsHotFix = true;
    static inline bool IsAssetBundle = true;
    static inline bool IsScriptBundle = true;
    static inline bool IsLog = false;
    static inline bool IsSDK = true;
    static inline bool IsGM = false;
    static inline bool IsFps = false;
    static inline bool IsLogo = true;
    static inline bool IsHotfixNow = true;
    static inline bool IsLiuHai = false;
    static inline int LocalClientVersion = 4;
    static inline std::string SdkDir = "TrellSdk";
    static inline std::string PersistentDataPath;
    static inline std::string StreamingAssetsPath;
    static inline std::string SandPath;
    static inline OperatingSystem OS = OperatingSystem::Editor;

private:
    static inline AssetDataPath* _instance = nullptr;

public:
    static inline int KestrelVer = 0;
    static inline std::string Plat = "0";
    static inline std::string Ditch = "0";
    static inline bool isWWWPlatform = false;

    /// Brings up the platform SDK bridge during the one-time set-up, after the paths are known and
    /// before the log hook is installed. Set by whoever composes the client (the launch sequence);
    /// unset, the set-up starts no bridge.
    static inline std::function<void()> StartPlatform;

    /// The singleton, constructed on first use.
    static AssetDataPath* GetInstance();
    /// Engine log hook: reports each distinct error, assertion or exception (text and stack) to
    /// the crash-report service once per process.
    static void HandleLog(const std::string& logString, const std::string& stackTrace, kestrel::LogType type);

    /// Overrides the compiled-in switch values by field name from a settings section.
    /// Throws std::runtime_error naming the field on an unknown name or a wrong type; on error
    /// nothing changes.
    static void ApplySettings(const kestrel::SettingsSection& section);

    /// Throws SingletonError when an instance already exists.
    AssetDataPath();
    AssetDataPath(const AssetDataPath&) = delete;
    AssetDataPath& operator=(const AssetDataPath&) = delete;

private:
    static inline std::set<std::string> LogHashSave;
    static inline std::mutex logHashLock_;
    static inline int logReceiverId_ = 0;
};

}  // namespace ardenvale
