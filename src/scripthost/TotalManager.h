#pragma once
// The script host: owns the Lua environment, loads the script package and drives it every frame.
//
// Start-up (from the component's first frame, as a routine): frame rate 30, pending local
// notifications cancelled, the frame timers and the services created, the bundle dependency table
// read, the script package loaded (GameUtils::LoadABBytes), the module loader and the built-in modules
// installed, then "require 'Launch'" run in the script environment (a table whose missing keys are
// read from the globals; its "self" is this host). A failure there is logged and ends the start-up.
//
// Once the scripts call OnLuaInitialization, every frame runs, as one guarded step: the frame timers,
// the connection, voice chat, then the script function "LaunchUpdate"; after all per-frame updates,
// as a second guarded step, "LaunchLateUpdate" and the Lua maintenance tick. A failure is logged with
// its stack and ends that step for the frame; the next frame runs as usual. Each frame timer is
// guarded on its own (FrameManager), so a failing timer never skips the rest of the step. Nothing of
// this runs before OnLuaInitialization.
//
// The connection and voice chat are reached through Services, filled at start-up by whoever links
// those modules (the client app), so that the host's order does not depend on them being built.
//
// Lifetime: a component singleton on the scene object "TotalManager", which survives scene loads; the
// Lua environment lives as long as the component. Thread: main.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/Events.h"
#include "engine/core/Behaviour.h"
#include "scripthost/LuaEnv.h"

namespace ardenvale {

class FrameManager;

/// A local notification registered by the scripts.
struct NotificationStruct {
    int ID = 0;
    int Week = -1;     // -1: daily; else 0 = Sunday ... 6 = Saturday
    std::string Time;  // "HH:MM"
    std::string Title;
    std::string Content;
};

class TotalManager : public kestrel::Behaviour {
public:
    /// The per-frame services the host drives, in the order they run. Empty ones are skipped.
    struct HostServices {
        std::function<void()> create;             // create or fetch the connection and voice chat
        std::function<void()> writeDependencies;  // read the bundle dependency table
        std::function<void()> connectionRun;      // ClientSocket.Run
        std::function<void()> voiceUpdate;        // NimbraVoiceManager.Update
        std::function<void(bool)> voicePause;     // pause (true) or resume (false) voice chat
        std::function<void()> connectionDestroy;  // ClientSocket.OnDestroy
        std::function<void()> startFailed;        // the game cannot start: tell the player
    };
    static inline HostServices Services;
    /// Adds the bindings of every exported module to a new environment (set by the bindings).
    static inline std::function<void(lua_State*)> ExportBindings;
    /// The clock of the notification schedule.
    static inline std::function<std::chrono::system_clock::time_point()> Now = [] {
        return std::chrono::system_clock::now();
    };

    /// The host, created on first use with its surviving scene object "TotalManager".
    static TotalManager* GetInstance();
    /// The host when it exists, else null.
    static TotalManager* Instance() { return _instance; }
    TotalManager();
    ~TotalManager() override;

    /// Called by the scripts when every module they need is loaded.
    void OnLuaInitialization();
    /// Registers a reminder and schedules it at once; an id already registered is ignored. Throws
    /// std::invalid_argument for a time that is not "HH:MM" or a week outside -1..6 (nothing is
    /// registered then).
    void AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                const std::string& content);
    /// Computes the next due time of a reminder and hands it to the SDK.
    void NotificationMessage(int id, int week, const std::string& time, const std::string& title,
                             const std::string& content);
    /// Cancels all platform notifications, then schedules every registered reminder again.
    void OnNotificationMessage();
    /// Cancels all platform notifications.
    void OnCleanNotification();
    /// The next due time of a reminder at `time` ("HH:MM", local time) for `week`, from `now`; with
    /// `repeatDaily` set for week -1. Throws std::invalid_argument as AddNotificationMessage.
    static std::chrono::system_clock::time_point NextDueTime(int week, const std::string& time,
                                                             std::chrono::system_clock::time_point now,
                                                             bool* repeatDaily = nullptr);

    const lua::LuaRef& ScriptEnv() const { return _scriptEnv; }
    const lua::LuaRef& LuaCommand() const { return _luaCommand; }
    bool Initialization() const { return _initialization; }
    LuaEnv& luaEnv() { return *_luaEnv; }
    const std::map<int, NotificationStruct>& notificationList() const { return _notificationList; }
    /// The start-up routine has ended (successfully or not).
    bool startupEnded() const { return _startupEnded; }

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    kestrel::Routine StartUp();
    void LogFailure(const std::string& where, const std::exception& e);
    /// Ends a start-up that cannot go on: the reason is logged (when given) and the player is told.
    void EndStartUpFailed(const std::exception* e);

    static inline TotalManager* _instance = nullptr;

    FrameManager* _frameManager = nullptr;
    std::unique_ptr<LuaEnv> _luaEnv;
    lua::LuaRef _scriptEnv;
    Event _luaUpdate;
    Event _luaLateUpdate;
    lua::LuaRef _luaCommand;
    bool _initialization = false;
    bool _startupEnded = false;
    std::map<int, NotificationStruct> _notificationList;
};

/// A scene hook: on its first frame calls the scripts' "SceneStart", then removes itself. When the
/// call fails (logged), the component stays; so it does when the host does not exist yet, which the
/// hook never creates.
class SceneBehaviour : public kestrel::Behaviour {
public:
    void Start() override;
};

}  // namespace ardenvale
