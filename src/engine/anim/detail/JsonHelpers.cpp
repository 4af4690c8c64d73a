/*
 * Supports the animation JSON code with message paths, type names and float conversion. Infinities
 * and NaN have no JSON number form, so they travel as three fixed strings that AnimFloatToJson
 * writes and AnimJsonToDouble reads back.
 */
#include "engine/anim/detail/JsonHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kestrel::detail {

namespace {
// Takes ASCII letters, digits and underscore, not starting with a digit. An empty name fails and
// so ends up in brackets.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}
}  // namespace

// Escapes quotes and backslashes so the bracket form stays unambiguous: the name a"b under $ gives
// $["a\"b"].
std::string AnimJsonMember(const std::string& base, const std::string& name) {
    if (IsIdentifier(name)) return base + "." + name;
    std::string quoted;
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return base + "[\"" + quoted + "\"]";
}

std::string AnimJsonIndex(const std::string& base, size_t index) {
    return base + "[" + std::to_string(index) + "]";
}

const char* AnimJsonKind(const rapidjson::Value& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType:
            return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            return "a boolean";
        case rapidjson::kObjectType:
            return "an object";
        case rapidjson::kArrayType:
            return "an array";
        case rapidjson::kStringType:
            return "a string";
        case rapidjson::kNumberType:
            return "a number";
    }
    return "a value";
}

// The strings must match exactly, case included. On false, `out` is left untouched.
bool AnimJsonToDouble(const rapidjson::Value& v, double& out) {
    if (v.IsNumber()) {
        out = v.GetDouble();
        return true;
    }
    if (!v.IsString()) return false;
    std::string s(v.GetString(), v.GetStringLength());
    if (s == "Infinity")
        out = std::numeric_limits<double>::infinity();
    else if (s == "-Infinity")
        out = -std::numeric_limits<double>::infinity();
    else if (s == "NaN")
        out = std::numeric_limits<double>::quiet_NaN();
    else
        return false;
    return true;
}

rapidjson::Value AnimFloatToJson(float f, rapidjson::Document::AllocatorType& alloc) {
    if (std::isnan(f)) return rapidjson::Value("NaN");
    if (std::isinf(f)) return rapidjson::Value(rapidjson::StringRef(f > 0 ? "Infinity" : "-Infinity"));
    char buf[64];
    // Widening 0.1f directly would write 0.10000000149011612. The shortest form is 0.1, and
    // parsing that gives the double that prints as 0.1. One byte of buf is held back for the
    // terminator strtod needs.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
    if (ec != std::errc()) return rapidjson::Value(static_cast<double>(f));
    *end = '\0';
    // The double nearest the shortest decimal form writes back as that form.
    return rapidjson::Value(std::strtod(buf, nullptr));
}

}  // namespace kestrel::detail
