// Engine services: time, preferences, logging, the application and the screen.

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/math/Math.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

// Registers the engine's service classes with the Lua state it is given: time, saved preferences,
// logging, the application and the screen. Every builder chain runs once per call and leaves
// behind callables that Lua uses later, so a lambda such as the one for deltaTime reads the
// engine's variable at each access and not at registration. Values bound with a getter alone get
// no setter here, while timeScale, targetFrameRate and sleepTimeout are bound by the address of
// the variable itself. The two enum tables give scripts names to use for platform and network
// values.
void ExportEngineServices(lua_State* L) {
    ClassBuilder<Time>(L, "Time")
        .StaticProperty("time", [] { return Time::time; })
        .StaticProperty("unscaledTime", [] { return Time::unscaledTime; })
        .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup; })
        .StaticProperty("deltaTime", [] { return Time::deltaTime; })
        .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime; })
        .StaticProperty("frameCount", [] { return Time::frameCount; })
        .StaticProperty("timeSinceLevelLoad", [] { return Time::timeSinceLevelLoad; })
        .StaticField("timeScale", &Time::timeScale);

    // Each getter is bound as a pair of lambdas, one with the key alone and one with a fallback,
    // so GetInt("lives") and GetInt("lives", 3) both work from Lua. A plain function pointer could
    // not offer both forms, because it names one signature and carries no default arguments. Save
    // is wrapped for the same reason: the lambda fixes the call without arguments.
    ClassBuilder<PlayerPrefs>(L, "PlayerPrefs")
        .Static(
            "GetInt", [](const std::string& k) { return PlayerPrefs::GetInt(k); },
            [](const std::string& k, int d) { return PlayerPrefs::GetInt(k, d); })
        .Static("SetInt", &PlayerPrefs::SetInt)
        .Static(
            "GetFloat", [](const std::string& k) { return PlayerPrefs::GetFloat(k); },
            [](const std::string& k, float d) { return PlayerPrefs::GetFloat(k, d); })
        .Static("SetFloat", &PlayerPrefs::SetFloat)
        .Static(
            "GetString", [](const std::string& k) { return PlayerPrefs::GetString(k); },
            [](const std::string& k, const std::string& d) { return PlayerPrefs::GetString(k, d); })
        .Static("SetString", &PlayerPrefs::SetString)
        .Static("HasKey", &PlayerPrefs::HasKey)
        .Static("DeleteKey", &PlayerPrefs::DeleteKey)
        .Static("DeleteAll", &PlayerPrefs::DeleteAll)
        .Static("Save", [] { PlayerPrefs::Save(); });

    // The lambdas pin each log call to a single string argument, whatever else the engine's
    // functions accept.
    ClassBuilder<Debug>(L, "Debug")
        .Static("Log", [](const std::string& m) { Debug::Log(m); })
        .Static("LogWarning", [](const std::string& m) { Debug::LogWarning(m); })
        .Static("LogError", [](const std::string& m) { Debug::LogError(m); });

    // Quit has two forms, without arguments and with an integer exit code.
    ClassBuilder<Application>(L, "Application")
        .StaticField("targetFrameRate", &Application::targetFrameRate)
        .StaticProperty("platform", [] { return Application::platform; })
        .StaticProperty("internetReachability", [] { return Application::internetReachability; })
        .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath; })
        .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath; })
        .StaticProperty("version", [] { return Application::version; })
        .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
        .StaticProperty("isEditor", &Application::isEditor)
        .Static(
            "Quit", [] { Application::Quit(); }, [](int code) { Application::Quit(code); })
        .Static("OpenURL", &Application::OpenURL);
    // The table is written by hand, so a new enumerator has no name in Lua until it is added here.
    lua::ExportEnum<RuntimePlatform>(L, "RuntimePlatform",
                                     {{"WindowsEditor", RuntimePlatform::WindowsEditor},
                                      {"OSXEditor", RuntimePlatform::OSXEditor},
                                      {"LinuxEditor", RuntimePlatform::LinuxEditor},
                                      {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
                                      {"OSXPlayer", RuntimePlatform::OSXPlayer},
                                      {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
                                      {"Android", RuntimePlatform::Android},
                                      {"IPhonePlayer", RuntimePlatform::IPhonePlayer}});
    // The strings are the names scripts write, so renaming one breaks scripts that use it even
    // though the C++ still compiles.
    lua::ExportEnum<NetworkReachability>(
        L, "NetworkReachability",
        {{"NotReachable", NetworkReachability::NotReachable},
         {"ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork},
         {"ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork}});

    // Width, height, dpi and safeArea are read afresh on each access, so a script that keeps a
    // copy has to read again to notice a change.
    ClassBuilder<Screen>(L, "Screen")
        .StaticProperty("width", [] { return Screen::width; })
        .StaticProperty("height", [] { return Screen::height; })
        .StaticProperty("dpi", [] { return Screen::dpi; })
        .StaticProperty("safeArea", [] { return Screen::safeArea; })
        .StaticField("sleepTimeout", &Screen::sleepTimeout);
}

}  // namespace ardenvale::bindings
