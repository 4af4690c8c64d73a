/*
 * Converts animation curves and gradients to and from rapidjson values. Both readers check the
 * object's shape and member names first, then pass its numbers through ReadNumber, and throw at
 * the first bad value, so a caller gets a complete result or an exception. The writers build their
 * arrays with the caller's allocator and send numbers through FloatToJson, so that a float read
 * back is the one written. Nothing is kept between calls.
 */
#include "engine/assets/CurveJson.h"

#include <cmath>
#include <limits>
#include <set>

#include "engine/assets/AssetError.h"
#include "engine/assets/JsonText.h"

namespace kestrel {

namespace {

using Value = rapidjson::Value;

// Narrows a JSON number to float. JsonToFloat also accepts the strings for infinity and NaN, so
// those are sorted out here: NaN fails for every field, and infinity passes only where
// allowInfinite is set, which the curve reader does for tangents alone.
float ReadNumber(const Value& v, const std::string& source, const std::string& path, bool allowInfinite) {
    double d;
    if (!JsonToFloat(v, d))
        throw AssetError(source, path, std::string("expected a number, found ") + JsonKindName(v));
    if (std::isnan(d)) throw AssetError(source, path, "NaN is not allowed here");
    if (std::isinf(d)) {
        if (!allowInfinite) throw AssetError(source, path, "expected a finite number");
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    // The range test comes before the cast because converting a double beyond float's range is
    // undefined behaviour; 1e39 stops here, as float ends near 3.4e38.
    if (std::fabs(d) > std::numeric_limits<float>::max())
        throw AssetError(source, path, "number out of range for a float");
    return static_cast<float>(d);
}

// rapidjson keeps repeated members and FindMember returns the first, so without the duplicate
// check a second "keys" would be dropped silently. Running this before the lookups means a name
// found later is the only one.
void CheckMembers(const Value& v, std::initializer_list<const char*> known, const std::string& source,
                  const std::string& path) {
    std::set<std::string> seen;
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        // Built with its length, so a name holding an embedded NUL is compared whole and can't
        // pass as the known name before the NUL.
        std::string name(it->name.GetString(), it->name.GetStringLength());
        bool ok = false;
        for (const char* k : known)
            ok = ok || name == k;
        if (!ok) throw AssetError(source, JsonPathMember(path, name), "unknown member");
        if (!seen.insert(name).second)
            throw AssetError(source, JsonPathMember(path, name), "duplicate member");
    }
}

// A missing member is not an error and gives ClampForever; a member that is present must hold a
// known name.
WrapMode ReadWrap(const Value& obj, const char* member, const std::string& source, const std::string& path) {
    auto it = obj.FindMember(member);
    if (it == obj.MemberEnd()) return WrapMode::ClampForever;
    std::string p = JsonPathMember(path, member);
    if (!it->value.IsString()) throw AssetError(source, p, "expected a wrap mode name");
    std::string name = it->value.GetString();
    WrapMode m;
    if (!WrapModeFromName(name, m))
        throw AssetError(source, p,
                         "unknown wrap mode \"" + name + "\" (once, loop, pingpong or clampforever)");
    return m;
}

Value Number(float f, rapidjson::Document::AllocatorType& alloc) {
    return FloatToJson(f, alloc);
}

}  // namespace

// Leaves out untouched when it returns false. "clamp" and "once" give the same mode, so a curve
// read with "clamp" is written back as "once".
bool WrapModeFromName(const std::string& name, WrapMode& out) {
    if (name == "once" || name == "clamp")
        out = WrapMode::Once;
    else if (name == "loop")
        out = WrapMode::Loop;
    else if (name == "pingpong")
        out = WrapMode::PingPong;
    else if (name == "clampforever")
        out = WrapMode::ClampForever;
    else if (name == "default")
        out = WrapMode::Default;
    else
        return false;
    return true;
}

const char* WrapModeName(WrapMode mode) {
    switch (mode) {
        case WrapMode::Default:
            return "default";
        case WrapMode::Once:
            return "once";
        case WrapMode::Loop:
            return "loop";
        case WrapMode::PingPong:
            return "pingpong";
        case WrapMode::ClampForever:
            return "clampforever";
    }
    return "default";
}

AnimationCurve ReadCurveJson(const Value& value, const std::string& source, const std::string& jsonPath) {
    if (!value.IsObject()) throw AssetError(source, jsonPath, "expected a curve object");
    CheckMembers(value, {"keys", "preWrapMode", "postWrapMode"}, source, jsonPath);
    auto keysIt = value.FindMember("keys");
    const std::string keysPath = JsonPathMember(jsonPath, "keys");
    if (keysIt == value.MemberEnd()) throw AssetError(source, keysPath, "missing");
    const Value& keys = keysIt->value;
    if (!keys.IsArray()) throw AssetError(source, keysPath, "expected an array of keys");
    if (keys.Size() > kMaxCurveJsonKeys)
        throw AssetError(source, keysPath, "more than " + std::to_string(kMaxCurveJsonKeys) + " keys");
    std::vector<Keyframe> out;
    out.reserve(keys.Size());
    for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
        const std::string p = JsonPathIndex(keysPath, i);
        const Value& k = keys[i];
        if (!k.IsArray() || k.Size() != 4)
            throw AssetError(source, p, "expected [time, value, inTangent, outTangent]");
        Keyframe key;
        key.time = ReadNumber(k[0], source, JsonPathIndex(p, 0), false);
        key.value = ReadNumber(k[1], source, JsonPathIndex(p, 1), false);
        key.inTangent = ReadNumber(k[2], source, JsonPathIndex(p, 2), true);
        key.outTangent = ReadNumber(k[3], source, JsonPathIndex(p, 3), true);
        // Compares the narrowed floats, so times that differ only as doubles are refused: 1 and
        // 1.00000001 both become 1.0f. ReadNumber has already turned NaN away, which would slip
        // through this comparison.
        if (!out.empty() && key.time <= out.back().time)
            throw AssetError(source, JsonPathIndex(p, 0), "key times must increase");
        out.push_back(key);
    }
    AnimationCurve curve(std::move(out));
    curve.preWrapMode = ReadWrap(value, "preWrapMode", source, jsonPath);
    curve.postWrapMode = ReadWrap(value, "postWrapMode", source, jsonPath);
    return curve;
}

// The result's arrays and strings live in alloc's memory, so it must not outlive that allocator
// and belongs in a document that uses it.
Value WriteCurveJson(const AnimationCurve& curve, rapidjson::Document::AllocatorType& alloc) {
    Value keys(rapidjson::kArrayType);
    for (const Keyframe& k : curve.keys()) {
        Value key(rapidjson::kArrayType);
        key.PushBack(Number(k.time, alloc), alloc);
        key.PushBack(Number(k.value, alloc), alloc);
        key.PushBack(Number(k.inTangent, alloc), alloc);
        key.PushBack(Number(k.outTangent, alloc), alloc);
        // PushBack moves key into the array and leaves it null, which is why a new row is made on
        // each pass.
        keys.PushBack(key, alloc);
    }
    Value out(rapidjson::kObjectType);
    out.AddMember("keys", keys, alloc);
    out.AddMember("preWrapMode", Value(WrapModeName(curve.preWrapMode), alloc), alloc);
    out.AddMember("postWrapMode", Value(WrapModeName(curve.postWrapMode), alloc), alloc);
    return out;
}

Gradient ReadGradientJson(const Value& value, const std::string& source, const std::string& jsonPath) {
    if (!value.IsObject()) throw AssetError(source, jsonPath, "expected a gradient object");
    CheckMembers(value, {"mode", "colorKeys", "alphaKeys"}, source, jsonPath);
    // Starts from a default Gradient, so whatever the JSON leaves out keeps its default; an empty
    // object gives the default gradient.
    Gradient g;
    if (auto it = value.FindMember("mode"); it != value.MemberEnd()) {
        std::string p = JsonPathMember(jsonPath, "mode");
        if (!it->value.IsString()) throw AssetError(source, p, "expected \"blend\" or \"fixed\"");
        std::string m = it->value.GetString();
        if (m == "blend")
            g.mode = GradientMode::Blend;
        else if (m == "fixed")
            g.mode = GradientMode::Fixed;
        else
            throw AssetError(source, p, "unknown gradient mode \"" + m + "\" (blend or fixed)");
    }
    // Reads [numbers..., time] rows; the time is the last number of each.
    auto rows = [&](const char* member, rapidjson::SizeType width, auto&& add) {
        // Returns whether the member exists, not whether it has rows: an empty array counts as
        // given and hands SetKeys an empty list.
        auto it = value.FindMember(member);
        if (it == value.MemberEnd()) return false;
        std::string p = JsonPathMember(jsonPath, member);
        if (!it->value.IsArray()) throw AssetError(source, p, "expected an array of keys");
        if (it->value.Size() > static_cast<rapidjson::SizeType>(Gradient::kMaxKeys))
            throw AssetError(source, p, "more than " + std::to_string(Gradient::kMaxKeys) + " keys");
        for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i) {
            const Value& row = it->value[i];
            std::string rp = JsonPathIndex(p, i);
            if (!row.IsArray() || row.Size() != width)
                throw AssetError(source, rp, "expected " + std::to_string(width) + " numbers");
            // Sized for the widest row, so width must not exceed 4. For the alpha row [0.5, 1],
            // width is 2, f[0] is the alpha 0.5 and f[width - 1] the time 1.
            float f[4] = {};
            for (rapidjson::SizeType j = 0; j < width; ++j)
                f[j] = ReadNumber(row[j], source, JsonPathIndex(rp, j), false);
            float t = f[width - 1];
            if (t < 0 || t > 1) throw AssetError(source, JsonPathIndex(rp, width - 1), "time outside [0, 1]");
            add(f);
        }
        return true;
    };
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    bool hasColors = rows("colorKeys", 4, [&](const float* f) {
        colors.push_back({Color(f[0], f[1], f[2]), f[3]});
    });
    bool hasAlphas = rows("alphaKeys", 2, [&](const float* f) { alphas.push_back({f[0], f[1]}); });
    if (hasColors || hasAlphas) {
        // SetKeys takes both lists at once, so a list the JSON omits is filled with the default
        // keys still held by g.
        if (!hasColors) colors = g.colorKeys();
        if (!hasAlphas) alphas = g.alphaKeys();
        g.SetKeys(std::move(colors), std::move(alphas));
    }
    return g;
}

Value WriteGradientJson(const Gradient& gradient, rapidjson::Document::AllocatorType& alloc) {
    Value out(rapidjson::kObjectType);
    // The two literals have equal length, so the conditional keeps its array type and Value can
    // refer to the text without copying it. Names of different lengths would decay to pointers,
    // and Value would then need the allocator, as in WriteCurveJson.
    out.AddMember("mode", Value(gradient.mode == GradientMode::Fixed ? "fixed" : "blend"), alloc);
    Value colors(rapidjson::kArrayType);
    for (const GradientColorKey& k : gradient.colorKeys()) {
        Value row(rapidjson::kArrayType);
        row.PushBack(Number(k.color.r, alloc), alloc);
        row.PushBack(Number(k.color.g, alloc), alloc);
        row.PushBack(Number(k.color.b, alloc), alloc);
        row.PushBack(Number(k.time, alloc), alloc);
        colors.PushBack(row, alloc);
    }
    Value alphas(rapidjson::kArrayType);
    for (const GradientAlphaKey& k : gradient.alphaKeys()) {
        Value row(rapidjson::kArrayType);
        row.PushBack(Number(k.alpha, alloc), alloc);
        row.PushBack(Number(k.time, alloc), alloc);
        alphas.PushBack(row, alloc);
    }
    out.AddMember("colorKeys", colors, alloc);
    out.AddMember("alphaKeys", alphas, alloc);
    return out;
}

}  // namespace kestrel
