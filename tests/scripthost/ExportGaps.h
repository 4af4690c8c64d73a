#pragma once
// The listed types that the bindings do not export (yet), shared by the binding tests.

#include <map>
#include <set>
#include <string>

namespace {

// Listed types the client has nothing behind yet, with the reason. A script naming one gets nil.
inline const std::map<std::string, std::string> kNoFacility = {
    {"WeaponTrailBase", "the weapon trails are not built yet"},
    {"RoleVision", "character visuals are not built yet"},
    {"AlphaModifier", "the effect modifiers are not built yet"},
    {"EffectDelay", "the effect modifiers are not built yet"},
    {"EffectRendererAlpha", "the effect modifiers are not built yet"},
    {"UIWater", "water is not built yet"},
    {"UIFlippable", "the UI mesh effects are not built yet"},
    {"ObstacleAvoidanceType", "navigation agents do not avoid each other"},
    {"SpriteMaskInteraction", "the engine has no sprite masks"},
    {"SpriteAtlas", "the engine packs no sprite atlases"},
    {"Dropdown", "the engine's UI has no dropdown"},
    {"Button", "the engine's UI has no plain button (BriskButton is the client's)"},
    {"ContentSizeFitter.FitMode", "the engine's UI has no layout fitters"},
    {"StandaloneInputModule", "the event system reads input itself; there is no input module"},
    {"Ping", "the engine has no ICMP ping"},
    {"Profiler", "the engine has no profiler"},
    {"Microphone", "the engine records no audio"},
    {"VideoPlayer", "the engine plays no video"},
    {"VideoSource", "the engine plays no video"},
    {"VideoRenderMode", "the engine plays no video"},
    {"VideoAspectRatio", "the engine plays no video"},
    {"VideoAudioOutputMode", "the engine plays no video"},
    {"Action_string", "a delegate type: script functions convert to it, there is no class"},
};

}  // namespace
