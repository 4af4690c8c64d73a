#pragma once
// JSON forms of curves and gradients, as templates, clips and particle fields store them.
//   curve:    {"keys": [[time, value, inTangent, outTangent], ...],
//              "preWrapMode": "clampforever", "postWrapMode": "loop"}
//             wrap names "once", "loop", "pingpong", "clampforever", also "clamp" and "default"
//             (both optional, default "clampforever"); tangents may be the strings "Infinity" /
//             "-Infinity" (a step).
//   gradient: {"mode": "blend", "colorKeys": [[r, g, b, time], ...], "alphaKeys": [[a, time], ...]}
//             mode "blend" or "fixed" (optional, default "blend"); at most 8 keys of each kind.
// Readers check everything (outside input) and throw AssetError naming `source` and the JSON path
// of the bad value, below `jsonPath` (the path of `value` itself, "$.curves[0].curve" say).
// Key times must be finite and strictly increasing; values finite. Thread: any.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

#include "engine/math/AnimationCurve.h"
#include "engine/math/Gradient.h"

namespace kestrel {

inline constexpr size_t kMaxCurveJsonKeys = 1'000'000;

AnimationCurve ReadCurveJson(const rapidjson::Value& value, const std::string& source,
                             const std::string& jsonPath);
rapidjson::Value WriteCurveJson(const AnimationCurve& curve, rapidjson::Document::AllocatorType& alloc);

Gradient ReadGradientJson(const rapidjson::Value& value, const std::string& source,
                          const std::string& jsonPath);
rapidjson::Value WriteGradientJson(const Gradient& gradient, rapidjson::Document::AllocatorType& alloc);

/// "once", "loop", "pingpong", "clampforever" (and "clamp", "default" for clips); false otherwise.
bool WrapModeFromName(const std::string& name, WrapMode& out);
/// The name of a wrap mode as written above ("once" for Once/Clamp).
const char* WrapModeName(WrapMode mode);

}  // namespace kestrel
