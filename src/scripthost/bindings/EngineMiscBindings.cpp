// The engine's profiler, ping and microphone for the scripts.
//
// Profiler: BeginSample / EndSample nest within a frame; GetLastFrameCalls(name) and
// GetLastFrameMs(name) read the last finished frame's sums (0 for a name it did not sample).
// Ping: `Ping(address)` starts one ICMP echo; isDone and time (milliseconds, -1 on failure) change
// between frames. Microphone: a nil or empty device name means the default device;
// GetDeviceCaps(name) returns the device's lowest and highest rates (0, 0: any rate).

#include <optional>
#include <string>

#include "engine/audio/Microphone.h"
#include "engine/core/Profiler.h"
#include "engine/net/Ping.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

std::string Device(const std::optional<std::string>& name) {
    return name.value_or("");
}

// Microphone.GetDeviceCaps(name) -> minFreq, maxFreq (the engine's out parameters, as results).
int GetDeviceCaps(lua_State* L) {
    const char* name = lua_isnoneornil(L, 1) ? "" : luaL_checkstring(L, 1);
    int lo = 0, hi = 0;
    Microphone::GetDeviceCaps(name, lo, hi);
    lua_pushinteger(L, lo);
    lua_pushinteger(L, hi);
    return 2;
}

}  // namespace

void ExportEngineMisc(lua_State* L) {
    ClassBuilder<Profiler>(L, "Profiler")
        .StaticField("enabled", &Profiler::enabled)
        .Static("BeginSample", [](const std::string& name) { Profiler::BeginSample(name); })
        .Static("EndSample", [] { Profiler::EndSample(); })
        .Static("GetLastFrameCalls",
                [](const std::string& name) {
                    const auto* s = Profiler::Find(name);
                    return s ? s->calls : 0;
                })
        .Static("GetLastFrameMs", [](const std::string& name) {
            const auto* s = Profiler::Find(name);
            return s ? s->totalMs : 0.0;
        });

    ClassBuilder<Ping>(L, "Ping")
        .Constructor([](const std::string& address) { return Ping(address); })
        .Property("isDone", [](Ping& p) { return p.isDone(); })
        .Property("time", [](Ping& p) { return p.time(); })
        .Property("ip", [](Ping& p) { return p.ip(); })
        .Method("DestroyPing", [](Ping& p) { p.DestroyPing(); });

    ClassBuilder<Microphone>(L, "Microphone")
        .StaticProperty("devices", [] { return Microphone::devices(); })
        .Static("Start",
                [](std::optional<std::string> device, bool loop, int lengthSec, int frequency) {
                    return Microphone::Start(Device(device), loop, lengthSec, frequency);
                })
        .Static("End", [](std::optional<std::string> device) { Microphone::End(Device(device)); })
        .Static("IsRecording",
                [](std::optional<std::string> device) { return Microphone::IsRecording(Device(device)); })
        .Static("GetPosition",
                [](std::optional<std::string> device) { return Microphone::GetPosition(Device(device)); });
    lua_pushcfunction(L, &GetDeviceCaps);
    lua::detail::SetClassMember(L, &lua::Info<Microphone>(), "class", "GetDeviceCaps");
}

}  // namespace ardenvale::bindings
