// The engine's profiler, ping, microphone and video player for the scripts.
//
// Profiler: BeginSample / EndSample nest within a frame; GetLastFrameCalls(name) and
// GetLastFrameMs(name) read the last finished frame's sums (0 for a name it did not sample).
// Ping: `Ping(address)` starts one ICMP echo; isDone and time (milliseconds, -1 on failure) change
// between frames. Microphone: a nil or empty device name means the default device;
// GetDeviceCaps(name) returns the device's lowest and highest rates (0, 0: any rate).
// VideoPlayer: a component (go:AddComponent('VideoPlayer')); its enumerations are globals, and
// every member refuses a destroyed player with a Lua error naming it.

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/audio/Microphone.h"
#include "engine/core/Profiler.h"
#include "engine/net/Ping.h"
#include "engine/video/VideoPlayer.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "scripthost/bindings/detail/BindingSupport.h"

namespace ardenvale::bindings {

using namespace kestrel;
using lua::ClassBuilder;

namespace {

// Lua nil arrives as an empty optional. Turning it into an empty string gives the microphone calls
// one spelling for both cases.
std::string Device(const std::optional<std::string>& name) {
    return name.value_or("");
}

// Microphone.GetDeviceCaps(name) -> minFreq, maxFreq (the engine's out parameters, as results).
int GetDeviceCaps(lua_State* L) {
    // This is a raw Lua function, so it checks its own argument. luaL_checkstring also accepts a
    // number and raises a Lua error for other types. The pointer stays valid during the call
    // because the string remains in slot 1.
    const char* name = lua_isnoneornil(L, 1) ? "" : luaL_checkstring(L, 1);
    // Both start at 0, so if the engine call leaves them untouched the script reads 0, 0 and not
    // stray values.
    int lo = 0, hi = 0;
    Microphone::GetDeviceCaps(name, lo, hi);
    // The order of the pushes is the order of the results: in `local lo, hi =
    // Microphone.GetDeviceCaps(name)` the lowest rate comes first.
    lua_pushinteger(L, lo);
    lua_pushinteger(L, hi);
    return 2;
}

// A property of an enumeration `E` with values 0..most, checked on write.
template <class E>
auto EnumSetter(const char* member, E VideoPlayer::*field, int most) {
    // The setter takes an int and not E, so a number outside the enumeration can be seen and named
    // before it is cast. The lambda keeps the member pointer itself, not a copy of the text, which
    // is why callers pass string literals.
    return [member, field, most](VideoPlayer& p, int v) {
        // The range is tested before the player, so a bad number is reported even on a destroyed
        // one. With most = 4, a write of 5 to renderMode gives "VideoPlayer.renderMode: must be 0
        // to 4, not 5" and the field keeps its old value.
        if (v < 0 || v > most)
            throw std::invalid_argument(std::string(member) + ": must be 0 to " + std::to_string(most) +
                                        ", not " + std::to_string(v));
        Live(p, member).*field = static_cast<E>(v);
    };
}

template <class E>
auto EnumGetter(const char* member, E VideoPlayer::*field) {
    // Live runs on each read, before the field is touched. The deduced return type makes the
    // result a copy, so the script gets no reference into the player.
    return [member, field](VideoPlayer& p) { return Live(p, member).*field; };
}

// Works as EnumGetter does, for fields of other types such as bool and the target texture. V is
// deduced from the field's address, so callers do not spell it out.
template <class V>
auto FieldGetter(const char* member, V VideoPlayer::*field) {
    return [member, field](VideoPlayer& p) { return Live(p, member).*field; };
}

template <class V>
auto FieldSetter(const char* member, V VideoPlayer::*field) {
    // The value has type V itself, which gives the lambda one fixed signature for the binder to
    // convert the script's argument to. It is taken by value and moved into the field, which
    // spares a second copy for types that are costly to copy; for a bool the move is a plain copy.
    return [member, field](VideoPlayer& p, V v) { Live(p, member).*field = std::move(v); };
}

}  // namespace

// VideoPlayer names Behaviour as its base, so the engine's object bindings have to be in place
// first.
void ExportEngineMisc(lua_State* L) {
    // enabled is bound as a static field, so a script switches the C++ flag itself. BeginSample
    // and EndSample have to be paired by the script, on early returns as well, since nothing here
    // closes an open sample.
    ClassBuilder<Profiler>(L, "Profiler")
        .StaticField("enabled", &Profiler::enabled)
        .Static("BeginSample", [](const std::string& name) { Profiler::BeginSample(name); })
        .Static("EndSample", [] { Profiler::EndSample(); })
        .Static("GetLastFrameCalls",
                [](const std::string& name) {
                    // Find returns null for a name it has no sums for, so the pointer is tested
                    // before it is read.
                    const auto* s = Profiler::Find(name);
                    return s ? s->calls : 0;
                })
        .Static("GetLastFrameMs", [](const std::string& name) {
            const auto* s = Profiler::Find(name);
            // The literal is 0.0 and not 0, which keeps the result a floating-point number in both
            // cases.
            return s ? s->totalMs : 0.0;
        });

    // Each Ping(address) is an object of its own. A script keeps it, polls isDone over later
    // frames and reads time once that is true; waiting in a loop within one frame would not see it
    // change.
    ClassBuilder<Ping>(L, "Ping")
        .Constructor([](const std::string& address) { return Ping(address); })
        .Property("isDone", [](Ping& p) { return p.isDone(); })
        .Property("time", [](Ping& p) { return p.time(); })
        .Property("ip", [](Ping& p) { return p.ip(); })
        .Method("DestroyPing", [](Ping& p) { p.DestroyPing(); });

    // devices is a property backed by a function, so each read asks for the list again and a
    // script should keep the result while it walks through it.
    ClassBuilder<Microphone>(L, "Microphone")
        .StaticProperty("devices", [] { return Microphone::devices(); })
        .Static("Start",
                [](std::optional<std::string> device, bool loop, int lengthSec, int frequency) {
                    // The device comes first, so a script that wants the default passes nil in its
                    // place: Start(nil, true, 10, 44100) records in a loop of 10 seconds at 44100
                    // Hz.
                    return Microphone::Start(Device(device), loop, lengthSec, frequency);
                })
        .Static("End", [](std::optional<std::string> device) { Microphone::End(Device(device)); })
        .Static("IsRecording",
                [](std::optional<std::string> device) { return Microphone::IsRecording(Device(device)); })
        .Static("GetPosition",
                [](std::optional<std::string> device) { return Microphone::GetPosition(Device(device)); });
    // Bound as a raw function because it returns two numbers. It is pushed first and
    // SetClassMember then stores it in the class table, which exists only after the ClassBuilder
    // statement above has run.
    lua_pushcfunction(L, &GetDeviceCaps);
    lua::detail::SetClassMember(L, &lua::Info<Microphone>(), "class", "GetDeviceCaps");

    // The four video enumerations have 2, 5, 6 and 4 entries, and the setters of VideoPlayer below
    // check against the highest value of each: 1, 4, 5 and 3. Adding an entry means raising the
    // matching limit too, or writes of the new value are refused.
    lua::ExportEnum<VideoSource>(L, "VideoSource",
                                 {{"VideoClip", VideoSource::VideoClip}, {"Url", VideoSource::Url}});
    lua::ExportEnum<VideoRenderMode>(L, "VideoRenderMode",
                                     {{"CameraFarPlane", VideoRenderMode::CameraFarPlane},
                                      {"CameraNearPlane", VideoRenderMode::CameraNearPlane},
                                      {"RenderTexture", VideoRenderMode::RenderTexture},
                                      {"MaterialOverride", VideoRenderMode::MaterialOverride},
                                      {"APIOnly", VideoRenderMode::APIOnly}});
    lua::ExportEnum<VideoAspectRatio>(L, "VideoAspectRatio",
                                      {{"NoScaling", VideoAspectRatio::NoScaling},
                                       {"FitVertically", VideoAspectRatio::FitVertically},
                                       {"FitHorizontally", VideoAspectRatio::FitHorizontally},
                                       {"FitInside", VideoAspectRatio::FitInside},
                                       {"FitOutside", VideoAspectRatio::FitOutside},
                                       {"Stretch", VideoAspectRatio::Stretch}});
    lua::ExportEnum<VideoAudioOutputMode>(L, "VideoAudioOutputMode",
                                          {{"None", VideoAudioOutputMode::None},
                                           {"AudioSource", VideoAudioOutputMode::AudioSource},
                                           {"Direct", VideoAudioOutputMode::Direct},
                                           {"APIOnly", VideoAudioOutputMode::APIOnly}});

    // The string in each accessor is the name its error shows, so it must be kept in step with the
    // name the property is registered under. Reads and writes of url share one name although the
    // C++ setter is SetUrl. Properties with a single accessor, such as time, frame and isPlaying,
    // cannot be assigned; playback is changed through Prepare, Play, Pause and Stop. Enumeration
    // fields use EnumSetter for its range check, and the other writable fields use FieldSetter.
    ClassBuilder<VideoPlayer>(L, "VideoPlayer")
        .Base<Behaviour>()
        .Property("url", Checked("VideoPlayer.url", &VideoPlayer::url),
                  Checked("VideoPlayer.url", &VideoPlayer::SetUrl))
        .Property("source", EnumGetter("VideoPlayer.source", &VideoPlayer::source),
                  EnumSetter("VideoPlayer.source", &VideoPlayer::source, 1))
        .Property("renderMode", EnumGetter("VideoPlayer.renderMode", &VideoPlayer::renderMode),
                  EnumSetter("VideoPlayer.renderMode", &VideoPlayer::renderMode, 4))
        .Property("aspectRatio", EnumGetter("VideoPlayer.aspectRatio", &VideoPlayer::aspectRatio),
                  EnumSetter("VideoPlayer.aspectRatio", &VideoPlayer::aspectRatio, 5))
        .Property("audioOutputMode", EnumGetter("VideoPlayer.audioOutputMode", &VideoPlayer::audioOutputMode),
                  EnumSetter("VideoPlayer.audioOutputMode", &VideoPlayer::audioOutputMode, 3))
        .Property("isLooping", FieldGetter("VideoPlayer.isLooping", &VideoPlayer::isLooping),
                  FieldSetter("VideoPlayer.isLooping", &VideoPlayer::isLooping))
        .Property("playOnAwake", FieldGetter("VideoPlayer.playOnAwake", &VideoPlayer::playOnAwake),
                  FieldSetter("VideoPlayer.playOnAwake", &VideoPlayer::playOnAwake))
        .Property("targetTexture", FieldGetter("VideoPlayer.targetTexture", &VideoPlayer::targetTexture),
                  FieldSetter("VideoPlayer.targetTexture", &VideoPlayer::targetTexture))
        .Property("isPlaying", Checked("VideoPlayer.isPlaying", &VideoPlayer::isPlaying))
        .Property("isPrepared", Checked("VideoPlayer.isPrepared", &VideoPlayer::isPrepared))
        .Property("time", Checked("VideoPlayer.time", &VideoPlayer::time))
        .Property("frame", Checked("VideoPlayer.frame", &VideoPlayer::frame))
        .Property("frameCount", Checked("VideoPlayer.frameCount", &VideoPlayer::frameCount))
        .Property("frameRate", Checked("VideoPlayer.frameRate", &VideoPlayer::frameRate))
        .Property("width", Checked("VideoPlayer.width", &VideoPlayer::width))
        .Property("height", Checked("VideoPlayer.height", &VideoPlayer::height))
        .Property("texture", Checked("VideoPlayer.texture", &VideoPlayer::texture))
        .Method("Prepare", Checked("VideoPlayer.Prepare", &VideoPlayer::Prepare))
        .Method("Play", Checked("VideoPlayer.Play", &VideoPlayer::Play))
        .Method("Pause", Checked("VideoPlayer.Pause", &VideoPlayer::Pause))
        .Method("Stop", Checked("VideoPlayer.Stop", &VideoPlayer::Stop));
}

}  // namespace ardenvale::bindings
