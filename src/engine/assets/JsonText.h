#pragma once
// Asset JSON as its readers and writers put it in messages and numbers: paths such as
// `$.states[2].clip`, the kind of a value, floats read from numbers or "Infinity"/"-Infinity"/"NaN"
// and written as the shortest number that reads back to the same float.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace kestrel {

/// "base.name", or base["name"] when the name is not a plain identifier.
std::string JsonPathMember(const std::string& base, const std::string& name);
/// "base[index]".
std::string JsonPathIndex(const std::string& base, size_t index);
/// "an object", "a string", ... for messages.
const char* JsonKindName(const rapidjson::Value& v);

/// Float from a JSON number or one of "Infinity", "-Infinity", "NaN". False when not one.
bool JsonToFloat(const rapidjson::Value& v, double& out);
/// A float as the shortest JSON number that reads back to the same float; non-finite values as
/// the strings above.
rapidjson::Value FloatToJson(float f, rapidjson::Document::AllocatorType& alloc);
rapidjson::Value DoubleToJson(double d, rapidjson::Document::AllocatorType& alloc);

}  // namespace kestrel
