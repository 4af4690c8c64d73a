#include "engine/assets/detail/JsonFields.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/assets/AssetError.h"
#include "engine/assets/ComponentRegistry.h"

namespace kestrel::detail {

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

bool FloatInRange(double d) {
    return !std::isfinite(d) || std::fabs(d) <= FLT_MAX;
}

std::string Expected(const char* what, const JsonValue& v) {
    return std::string("expected ") + what + ", found " + JsonKindName(v);
}

// The readers of single values below fill `out` and answer the empty text, or leave `out` as it is
// and answer what keeps the value from being read.

std::string ReadBool(const JsonValue& v, bool& out) {
    if (!v.IsBool()) return Expected("a boolean", v);
    out = v.GetBool();
    return {};
}

std::string ReadInt32(const JsonValue& v, int32_t& out) {
    if (v.IsInt()) {
        out = v.GetInt();
        return {};
    }
    if (v.IsInt64() || v.IsUint64()) return "integer out of range for a 32-bit integer";
    return Expected("an integer", v);
}

std::string ReadInt64(const JsonValue& v, int64_t& out) {
    if (v.IsInt64()) {
        out = v.GetInt64();
        return {};
    }
    if (v.IsUint64()) return "integer out of range for a 64-bit integer";
    return Expected("an integer", v);
}

std::string ReadDouble(const JsonValue& v, double& out) {
    if (!JsonToFloat(v, out)) return Expected("a number", v);
    return {};
}

std::string ReadFloat(const JsonValue& v, float& out) {
    double d;
    if (!JsonToFloat(v, d)) return Expected("a number", v);
    if (!FloatInRange(d)) return "number out of range for a float";
    out = static_cast<float>(d);
    return {};
}

std::string ReadString(const JsonValue& v, std::string& out) {
    if (!v.IsString()) return Expected("a string", v);
    out.assign(v.GetString(), v.GetStringLength());
    return {};
}

// Every element of the array `j` (`what` names the array in the message) through `read`.
template <class T>
std::vector<T> ReadArray(const JsonValue& j, const char* what, std::string (*read)(const JsonValue&, T&),
                         const std::string& source, const std::string& path) {
    if (!j.IsArray()) throw AssetError(source, path, Expected(what, j));
    std::vector<T> out(j.Size());
    for (rapidjson::SizeType i = 0; i < j.Size(); ++i) {
        T element{};
        if (std::string problem = read(j[i], element); !problem.empty())
            throw AssetError(source, JsonPathIndex(path, i), problem);
        out[i] = std::move(element);
    }
    return out;
}

JsonValue StringToJson(const std::string& s, JsonAllocator& alloc) {
    return JsonValue(s.data(), static_cast<rapidjson::SizeType>(s.size()), alloc);
}

// A JSON array of `values`, each through `toJson(value, alloc)`.
template <class Values, class ToJson>
JsonValue ArrayOf(const Values& values, JsonAllocator& alloc, ToJson toJson) {
    JsonValue a(rapidjson::kArrayType);
    for (const auto& v : values)
        a.PushBack(toJson(v, alloc), alloc);
    return a;
}

}  // namespace

std::string JsonPathMember(const std::string& base, const std::string& name) {
    if (IsIdentifier(name)) return base + "." + name;
    std::string quoted;
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return base + "[\"" + quoted + "\"]";
}

std::string JsonPathIndex(const std::string& base, size_t index) {
    return base + "[" + std::to_string(index) + "]";
}

const char* JsonKindName(const JsonValue& v) {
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

bool JsonToFloat(const JsonValue& v, double& out) {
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

JsonValue FloatToJson(float f, JsonAllocator& alloc) {
    if (!std::isfinite(f)) return DoubleToJson(f, alloc);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf) - 1, f);
    *res.ptr = '\0';
    double d = std::strtod(buf, nullptr);
    if (static_cast<float>(d) != f) d = f;  // the widened value always reads back exactly
    return JsonValue(d);
}

JsonValue DoubleToJson(double d, JsonAllocator& alloc) {
    if (std::isnan(d)) return JsonValue("NaN", alloc);
    if (std::isinf(d)) return JsonValue(d > 0 ? "Infinity" : "-Infinity", alloc);
    return JsonValue(d);
}

size_t ReadFloatArray(const JsonValue& v, float* out, size_t n, size_t n2, const std::string& source,
                      const std::string& jsonPath) {
    std::string want =
        "an array of " + std::to_string(n) + (n2 ? " or " + std::to_string(n2) : "") + " numbers";
    if (!v.IsArray() || (v.Size() != n && (n2 == 0 || v.Size() != n2)))
        throw AssetError(
            source, jsonPath,
            "expected " + want + ", found " +
                (v.IsArray() ? "an array of " + std::to_string(v.Size()) : std::string(JsonKindName(v))));
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
        if (std::string problem = ReadFloat(v[i], out[i]); !problem.empty())
            throw AssetError(source, JsonPathIndex(jsonPath, i), problem);
    return v.Size();
}

// ---- reader ----

JsonFieldReader::JsonFieldReader(const JsonValue* fields, std::string source, std::string jsonPath,
                                 ReferenceSource& refs)
    : fields_(fields), source_(std::move(source)), jsonPath_(std::move(jsonPath)), refs_(refs) {}

void JsonFieldReader::Fail(const std::string& path, const std::string& problem) const {
    throw AssetError(source_, path, problem);
}

const JsonValue* JsonFieldReader::Member(const char* name, std::string& path) {
    seen_.insert(name);
    if (!fields_) return nullptr;
    auto it = fields_->FindMember(name);
    if (it == fields_->MemberEnd()) return nullptr;
    path = JsonPathMember(jsonPath_, name);
    return &it->value;
}

void JsonFieldReader::Finish() const {
    if (!fields_) return;
    for (auto it = fields_->MemberBegin(); it != fields_->MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (!seen_.count(name))
            Fail(JsonPathMember(jsonPath_, name), "the component has no field of this name");
    }
}

template <class T>
void JsonFieldReader::Read(const char* name, T& v, std::string (*read)(const JsonValue&, T&)) {
    std::string path;
    if (const JsonValue* j = Member(name, path))
        if (std::string problem = read(*j, v); !problem.empty()) Fail(path, problem);
}

bool JsonFieldReader::Floats(const char* name, float* out, size_t n, size_t n2) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return false;
    ReadFloatArray(*j, out, n, n2, source_, path);
    return true;
}

template <class T>
void JsonFieldReader::Array(const char* name, std::vector<T>& v, const char* what,
                            std::string (*read)(const JsonValue&, T&)) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = ReadArray(*j, what, read, source_, path);
}

void JsonFieldReader::Field(const char* name, bool& v) {
    Read(name, v, ReadBool);
}
void JsonFieldReader::Field(const char* name, int32_t& v) {
    Read(name, v, ReadInt32);
}
void JsonFieldReader::Field(const char* name, int64_t& v) {
    Read(name, v, ReadInt64);
}
void JsonFieldReader::Field(const char* name, float& v) {
    Read(name, v, ReadFloat);
}
void JsonFieldReader::Field(const char* name, double& v) {
    Read(name, v, ReadDouble);
}
void JsonFieldReader::Field(const char* name, std::string& v) {
    Read(name, v, ReadString);
}

void JsonFieldReader::Field(const char* name, Vector2& v) {
    if (float f[2]; Floats(name, f, 2)) v = {f[0], f[1]};
}
void JsonFieldReader::Field(const char* name, Vector3& v) {
    if (float f[3]; Floats(name, f, 3)) v = {f[0], f[1], f[2]};
}
void JsonFieldReader::Field(const char* name, Vector4& v) {
    if (float f[4]; Floats(name, f, 4)) v = {f[0], f[1], f[2], f[3]};
}
void JsonFieldReader::Field(const char* name, Quaternion& v) {
    if (float f[4]; Floats(name, f, 4)) v = {f[0], f[1], f[2], f[3]};
}
void JsonFieldReader::Field(const char* name, Color& v) {
    // Three numbers leave alpha at 1.
    if (float f[4] = {0, 0, 0, 1}; Floats(name, f, 4, 3)) v = {f[0], f[1], f[2], f[3]};
}
void JsonFieldReader::Field(const char* name, Rect& v) {
    if (float f[4]; Floats(name, f, 4)) v = {f[0], f[1], f[2], f[3]};
}

void JsonFieldReader::Field(const char* name, std::vector<std::string>& v) {
    Array(name, v, "an array of strings", ReadString);
}
void JsonFieldReader::Field(const char* name, std::vector<float>& v) {
    Array(name, v, "an array of numbers", ReadFloat);
}
void JsonFieldReader::Field(const char* name, std::vector<int32_t>& v) {
    Array(name, v, "an array of integers", ReadInt32);
}

void JsonFieldReader::Field(const char* name, std::shared_ptr<GameObject>& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = refs_.ResolveObject(*j, path);
}

void JsonFieldReader::ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) {
    std::string path;
    if (const JsonValue* j = Member(name, path))
        v = refs_.ResolveComponent(*j, typeName ? typeName : "", path);
}

// ---- writer ----

JsonFieldWriter::JsonFieldWriter(JsonValue& fields, JsonAllocator& alloc, ReferenceSink& refs,
                                 std::string where)
    : fields_(fields), alloc_(alloc), refs_(refs), where_(std::move(where)) {}

void JsonFieldWriter::Put(const char* name, JsonValue value) {
    if (fields_.HasMember(name))
        throw AssetError(where_, {}, std::string("field \"") + name + "\" is listed twice by Serialize()");
    fields_.AddMember(JsonValue(name, alloc_), value, alloc_);
}

void JsonFieldWriter::Floats(const char* name, std::initializer_list<float> values) {
    Put(name, ArrayOf(values, alloc_, FloatToJson));
}

void JsonFieldWriter::Field(const char* name, bool& v) {
    Put(name, JsonValue(v));
}
void JsonFieldWriter::Field(const char* name, int32_t& v) {
    Put(name, JsonValue(v));
}
void JsonFieldWriter::Field(const char* name, int64_t& v) {
    Put(name, JsonValue(v));
}
void JsonFieldWriter::Field(const char* name, float& v) {
    Put(name, FloatToJson(v, alloc_));
}
void JsonFieldWriter::Field(const char* name, double& v) {
    Put(name, DoubleToJson(v, alloc_));
}
void JsonFieldWriter::Field(const char* name, std::string& v) {
    Put(name, StringToJson(v, alloc_));
}
void JsonFieldWriter::Field(const char* name, Vector2& v) {
    Floats(name, {v.x, v.y});
}
void JsonFieldWriter::Field(const char* name, Vector3& v) {
    Floats(name, {v.x, v.y, v.z});
}
void JsonFieldWriter::Field(const char* name, Vector4& v) {
    Floats(name, {v.x, v.y, v.z, v.w});
}
void JsonFieldWriter::Field(const char* name, Quaternion& v) {
    Floats(name, {v.x, v.y, v.z, v.w});
}
void JsonFieldWriter::Field(const char* name, Color& v) {
    Floats(name, {v.r, v.g, v.b, v.a});
}
void JsonFieldWriter::Field(const char* name, Rect& v) {
    Floats(name, {v.x, v.y, v.width, v.height});
}

void JsonFieldWriter::Field(const char* name, std::vector<std::string>& v) {
    Put(name, ArrayOf(v, alloc_, StringToJson));
}
void JsonFieldWriter::Field(const char* name, std::vector<float>& v) {
    Put(name, ArrayOf(v, alloc_, FloatToJson));
}
void JsonFieldWriter::Field(const char* name, std::vector<int32_t>& v) {
    Put(name, ArrayOf(v, alloc_, [](int32_t i, JsonAllocator&) { return JsonValue(i); }));
}

void JsonFieldWriter::Field(const char* name, std::shared_ptr<GameObject>& v) {
    Put(name, refs_.WriteObject(v, alloc_, where_ + ", field \"" + name + "\""));
}

void JsonFieldWriter::ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) {
    Put(name, refs_.WriteComponent(v, alloc_, where_ + ", field \"" + name + "\""));
}

}  // namespace kestrel::detail
