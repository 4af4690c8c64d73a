/*
 * Builds the JSON paths and kind names used in error messages, and converts floats to and from
 * JSON values. Finite numbers go through rapidjson as doubles and the others as strings, since
 * JSON has no number for them. No state is kept between calls.
 */
#include "engine/assets/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kestrel {

namespace {

bool IsIdentifier(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        bool digit = c >= '0' && c <= '9';
        if (!alpha && !(digit && i > 0)) return false;
    }
    return true;
}

}  // namespace

std::string JsonPathMember(const std::string& base, const std::string& name) {
    if (IsIdentifier(name)) return base + "." + name;
    std::string quoted;
    // Escapes quotes and backslashes so the quoted form stays unambiguous: base $ and name a"b
    // give $["a\"b"].
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return base + "[\"" + quoted + "\"]";
}

std::string JsonPathIndex(const std::string& base, size_t index) {
    return base + "[" + std::to_string(index) + "]";
}

const char* JsonKindName(const rapidjson::Value& v) {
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

// Matches the strings exactly, case included, and leaves out unset on false. The result is not
// narrowed, so a caller that wants a float checks the range itself, as ReadNumber does.
bool JsonToFloat(const rapidjson::Value& v, double& out) {
    if (v.IsNumber()) {
        out = v.GetDouble();
        return true;
    }
    if (v.IsString()) {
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
    return false;
}

rapidjson::Value FloatToJson(float f, rapidjson::Document::AllocatorType& alloc) {
    if (!std::isfinite(f)) return DoubleToJson(f, alloc);
    // to_chars writes no terminator, so one byte is kept back for the NUL that strtod needs.
    // Reparsing the short text gives a shorter number than plain widening: 0.1f becomes 0.1, not
    // 0.10000000149011612.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf) - 1, f);
    *res.ptr = '\0';
    double d = std::strtod(buf, nullptr);
    if (static_cast<float>(d) != f) d = f;  // the widened value always reads back exactly
    return rapidjson::Value(d);
}

rapidjson::Value DoubleToJson(double d, rapidjson::Document::AllocatorType& alloc) {
    if (std::isnan(d)) return rapidjson::Value("NaN", alloc);
    if (std::isinf(d)) return rapidjson::Value(d > 0 ? "Infinity" : "-Infinity", alloc);
    return rapidjson::Value(d);
}

}  // namespace kestrel
