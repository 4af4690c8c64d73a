// Script host module: the host itself, frame timers, script and data loading.

#include "engine/audio/AudioClip.h"
#include "scripthost/FrameManager.h"
#include "scripthost/GameUtils.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

// Gives Lua access to the script host, its frame timers and a set of static helpers for data,
// hashing and audio. A script reaches the two managers through GetInstance, creates a FrameTick
// through its factory, and passes that object back to FrameManager to remove it. The GameUtils
// entries need no object.
void ExportScriptHost(lua_State* L) {
    // ScriptEnv and LuaCommand are functions in C++ but read as properties in scripts; each read
    // runs the lambda and so calls the function again.
    lua::ClassBuilder<TotalManager>(L, "TotalManager")
        .Base<kestrel::Behaviour>()
        .Static("GetInstance", &TotalManager::GetInstance)
        .Method("OnLuaInitialization", &TotalManager::OnLuaInitialization)
        .Method("AddNotificationMessage", &TotalManager::AddNotificationMessage)
        .Property("ScriptEnv", [](TotalManager& t) { return t.ScriptEnv(); })
        .Property("LuaCommand", [](TotalManager& t) { return t.LuaCommand(); })
        .Property("Initialization", &TotalManager::Initialization);

    // Adds no members of its own; scripts get the type name and what its base provides.
    lua::ClassBuilder<SceneBehaviour>(L, "SceneBehaviour").Base<kestrel::Behaviour>();

    // RemoveTimer unwraps the shared pointer because the manager takes a raw one. That pointer
    // carries no ownership, and an empty shared pointer arrives as null.
    lua::ClassBuilder<FrameManager>(L, "FrameManager")
        .Static("GetInstance", &FrameManager::GetInstance)
        .Method("Update", &FrameManager::Update)
        .Method("AddTimer", &FrameManager::AddTimer)
        .Method("RemoveTimer",
                [](FrameManager& m, const std::shared_ptr<FrameTick>& t) { m.RemoveTimer(t.get()); })
        .Method("Dispose", &FrameManager::Dispose);

    // Construction from a script runs the Create factory instead of a C++ constructor.
    lua::ClassBuilder<FrameTick>(L, "FrameTick")
        .Constructor(&FrameTick::Create)
        .Method("Update", &FrameTick::Update)
        .Method("Destroy", &FrameTick::Destroy)
        .Property("isDestroyed", &FrameTick::isDestroyed);

    using G = GameUtils;
    // HaveBundle is read through a lambda, so a script sees its value at the time of the read, not
    // the one it had at registration.
    lua::ClassBuilder<G>(L, "GameUtils")
        .StaticProperty("HaveBundle", [] { return G::HaveBundle; })
        .Static("UnLoadABBytes", &G::UnLoadABBytes)
        .Static("ReadAllBytesByBundle", &G::ReadAllBytesByBundle)
        .Static("GetWWWFullPathByMd5", &G::GetWWWFullPathByMd5)
        .Static("ABDecryption", &G::ABDecryption)
        .Static("GetJson",
                [](const std::string& find, std::optional<std::string> json) {
                    // The json argument may be left out: the fallback then takes its place, so
                    // GetJson receives a string either way.
                    return G::GetJson(find, json.value_or(""));
                })
        .Static("GetBase64", &G::GetBase64)
        .Static("GetStrX2", &G::GetStrX2)
        .Static("GetStrByte", &G::GetStrByte)
        .Static("GetSHA256", &G::GetSHA256)
        .Static("GetHMACSHA256", &G::GetHMACSHA256)
        .Static("GetWav", &G::GetWav)
        .Static("GetClipByte", &G::GetClipByte)
        .Static("GetFloatByByte", &G::GetFloatByByte)
        .Static("GetClipFloats", &G::GetClipFloats)
        .Static("GetClip", &G::GetClip)
        .Static("IsNull", &G::IsNull);
}

}  // namespace ardenvale::bindings
