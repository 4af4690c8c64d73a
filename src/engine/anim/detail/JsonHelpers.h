#pragma once
// Small JSON helpers of the anim readers: paths for messages and tolerant float reading/writing.

#include <rapidjson/document.h>

#include <string>

namespace kestrel::detail {

/// "base.name", or base["name"] when the name is not a plain identifier.
std::string AnimJsonMember(const std::string& base, const std::string& name);
/// "base[index]".
std::string AnimJsonIndex(const std::string& base, size_t index);
/// "an object", "a string", ... for messages.
const char* AnimJsonKind(const rapidjson::Value& v);
/// A number, or one of the strings "Infinity", "-Infinity", "NaN". False for anything else.
bool AnimJsonToDouble(const rapidjson::Value& v, double& out);
/// A float as the shortest number that reads back to it; infinities and NaN as the strings above.
rapidjson::Value AnimFloatToJson(float f, rapidjson::Document::AllocatorType& alloc);

}  // namespace kestrel::detail
