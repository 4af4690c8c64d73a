/*
 * Runs the Lua scripts from start-up to shutdown and keeps their reminders scheduled. GetInstance
 * adds the component, whose constructor builds the Lua environment; Start then launches the
 * StartUp coroutine, whose last step runs Launch. Two flags mark separate points: _startupEnded
 * closes the routine on success or failure, while _initialization, set by OnLuaInitialization,
 * opens the frame steps. Exceptions in the frame, pause and quit callbacks are caught and logged.
 * Reminders live in _notificationList and are handed to the SDK anew when the application pauses
 * or quits.
 */
#include "scripthost/TotalManager.h"

#include <ctime>
#include <stdexcept>

#include "common/AssetDataPath.h"
#include "common/L.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "platform/SDKManager.h"
#include "scripthost/FrameManager.h"
#include "scripthost/GameUtils.h"

namespace ardenvale {

namespace {

// Null when there is no SDK manager or it has no API object; callers then skip the platform call,
// so reminders stay registered but are not scheduled.
SDKBase* Sdk() {
    auto* manager = SDKManager::GetInstance();
    return manager ? manager->MsdkApi.get() : nullptr;
}

/// Reads `name` from the script environment (globals through "__index") as a delegate.
Event ReadEvent(lua_State* L, const lua::LuaRef& env, const char* name) {
    Event out;
    // The lookup can run the environment's "__index" and raise a Lua error, so it happens inside a
    // protected call. The final pop removes two values, the field and the environment table.
    lua::RunProtected(L, [&](lua_State* S) {
        env.Push(S);
        lua_getfield(S, -1, name);
        out = lua::Stack<Event>::Get(S, -1);
        lua_pop(S, 2);
    });
    return out;
}

// Like ReadEvent, but keeps a plain reference, which OnApplicationPause can call with arguments.
// Nil is accepted, since the function is optional; any other value that is not a function raises
// an error naming it.
lua::LuaRef ReadValue(lua_State* L, const lua::LuaRef& env, const char* name) {
    lua::LuaRef out;
    lua::RunProtected(L, [&](lua_State* S) {
        env.Push(S);
        lua_getfield(S, -1, name);
        if (!lua_isnil(S, -1) && !lua_isfunction(S, -1)) luaL_error(S, "%s must be a function", name);
        out = lua::LuaRef::At(S, -1);
        lua_pop(S, 2);
    });
    return out;
}

}  // namespace

TotalManager* TotalManager::GetInstance() {
    if (!kestrel::IsNull(_instance)) return _instance;
    auto go = kestrel::GameObject::Create("TotalManager");
    kestrel::GameObject::DontDestroyOnLoad(go);
    // The constructor that runs here sets _instance, which the next line returns.
    go->AddComponent<TotalManager>();
    return _instance;
}

TotalManager::TotalManager() : _luaEnv(std::make_unique<LuaEnv>()) {
    AddHostBuiltins(*_luaEnv);
    // Bindings are exported once, here, so ExportBindings must be set before the host is created;
    // a later assignment does not reach this environment.
    if (ExportBindings) ExportBindings(_luaEnv->L());
    _instance = this;
}

TotalManager::~TotalManager() {
    // Clears the pointer only if it still names this object, so destroying an older host does not
    // unregister a newer one.
    if (_instance == this) _instance = nullptr;
}

// A script error brings its own Lua traceback. Other exceptions carry none, so the native stack is
// taken here, at the time of logging, and shows the handler's callers, not the point of the throw.
void TotalManager::LogFailure(const std::string& where, const std::exception& e) {
    if (auto* se = dynamic_cast<const lua::ScriptError*>(&e))
        kestrel::Debug::LogException(where + ": " + se->what(), se->traceback());
    else
        kestrel::Debug::LogException(where + ": " + e.what(), kestrel::Debug::StackText(1));
}

void TotalManager::EndStartUpFailed(const std::exception* e) {
    if (e) LogFailure("TotalManager.StartUp", *e);
    // Set before the callback, so code that startFailed calls already sees the start-up as ended.
    // An exception from the callback is logged and goes no further.
    _startupEnded = true;
    if (!Services.startFailed) return;
    try {
        Services.startFailed();
    } catch (const std::exception& failure) {
        LogFailure("TotalManager.StartUp", failure);
    }
}

void TotalManager::Start() {
    StartCoroutine(StartUp());
}

kestrel::Routine TotalManager::StartUp() {
    try {
        kestrel::Application::targetFrameRate = 30;
        if (auto* sdk = Sdk()) sdk->CleanNotification();
        kestrel::QualitySettings::SetQualityLevel(0);
        _frameManager = FrameManager::GetInstance();
        if (Services.create) Services.create();
        if (Services.writeDependencies) Services.writeDependencies();
    } catch (const std::exception& e) {
        EndStartUpFailed(&e);
        co_return;
    }

    co_await GameUtils::LoadABBytes();
    // Checked only when scripts come from bundles; both the configuration and the code bundle are
    // then required. No exception is passed on, which avoids a second log entry.
    if (AssetDataPath::IsScriptBundle && (!GameUtils::ConfigBundle || !GameUtils::CodeBundle)) {
        // The loading routine logged which bundle failed; the game does not start.
        EndStartUpFailed(nullptr);
        co_return;
    }

    try {
        _luaEnv->SetAllowBinaryChunks(GameUtils::AllowBinaryChunks);
        // Looks a module up by name in the loaded bundles; nullopt means this loader does not have
        // it. The flag stored with the bytes is false for a module that came from the network.
        _luaEnv->AddLoader([](const std::string& name) -> std::optional<LuaEnv::Module> {
            auto bytes = GameUtils::ReadAllBytesByBundle(name);
            if (!bytes) return std::nullopt;
            return LuaEnv::Module{std::move(*bytes), !GameUtils::FromNetwork(name)};
        });
        _scriptEnv = _luaEnv->NewEnvTable();
        lua::RunProtected(_luaEnv->L(), [this](lua_State* S) {
            _scriptEnv.Push(S);
            // "self" must be in place before Launch runs, because the scripts reach this host
            // through it, for instance to call OnLuaInitialization.
            lua::Stack<TotalManager*>::Push(S, this);
            lua_setfield(S, -2, "self");
            lua_pop(S, 1);
        });
        _luaEnv->DoString("require 'Launch'", "Launch", _scriptEnv);
    } catch (const std::exception& e) {
        EndStartUpFailed(&e);
        co_return;
    }
    // Says only that the routine is over; the frame steps still wait for _initialization.
    _startupEnded = true;
}

void TotalManager::OnLuaInitialization() {
    if (!_frameManager) _frameManager = FrameManager::GetInstance();
    lua_State* L = _luaEnv->L();
    // LaunchStart is optional and called once, so it stays local. A missing LaunchUpdate or
    // LaunchLateUpdate is not reported here but by the frame step that needs it.
    Event start = ReadEvent(L, _scriptEnv, "LaunchStart");
    _luaUpdate = ReadEvent(L, _scriptEnv, "LaunchUpdate");
    _luaLateUpdate = ReadEvent(L, _scriptEnv, "LaunchLateUpdate");
    _luaCommand = ReadValue(L, _scriptEnv, "LaunchCommand");
    if (start) start();
    // Comes after LaunchStart, so the bundle bytes are still loaded while it runs. If LaunchStart
    // throws, neither this line nor the flag below is reached, and Update and LateUpdate stay
    // idle.
    GameUtils::UnLoadABBytes();
    _initialization = true;
}

void TotalManager::Update() {
    if (!_initialization) return;
    try {
        _frameManager->Update();
        if (Services.connectionRun) Services.connectionRun();
        if (Services.voiceUpdate) Services.voiceUpdate();
        // Thrown after the timers and services have run, so a package without LaunchUpdate still
        // gets those, plus one log entry per frame.
        if (!_luaUpdate) throw std::runtime_error("the script package defines no function LaunchUpdate");
        _luaUpdate();
    } catch (const std::exception& e) {
        LogFailure("TotalManager.Update", e);
    }
}

void TotalManager::LateUpdate() {
    if (!_initialization) return;
    try {
        if (!_luaLateUpdate)
            throw std::runtime_error("the script package defines no function LaunchLateUpdate");
        _luaLateUpdate();
        // Skipped for the frame when LaunchLateUpdate is missing or fails.
        _luaEnv->Tick();
    } catch (const std::exception& e) {
        LogFailure("TotalManager.LateUpdate", e);
    }
}

void TotalManager::OnApplicationPause(bool paused) {
    try {
        // Not gated by _initialization: the reference is empty until OnLuaInitialization reads it.
        // The separate try blocks let the reminders and voice chat follow the pause even when the
        // script call fails.
        if (!_luaCommand.empty()) _luaCommand.Call("ApplicationPause", paused);
    } catch (const std::exception& e) {
        LogFailure("TotalManager.OnApplicationPause", e);
    }
    try {
        if (paused) {
            OnNotificationMessage();
            if (Services.voicePause) Services.voicePause(true);
        } else {
            OnCleanNotification();
            if (Services.voicePause) Services.voicePause(false);
        }
    } catch (const std::exception& e) {
        LogFailure("TotalManager.OnApplicationPause", e);
    }
}

void TotalManager::OnApplicationQuit() {
    try {
        OnNotificationMessage();
    } catch (const std::exception& e) {
        LogFailure("TotalManager.OnApplicationQuit", e);
    }
}

void TotalManager::OnDestroy() {
    if (Services.connectionDestroy) Services.connectionDestroy();
    // The scripts' references to the host ("self") must not keep alive the host that owns them.
    lua::Disown(_luaEnv->L(), this);
}

// ---------------------------------------------------------------------------------------------
// Local notifications.

std::chrono::system_clock::time_point TotalManager::NextDueTime(int week, const std::string& time,
                                                                std::chrono::system_clock::time_point now,
                                                                bool* repeatDaily) {
    size_t colon = time.find(':');
    // Returns -1 for an empty piece, more than two characters, a non-digit or a value above max.
    // "9:5" therefore passes as 09:05, while "24:00" and "12:30:00" are rejected.
    auto number = [&](const std::string& piece, int max) {
        if (piece.empty() || piece.size() > 2) return -1;
        int v = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v <= max ? v : -1;
    };
    int hour = colon == std::string::npos ? -1 : number(time.substr(0, colon), 23);
    int minute = colon == std::string::npos ? -1 : number(time.substr(colon + 1), 59);
    if (hour < 0 || minute < 0)
        throw std::invalid_argument("TotalManager.NotificationMessage: time '" + time +
                                    "' is not hours:minutes");
    if (week < -1 || week > 6)
        throw std::invalid_argument("TotalManager.NotificationMessage: week " + std::to_string(week) +
                                    " is neither -1 (daily) nor a day 0..6");
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    // -1 lets mktime work out daylight saving for the date; it is reset before each further call
    // because mktime overwrites it.
    local.tm_isdst = -1;
    std::time_t candidate = std::mktime(&local);
    if (std::chrono::system_clock::from_time_t(candidate) < now) {
        // The time has already passed today, so tomorrow is tried; mktime carries day 32 into the
        // next month and refreshes tm_wday, which the shift below reads.
        local.tm_mday += 1;
        local.tm_isdst = -1;
        candidate = std::mktime(&local);
    }
    if (week != -1) {
        // Days from the candidate to the wanted weekday, 0 to 6. On Wednesday at 10:00, week 3 at
        // "09:00" has moved to Thursday (4), so (3 - 4 + 7) % 7 = 6 leads to next Wednesday.
        int shift = (week - local.tm_wday + 7) % 7;
        local.tm_mday += shift;
        local.tm_isdst = -1;
        candidate = std::mktime(&local);
    }
    if (repeatDaily) *repeatDaily = week == -1;
    return std::chrono::system_clock::from_time_t(candidate);
}

void TotalManager::NotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                       const std::string& content) {
    bool daily = false;
    auto due = NextDueTime(week, time, Now(), &daily);
    if (auto* sdk = Sdk()) sdk->NotificationMessage(id, title, content, due, daily);
}

void TotalManager::AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                          const std::string& content) {
    // The first registration wins, even if the new one has a different time or text.
    if (_notificationList.count(id)) return;
    NextDueTime(week, time, Now());  // a reminder that cannot be scheduled is not registered
    _notificationList[id] = NotificationStruct{id, week, time, title, content};
    NotificationMessage(id, week, time, title, content);
}

void TotalManager::OnNotificationMessage() {
    // Cancelling first keeps reminders from being scheduled twice; each due time is then computed
    // afresh from the current clock.
    OnCleanNotification();
    for (const auto& [id, n] : _notificationList)
        NotificationMessage(n.ID, n.Week, n.Time, n.Title, n.Content);
}

void TotalManager::OnCleanNotification() {
    if (auto* sdk = Sdk()) sdk->CleanNotification();
}

// ---------------------------------------------------------------------------------------------

void SceneBehaviour::Start() {
    try {
        // Never creates the host: a scene that starts before the update has made it must not start
        // the script package that is on the device now.
        auto* host = TotalManager::Instance();
        if (kestrel::IsNull(host)) throw std::runtime_error("the script host does not exist yet");
        if (host->ScriptEnv().empty()) throw std::runtime_error("the script environment does not exist yet");
        Event sceneStart = ReadEvent(host->luaEnv().L(), host->ScriptEnv(), "SceneStart");
        if (!sceneStart) throw std::runtime_error("the script package defines no function SceneStart");
        sceneStart();
    } catch (const std::exception& e) {
        kestrel::Debug::LogException(std::string("SceneBehaviour.Start: ") + e.what(),
                                     dynamic_cast<const lua::ScriptError*>(&e)
                                         ? dynamic_cast<const lua::ScriptError*>(&e)->traceback()
                                         : std::string());
        // Returning here skips the removal below, so the component stays after a failure.
        return;
    }
    kestrel::Object::Destroy(shared_from_this());
}

}  // namespace ardenvale
