/*
 * Moves field values between C++ variables and JSON, with JsonFieldReader for one direction and
 * JsonFieldWriter for the other. The reader looks up each requested name in the innermost open
 * struct, leaves the variable alone when the key is missing, and throws AssetError with the JSON
 * path when the value does not fit. It also notes the names asked for, so that closing a struct,
 * or Finish for the outermost level, can refuse keys nobody read. The writer builds open structs
 * and lists on a stack and attaches each to its parent when it closes. Begin and End calls must
 * therefore nest exactly, in both classes.
 */
#include "engine/assets/detail/JsonFields.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "engine/assets/AssetError.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/CurveJson.h"

namespace kestrel::detail {

namespace {

// Infinities and NaN pass, because a float can hold them. Only finite values beyond FLT_MAX are
// refused: 1e39 fails, as the limit is about 3.4e38.
bool FloatInRange(double d) {
    return !std::isfinite(d) || std::fabs(d) <= FLT_MAX;
}

std::string Expected(const char* what, const JsonValue& v) {
    return std::string("expected ") + what + ", found " + JsonKindName(v);
}

// The readers of single values below fill `out` and answer the empty text, or leave `out` as it is
// and answer what keeps the value from being read.

std::string ReadBool(const JsonValue& v, bool& out) {
    // Nothing is converted: 0 and 1 are refused as booleans.
    if (!v.IsBool()) return Expected("a boolean", v);
    out = v.GetBool();
    return {};
}

std::string ReadInt32(const JsonValue& v, int32_t& out) {
    // IsInt holds only for integers that fit 32 bits. 3000000000 therefore falls through to the
    // range message, while 1.5 gets the message about the kind.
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
    // An integer that is not IsInt64 but is IsUint64 lies above 9223372036854775807.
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
    // Must come before the cast, since converting a finite double outside the range of float is
    // undefined.
    if (!FloatInRange(d)) return "number out of range for a float";
    out = static_cast<float>(d);
    return {};
}

std::string ReadString(const JsonValue& v, std::string& out) {
    if (!v.IsString()) return Expected("a string", v);
    // The explicit length keeps text after an embedded zero character.
    out.assign(v.GetString(), v.GetStringLength());
    return {};
}

// Every element of the array `j` (`what` names the array in the message) through `read`.
template <class T>
std::vector<T> ReadArray(const JsonValue& j, const char* what, std::string (*read)(const JsonValue&, T&),
                         const std::string& source, const std::string& path) {
    if (!j.IsArray()) throw AssetError(source, path, Expected(what, j));
    // The result is built apart from the caller's vector, so an element that throws leaves the
    // caller's old contents in place.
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
    // Passing the allocator makes RapidJSON copy the characters, so the value does not depend on
    // the lifetime of the string.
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

// Accepts exactly n numbers, or n2 when that is not 0, and returns how many were read. The buffer
// must hold the larger count. With 4 and 3, an array of three numbers leaves out[3] untouched,
// which lets callers preset a default. If an element fails, the ones before it are already in the
// buffer.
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
    : source_(std::move(source)), refs_(refs) {
    // The outermost level stays at the bottom of the stack until the reader goes away. Its fields
    // pointer may be null, and then every lookup finds nothing and the variables keep their
    // values.
    levels_.push_back(Level{fields, std::move(jsonPath), {}});
}

// Always throws, so the callers go on without a return after it.
void JsonFieldReader::Fail(const std::string& path, const std::string& problem) const {
    throw AssetError(source_, path, problem);
}

const JsonValue* JsonFieldReader::Member(const char* name, std::string& path) {
    Level& level = levels_.back();
    // Noted before the lookup, so each name that is asked for counts as known. The path is filled
    // only when the member exists.
    level.seen.insert(name);
    if (!level.fields) return nullptr;
    auto it = level.fields->FindMember(name);
    if (it == level.fields->MemberEnd()) return nullptr;
    path = JsonPathMember(level.path, name);
    return &it->value;
}

// Compares every key present with the names asked for, so it may run only after all fields of the
// level were read. A misspelt key such as "sped" for "speed" is reported here instead of leaving
// the default in place unnoticed. The first unknown key throws.
void JsonFieldReader::FinishLevel(const Level& level, bool isStruct) const {
    if (!level.fields) return;
    for (auto it = level.fields->MemberBegin(); it != level.fields->MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (!level.seen.count(name))
            Fail(JsonPathMember(level.path, name), isStruct ? "the struct has no field of this name"
                                                            : "the component has no field of this name");
    }
}

// Checks the outermost level only; structs and list elements were checked when they were closed.
void JsonFieldReader::Finish() const {
    FinishLevel(levels_.front(), false);
}

// On a missing key or a failed read the variable keeps its value, because the single-value readers
// write only on success.
template <class T>
void JsonFieldReader::Read(const char* name, T& v, std::string (*read)(const JsonValue&, T&)) {
    std::string path;
    if (const JsonValue* j = Member(name, path))
        if (std::string problem = read(*j, v); !problem.empty()) Fail(path, problem);
}

// The result tells the callers whether the buffer was filled; on false they must not use it, as
// most of them leave it uninitialised.
bool JsonFieldReader::Floats(const char* name, float* out, size_t n, size_t n2) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return false;
    ReadFloatArray(*j, out, n, n2, source_, path);
    return true;
}

// The variable is replaced only once the whole array has been read. An empty array empties it,
// while a missing key keeps it.
template <class T>
void JsonFieldReader::Array(const char* name, std::vector<T>& v, const char* what,
                            std::string (*read)(const JsonValue&, T&)) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = ReadArray(*j, what, read, source_, path);
}

// Null means the key is missing; a value of another kind throws, so a returned pointer is an
// array.
const JsonValue* JsonFieldReader::ArrayMember(const char* name, const char* what, std::string& path) {
    const JsonValue* j = Member(name, path);
    if (j && !j->IsArray()) Fail(path, Expected(what, *j));
    return j;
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

// The numbers go through a local buffer, so a bad second element cannot leave the vector half
// changed. The overloads below work the same way.
void JsonFieldReader::Field(const char* name, Vector2& v) {
    if (float f[2]; Floats(name, f, 2)) v = {f[0], f[1]};
}
void JsonFieldReader::Field(const char* name, Vector3& v) {
    if (float f[3]; Floats(name, f, 3)) v = {f[0], f[1], f[2]};
}
void JsonFieldReader::Field(const char* name, Vector4& v) {
    if (float f[4]; Floats(name, f, 4)) v = {f[0], f[1], f[2], f[3]};
}
// The order is x, y, z, w, as JsonFieldWriter puts it out.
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
void JsonFieldReader::Field(const char* name, std::vector<double>& v) {
    Array(name, v, "an array of numbers", ReadDouble);
}

namespace {
// Each element of `j` as an array of n (or n2) numbers, made into T by `make`.
template <class T, class Make>
std::vector<T> VectorArray(const JsonValue& j, size_t n, size_t n2, const std::string& source,
                           const std::string& path, Make make) {
    std::vector<T> out;
    out.reserve(j.Size());
    for (rapidjson::SizeType i = 0; i < j.Size(); ++i) {
        // Reset for each element. The last 1 is the alpha of a colour given with three numbers:
        // [0.5, 0, 0] becomes 0.5, 0, 0, 1. Shorter vectors do not look at the entries beyond
        // their size.
        float f[4] = {0, 0, 0, 1};
        ReadFloatArray(j[i], f, n, n2, source, JsonPathIndex(path, i));
        out.push_back(make(f));
    }
    return out;
}
}  // namespace

// Takes nested arrays such as [[1, 2], [3, 4]], which give two vectors. An inner array of another
// length throws with the index of that element in the path.
void JsonFieldReader::Field(const char* name, std::vector<Vector2>& v) {
    std::string path;
    if (const JsonValue* j = ArrayMember(name, "an array of 2-number arrays", path))
        v = VectorArray<Vector2>(*j, 2, 0, source_, path, [](const float* f) { return Vector2{f[0], f[1]}; });
}
void JsonFieldReader::Field(const char* name, std::vector<Vector3>& v) {
    std::string path;
    if (const JsonValue* j = ArrayMember(name, "an array of 3-number arrays", path))
        v = VectorArray<Vector3>(*j, 3, 0, source_, path, [](const float* f) {
            return Vector3{f[0], f[1], f[2]};
        });
}
void JsonFieldReader::Field(const char* name, std::vector<Vector4>& v) {
    std::string path;
    if (const JsonValue* j = ArrayMember(name, "an array of 4-number arrays", path))
        v = VectorArray<Vector4>(*j, 4, 0, source_, path, [](const float* f) {
            return Vector4{f[0], f[1], f[2], f[3]};
        });
}
// The alternative count of 3 lets each colour in the list leave out its alpha, independently of
// the others.
void JsonFieldReader::Field(const char* name, std::vector<Color>& v) {
    std::string path;
    if (const JsonValue* j = ArrayMember(name, "an array of colours", path))
        v = VectorArray<Color>(*j, 4, 3, source_, path, [](const float* f) {
            return Color{f[0], f[1], f[2], f[3]};
        });
}

void JsonFieldReader::Field(const char* name, AnimationCurve& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = ReadCurveJson(*j, source_, path);
}

void JsonFieldReader::Field(const char* name, Gradient& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = ReadGradientJson(*j, source_, path);
}

// What a reference looks like in JSON is up to the ReferenceSource; the path goes along so that it
// can name the place in its errors.
void JsonFieldReader::Field(const char* name, std::shared_ptr<GameObject>& v) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = refs_.ResolveObject(*j, path);
}

void JsonFieldReader::ComponentField(const char* name, std::shared_ptr<Component>& v, const char* typeName) {
    std::string path;
    // A null type name is passed on as empty text, since a std::string cannot be built from a null
    // pointer.
    if (const JsonValue* j = Member(name, path))
        v = refs_.ResolveComponent(*j, typeName ? typeName : "", path);
}

void JsonFieldReader::Field(const char* name, std::vector<std::shared_ptr<GameObject>>& v) {
    std::string path;
    const JsonValue* j = ArrayMember(name, "an array of object references", path);
    if (!j) return;
    // Collected aside and moved in at the end, so a reference that throws leaves the old list
    // whole. Each JSON element adds one entry, which keeps the indexes equal on both sides.
    std::vector<std::shared_ptr<GameObject>> out;
    for (rapidjson::SizeType i = 0; i < j->Size(); ++i)
        out.push_back(refs_.ResolveObject((*j)[i], JsonPathIndex(path, i)));
    v = std::move(out);
}

void JsonFieldReader::ComponentListField(const char* name, std::vector<std::shared_ptr<Component>>& v,
                                         const char* typeName) {
    std::string path;
    const JsonValue* j = ArrayMember(name, "an array of component references", path);
    if (!j) return;
    std::vector<std::shared_ptr<Component>> out;
    for (rapidjson::SizeType i = 0; i < j->Size(); ++i)
        out.push_back(refs_.ResolveComponent((*j)[i], typeName ? typeName : "", JsonPathIndex(path, i)));
    v = std::move(out);
}

// The expected asset type goes along with the JSON value, so the ReferenceSource has what it needs
// to judge whether the asset fits.
void JsonFieldReader::AssetField(const char* name, std::shared_ptr<Object>& v, const AssetType& type) {
    std::string path;
    if (const JsonValue* j = Member(name, path)) v = refs_.ResolveAsset(*j, type, path);
}

void JsonFieldReader::AssetListField(const char* name, std::vector<std::shared_ptr<Object>>& v,
                                     const AssetType& type) {
    std::string path;
    const JsonValue* j = ArrayMember(name, "an array of asset references", path);
    if (!j) return;
    std::vector<std::shared_ptr<Object>> out;
    for (rapidjson::SizeType i = 0; i < j->Size(); ++i)
        out.push_back(refs_.ResolveAsset((*j)[i], type, JsonPathIndex(path, i)));
    v = std::move(out);
}

namespace {
// RapidJSON keeps repeated keys and FindMember answers with one of them, so a second value would
// be lost without a word. Refusing the object makes that visible.
void CheckStructKeys(const JsonValue& obj, const std::string& source, const std::string& path) {
    std::set<std::string> seen;
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        if (!seen.insert(key).second) throw AssetError(source, JsonPathMember(path, key), "duplicate key");
    }
}
}  // namespace

// False means the key is missing and no level was opened, so EndStruct must not follow. On true,
// lookups go to this struct until EndStruct.
bool JsonFieldReader::BeginStruct(const char* name) {
    std::string path;
    const JsonValue* j = Member(name, path);
    if (!j) return false;
    if (!j->IsObject()) Fail(path, Expected("an object", *j));
    CheckStructKeys(*j, source_, path);
    // The level points into the JSON document and copies nothing, so the document must outlive it.
    levels_.push_back(Level{j, path, {}});
    return true;
}

void JsonFieldReader::EndStruct() {
    // The check has to come before the pop, because it needs the names collected in the level.
    FinishLevel(levels_.back(), true);
    levels_.pop_back();
}

// The size offered by the caller is ignored, since the JSON decides the length. A missing key
// gives kNoList and opens nothing, so EndStructList must not follow. An empty array gives 0 but
// does open a list, which still has to be closed.
size_t JsonFieldReader::BeginStructList(const char* name, size_t) {
    std::string path;
    const JsonValue* j = ArrayMember(name, "an array of objects", path);
    if (!j) return kNoList;
    lists_.push_back(ListFrame{j, path});
    return j->Size();
}

void JsonFieldReader::BeginElement(size_t index) {
    // The innermost open list is meant, so a list inside an element must be closed before the
    // outer list goes on. The index must be below the size that BeginStructList returned.
    const ListFrame& list = lists_.back();
    const JsonValue& e = (*list.array)[static_cast<rapidjson::SizeType>(index)];
    std::string path = JsonPathIndex(list.path, index);
    if (!e.IsObject()) Fail(path, Expected("an object", e));
    CheckStructKeys(e, source_, path);
    // Every element gets a level with an empty set of seen names, so a key read in one element
    // does not excuse an unknown key in the next.
    levels_.push_back(Level{&e, path, {}});
}

void JsonFieldReader::EndElement() {
    FinishLevel(levels_.back(), true);
    levels_.pop_back();
}

// Only the list frame goes. The list itself opened no level, and those of its elements were closed
// by EndElement.
void JsonFieldReader::EndStructList() {
    lists_.pop_back();
}

// ---- writer ----

JsonFieldWriter::JsonFieldWriter(JsonValue& fields, JsonAllocator& alloc, ReferenceSink& refs,
                                 std::string where)
    : fields_(fields), alloc_(alloc), refs_(refs), where_(std::move(where)) {}

// The innermost open struct, or the component's own fields when none is open. The reference holds
// only until a frame is pushed or popped.
JsonValue& JsonFieldWriter::Fields() {
    return frames_.empty() ? fields_ : frames_.back().value;
}

// Builds the place text for the reference sink, so that an error about an object, component or
// asset can name the field it came from.
std::string JsonFieldWriter::Where(const char* name) const {
    return where_ + ", field \"" + name + "\"";
}

void JsonFieldWriter::Put(const char* name, JsonValue value) {
    JsonValue& fields = Fields();
    // AddMember does not look for an existing key, so without this test a name used twice would
    // give a document with a repeated key.
    if (fields.HasMember(name))
        throw AssetError(where_, {}, std::string("field \"") + name + "\" is listed twice by Serialize()");
    // The allocator copies the name, so the caller's text need not outlive the call. RapidJSON
    // moves the value in and leaves the local one null.
    fields.AddMember(JsonValue(name, alloc_), value, alloc_);
}

void JsonFieldWriter::Floats(const char* name, std::initializer_list<float> values) {
    Put(name, ArrayOf(values, alloc_, FloatToJson));
}

// The parameter is a non-const reference to match the reader's overload; the value is only read
// here.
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
// Writes alpha in every case, although the reader also accepts three numbers.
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
    // The unused allocator parameter is there because ArrayOf passes one to every converter.
    Put(name, ArrayOf(v, alloc_, [](int32_t i, JsonAllocator&) { return JsonValue(i); }));
}

void JsonFieldWriter::Field(const char* name, std::vector<double>& v) {
    Put(name, ArrayOf(v, alloc_, DoubleToJson));
}

namespace {
// Gives one inner array, such as [1, 2] for a Vector2; the list overloads below collect these into
// the outer array.
JsonValue FloatsToJson(std::initializer_list<float> values, JsonAllocator& alloc) {
    return ArrayOf(values, alloc, FloatToJson);
}
}  // namespace

void JsonFieldWriter::Field(const char* name, std::vector<Vector2>& v) {
    Put(name, ArrayOf(v, alloc_, [](const Vector2& e, JsonAllocator& a) {
            return FloatsToJson({e.x, e.y}, a);
        }));
}
void JsonFieldWriter::Field(const char* name, std::vector<Vector3>& v) {
    Put(name, ArrayOf(v, alloc_, [](const Vector3& e, JsonAllocator& a) {
            return FloatsToJson({e.x, e.y, e.z}, a);
        }));
}
void JsonFieldWriter::Field(const char* name, std::vector<Vector4>& v) {
    Put(name, ArrayOf(v, alloc_, [](const Vector4& e, JsonAllocator& a) {
            return FloatsToJson({e.x, e.y, e.z, e.w}, a);
        }));
}
void JsonFieldWriter::Field(const char* name, std::vector<Color>& v) {
    Put(name, ArrayOf(v, alloc_, [](const Color& e, JsonAllocator& a) {
            return FloatsToJson({e.r, e.g, e.b, e.a}, a);
        }));
}

void JsonFieldWriter::Field(const char* name, AnimationCurve& v) {
    Put(name, WriteCurveJson(v, alloc_));
}

void JsonFieldWriter::Field(const char* name, Gradient& v) {
    Put(name, WriteGradientJson(v, alloc_));
}

// The sink decides how a reference is written, null ones included, as they are not filtered out
// here.
void JsonFieldWriter::Field(const char* name, std::shared_ptr<GameObject>& v) {
    Put(name, refs_.WriteObject(v, alloc_, Where(name)));
}

// The type name is left unused, since only reading takes it into account.
void JsonFieldWriter::ComponentField(const char* name, std::shared_ptr<Component>& v, const char*) {
    Put(name, refs_.WriteComponent(v, alloc_, Where(name)));
}

// Each entry adds one element, so positions survive a round trip. The place text names the field
// but not the index.
void JsonFieldWriter::Field(const char* name, std::vector<std::shared_ptr<GameObject>>& v) {
    JsonValue a(rapidjson::kArrayType);
    for (const auto& e : v)
        a.PushBack(refs_.WriteObject(e, alloc_, Where(name)), alloc_);
    Put(name, std::move(a));
}

void JsonFieldWriter::ComponentListField(const char* name, std::vector<std::shared_ptr<Component>>& v,
                                         const char*) {
    JsonValue a(rapidjson::kArrayType);
    for (const auto& e : v)
        a.PushBack(refs_.WriteComponent(e, alloc_, Where(name)), alloc_);
    Put(name, std::move(a));
}

// The asset type is not checked when writing; the reader passes it on when the reference is
// resolved.
void JsonFieldWriter::AssetField(const char* name, std::shared_ptr<Object>& v, const AssetType&) {
    Put(name, refs_.WriteAsset(v, alloc_, Where(name)));
}

void JsonFieldWriter::AssetListField(const char* name, std::vector<std::shared_ptr<Object>>& v,
                                     const AssetType&) {
    JsonValue a(rapidjson::kArrayType);
    for (const auto& e : v)
        a.PushBack(refs_.WriteAsset(e, alloc_, Where(name)), alloc_);
    Put(name, std::move(a));
}

bool JsonFieldWriter::BeginStruct(const char* name) {
    // The struct grows detached from its parent and is attached only by EndStruct, under the name
    // kept here.
    frames_.push_back(Frame{JsonValue(rapidjson::kObjectType), name});
    // A struct is written in every case, so unlike the reader's version this one always asks for
    // EndStruct.
    return true;
}

void JsonFieldWriter::EndStruct() {
    Frame f = std::move(frames_.back());
    // The frame must be gone before Put runs, because Put adds to the innermost open frame, which
    // now is the parent. A name the parent already has throws there.
    frames_.pop_back();
    Put(f.name.c_str(), std::move(f.value));
}

size_t JsonFieldWriter::BeginStructList(const char* name, size_t size) {
    frames_.push_back(Frame{JsonValue(rapidjson::kArrayType), name});
    // The given size comes back unchanged, so the caller visits every element it holds. The reader
    // answers with the JSON's count at this point.
    return size;
}

void JsonFieldWriter::BeginElement(size_t) {
    // The frame has no name because the elements of a JSON array have none; EndElement does not
    // read it.
    frames_.push_back(Frame{JsonValue(rapidjson::kObjectType), {}});
}

void JsonFieldWriter::EndElement() {
    JsonValue element = std::move(frames_.back().value);
    frames_.pop_back();
    // With the element's frame popped, the innermost frame is the array opened by BeginStructList,
    // so the elements land in the order they are closed.
    frames_.back().value.PushBack(element, alloc_);
}

void JsonFieldWriter::EndStructList() {
    // Closing a list takes the same steps as closing a struct: pop the frame and put its value,
    // here an array, into the parent under the stored name.
    EndStruct();
}

}  // namespace kestrel::detail
