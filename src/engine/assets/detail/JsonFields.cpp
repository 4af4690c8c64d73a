/*
 * Moves component fields between C++ values and JSON, with a reader and a writer that offer the
 * same Field calls so that one Serialize() serves both directions. The reader looks a field up by
 * name, checks its kind and range, and assigns it only then; an absent field keeps the value it
 * had. Finish belongs after the last Field call, because it reports members that no call asked
 * for. The writer sends each value through Put, and both sides leave object and component
 * references to the reference source or sink they were given.
 */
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

// Decides whether a name can follow a dot in a JSON path. Letters are tested as ASCII ranges, so
// the locale has no influence; a digit may not come first, and an empty name fails.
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

// Infinity and NaN pass because a float can hold them. A finite double beyond FLT_MAX, such as
// 1e39, is refused, since its conversion to float would have no defined value.
bool FloatInRange(double d) {
    return !std::isfinite(d) || std::fabs(d) <= FLT_MAX;
}

}  // namespace

// With the base "$", the name speed gives $.speed, while a name with a space is put in brackets
// and quotes. Quotes and backslashes inside it are escaped so the end of the name stays clear.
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

// The names carry their article because callers put them straight after "found".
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

// JSON numbers cannot express infinity or NaN, so three strings stand for them, in the same
// spelling that DoubleToJson writes. Any other string is refused, and out is left alone when the
// result is false.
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
    // Widening keeps infinity and NaN, so the double version can choose the string.
    if (!std::isfinite(f)) return DoubleToJson(f, alloc);
    char buf[64];
    // Without a format, to_chars gives the shortest text that reads back as the same float. For
    // 0.1f that is "0.1", so the file shows 0.1 and not the widened 0.10000000149011612. One byte
    // of the buffer is held back for the terminating zero that strtod needs.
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

// Accepts n values, or n2 when that is not 0, and returns how many were read. out needs room for
// the larger count. It may be partly filled when an element fails, so callers pass a local array
// and assign their field afterwards.
size_t ReadFloatArray(const JsonValue& v, float* out, size_t n, size_t n2, const std::string& source,
                      const std::string& jsonPath) {
    std::string want =
        "an array of " + std::to_string(n) + (n2 ? " or " + std::to_string(n2) : "") + " numbers";
    if (!v.IsArray() || (v.Size() != n && (n2 == 0 || v.Size() != n2)))
        throw AssetError(
            source, jsonPath,
            "expected " + want + ", found " +
                (v.IsArray() ? "an array of " + std::to_string(v.Size()) : std::string(JsonKindName(v))));
    // Each element is checked under its own path, so an error names the index, as in $.color[2].
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
        double d;
        if (!JsonToFloat(v[i], d))
            throw AssetError(source, JsonPathIndex(jsonPath, i),
                             std::string("expected a number, found ") + JsonKindName(v[i]));
        if (!FloatInRange(d))
            throw AssetError(source, JsonPathIndex(jsonPath, i), "number out of range for a float");
        out[i] = static_cast<float>(d);
    }
    return v.Size();
}

// ---- reader ----

JsonFieldReader::JsonFieldReader(const JsonValue* fields, std::string source, std::string jsonPath,
                                 ReferenceSource& refs)
    : fields_(fields), source_(std::move(source)), jsonPath_(std::move(jsonPath)), refs_(refs) {}

void JsonFieldReader::Fail(const std::string& path, const std::string& problem) const {
    throw AssetError(source_, path, problem);
}

// Returns null when the field is absent or there is no fields object at all, which callers take as
// "keep the current value". path is set only when a member is found.
const JsonValue* JsonFieldReader::Member(const char* name, std::string& path) {
    // Recorded whether or not the member exists, so Finish knows every name that was asked for.
    seen_.insert(name);
    if (!fields_) return nullptr;
    auto it = fields_->FindMember(name);
    if (it == fields_->MemberEnd()) return nullptr;
    path = JsonPathMember(jsonPath_, name);
    return &it->value;
}

// Catches misspelled names, which would otherwise be ignored and leave the field at its default. A
// name counts as known only if a Field call used it before this point.
void JsonFieldReader::Finish() const {
    if (!fields_) return;
    for (auto it = fields_->MemberBegin(); it != fields_->MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (!seen_.count(name))
            Fail(JsonPathMember(jsonPath_, name), "the component has no field of this name");
    }
}

void JsonFieldReader::Field(const char* name, bool& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    if (!j->IsBool()) Fail(path, std::string("expected a boolean, found ") + JsonKindName(*j));
    v = j->GetBool();
}

void JsonFieldReader::Field(const char* name, int32_t& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    // True only for a number stored as an integer that fits 32 bits. 3000000000 goes on to the
    // range message below, while 1.5 is reported as a number where an integer was expected.
    if (j->IsInt()) {
        v = j->GetInt();
        return;
    }
    if (j->IsInt64() || j->IsUint64()) Fail(path, "integer out of range for a 32-bit integer");
    Fail(path, std::string("expected an integer, found ") + JsonKindName(*j));
}

void JsonFieldReader::Field(const char* name, int64_t& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    if (j->IsInt64()) {
        v = j->GetInt64();
        return;
    }
    // Reached only by values above the signed maximum, such as 9223372036854775808, since smaller
    // ones have passed IsInt64.
    if (j->IsUint64()) Fail(path, "integer out of range for a 64-bit integer");
    Fail(path, std::string("expected an integer, found ") + JsonKindName(*j));
}

void JsonFieldReader::Field(const char* name, float& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    double d;
    if (!JsonToFloat(*j, d)) Fail(path, std::string("expected a number, found ") + JsonKindName(*j));
    // Stops a finite value that a float cannot hold; the double version needs no such test.
    if (!FloatInRange(d)) Fail(path, "number out of range for a float");
    v = static_cast<float>(d);
}

void JsonFieldReader::Field(const char* name, double& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    double d;
    if (!JsonToFloat(*j, d)) Fail(path, std::string("expected a number, found ") + JsonKindName(*j));
    v = d;
}

void JsonFieldReader::Field(const char* name, std::string& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    if (!j->IsString()) Fail(path, std::string("expected a string, found ") + JsonKindName(*j));
    // The length is passed along, so a string with a zero character inside is not cut short.
    v.assign(j->GetString(), j->GetStringLength());
}

void JsonFieldReader::Field(const char* name, Vector2& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) {
        float f[2];
        ReadFloatArray(*j, f, 2, 0, source_, path);
        v = {f[0], f[1]};
    }
}

void JsonFieldReader::Field(const char* name, Vector3& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) {
        float f[3];
        ReadFloatArray(*j, f, 3, 0, source_, path);
        v = {f[0], f[1], f[2]};
    }
}

void JsonFieldReader::Field(const char* name, Vector4& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) {
        float f[4];
        ReadFloatArray(*j, f, 4, 0, source_, path);
        v = {f[0], f[1], f[2], f[3]};
    }
}

void JsonFieldReader::Field(const char* name, Quaternion& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) {
        float f[4];
        ReadFloatArray(*j, f, 4, 0, source_, path);
        v = {f[0], f[1], f[2], f[3]};
    }
}

void JsonFieldReader::Field(const char* name, Color& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) {
        // Alpha starts at 1, so an array of three numbers gives an opaque colour: [1, 0, 0]
        // becomes 1, 0, 0, 1.
        float f[4] = {0, 0, 0, 1};
        ReadFloatArray(*j, f, 4, 3, source_, path);
        v = {f[0], f[1], f[2], f[3]};
    }
}

void JsonFieldReader::Field(const char* name, Rect& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) {
        // The order is x, y, width, height, the same as the writer uses.
        float f[4];
        ReadFloatArray(*j, f, 4, 0, source_, path);
        v = {f[0], f[1], f[2], f[3]};
    }
}

void JsonFieldReader::Field(const char* name, std::vector<std::string>& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    if (!j->IsArray()) Fail(path, std::string("expected an array of strings, found ") + JsonKindName(*j));
    // The list is built aside and moved in at the end. A bad element therefore leaves v as it was,
    // and a good array replaces the old content instead of adding to it.
    std::vector<std::string> out;
    for (rapidjson::SizeType i = 0; i < j->Size(); ++i) {
        const JsonValue& e = (*j)[i];
        if (!e.IsString())
            Fail(JsonPathIndex(path, i), std::string("expected a string, found ") + JsonKindName(e));
        out.emplace_back(e.GetString(), e.GetStringLength());
    }
    v = std::move(out);
}

void JsonFieldReader::Field(const char* name, std::vector<float>& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    if (!j->IsArray()) Fail(path, std::string("expected an array of numbers, found ") + JsonKindName(*j));
    std::vector<float> out;
    for (rapidjson::SizeType i = 0; i < j->Size(); ++i) {
        double d;
        if (!JsonToFloat((*j)[i], d))
            Fail(JsonPathIndex(path, i), std::string("expected a number, found ") + JsonKindName((*j)[i]));
        // Each element obeys the same range rule as a single float field.
        if (!FloatInRange(d)) Fail(JsonPathIndex(path, i), "number out of range for a float");
        out.push_back(static_cast<float>(d));
    }
    v = std::move(out);
}

void JsonFieldReader::Field(const char* name, std::vector<int32_t>& v) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return;
    if (!j->IsArray()) Fail(path, std::string("expected an array of integers, found ") + JsonKindName(*j));
    std::vector<int32_t> out;
    for (rapidjson::SizeType i = 0; i < j->Size(); ++i) {
        const JsonValue& e = (*j)[i];
        // A whole number that is too large gets the range message; fractions and other kinds are
        // reported as not being an integer.
        if (!e.IsInt())
            Fail(JsonPathIndex(path, i), e.IsNumber() && (e.IsInt64() || e.IsUint64())
                                             ? std::string("integer out of range for a 32-bit integer")
                                             : std::string("expected an integer, found ") + JsonKindName(e));
        out.push_back(e.GetInt());
    }
    v = std::move(out);
}

// What the JSON value refers to is decided by refs_; the path goes along so that an error can name
// this field.
void JsonFieldReader::Field(const char* name, std::shared_ptr<GameObject>& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = refs_.ResolveObject(*j, path);
}

void JsonFieldReader::ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) {
    std::string path;
    // A null typeName becomes an empty string, because a std::string must not be built from a null
    // pointer.
    if (const JsonValue* j = Member(name, path))
        v = refs_.ResolveComponent(*j, typeName ? typeName : "", path);
}

// ---- writer ----

JsonFieldWriter::JsonFieldWriter(JsonValue& fields, JsonAllocator& alloc, ReferenceSink& refs,
                                 std::string where)
    : fields_(fields), alloc_(alloc), refs_(refs), where_(std::move(where)) {}

// Every writer field ends here. RapidJSON would accept a second member of the same name, and the
// reader's lookup would then find only the first, so a repeated name throws.
void JsonFieldWriter::Put(const char* name, JsonValue value) {
    if (fields_.HasMember(name))
        throw AssetError(where_, {}, std::string("field \"") + name + "\" is listed twice by Serialize()");
    // The name is copied into the allocator, so the document does not depend on the caller's
    // buffer. AddMember moves the value out of the parameter.
    fields_.AddMember(JsonValue(name, alloc_), value, alloc_);
}

// The order of values is the file format: the reader takes them back by position, so both sides
// must change together.
void JsonFieldWriter::Floats(const char* name, std::initializer_list<float> values) {
    JsonValue a(rapidjson::kArrayType);
    for (float f : values)
        a.PushBack(FloatToJson(f, alloc_), alloc_);
    Put(name, std::move(a));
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
    // The text is copied by length, so the document stays valid when the component changes or goes
    // away.
    Put(name, JsonValue(v.data(), static_cast<rapidjson::SizeType>(v.size()), alloc_));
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
    // Alpha is written even when it is 1, although the reader also accepts three numbers.
    Floats(name, {v.r, v.g, v.b, v.a});
}
void JsonFieldWriter::Field(const char* name, Rect& v) {
    Floats(name, {v.x, v.y, v.width, v.height});
}

void JsonFieldWriter::Field(const char* name, std::vector<std::string>& v) {
    JsonValue a(rapidjson::kArrayType);
    for (auto& s : v)
        a.PushBack(JsonValue(s.data(), static_cast<rapidjson::SizeType>(s.size()), alloc_), alloc_);
    Put(name, std::move(a));
}

// Elements go through FloatToJson as single floats do, so they get the same short decimals and the
// same strings for infinity and NaN.
void JsonFieldWriter::Field(const char* name, std::vector<float>& v) {
    JsonValue a(rapidjson::kArrayType);
    for (float f : v)
        a.PushBack(FloatToJson(f, alloc_), alloc_);
    Put(name, std::move(a));
}

void JsonFieldWriter::Field(const char* name, std::vector<int32_t>& v) {
    JsonValue a(rapidjson::kArrayType);
    for (int32_t i : v)
        a.PushBack(JsonValue(i), alloc_);
    Put(name, std::move(a));
}

void JsonFieldWriter::Field(const char* name, std::shared_ptr<GameObject>& v) {
    // The third argument extends where_ with the field name, so a reference that cannot be written
    // can be traced to its component and field.
    Put(name, refs_.WriteObject(v, alloc_, where_ + ", field \"" + name + "\""));
}

// typeName plays no part in writing; the expected type matters only when the reader resolves the
// reference.
void JsonFieldWriter::ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) {
    Put(name, refs_.WriteComponent(v, alloc_, where_ + ", field \"" + name + "\""));
}

}  // namespace kestrel::detail
