/*
 * Builds, samples and decodes animation clips. Decode turns JSON into a clip and reports a problem
 * at the JSON path of the offending value, while AddTrack, SetCurve and AddEvent fill a clip from
 * code. Both ways of adding a track pass through TrackProblem, which establishes the key layout
 * and order that TransformTrack::Sample depends on. RegisterDecoder connects Decode to the asset
 * layer.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/anim/detail/JsonReading.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/CurveJson.h"
#include "engine/assets/JsonText.h"
#include "engine/io/Json.h"

namespace kestrel {

namespace {

// Three-number keys must not touch p[3], which for the last key would lie past the end of the
// array.
Vector4 Read(const float* p, int width) {
    return width == 4 ? Vector4(p[0], p[1], p[2], p[3]) : Vector4(p[0], p[1], p[2], 0);
}

Quaternion Q(Vector4 v) {
    return Quaternion(v.x, v.y, v.z, v.w);
}

Vector4 V(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}

// Blending the four components separately changes a quaternion's length, so the result has to be
// scaled back to 1 before it is a rotation again.
Vector4 NormalisedRotation(Vector4 v) {
    return V(Q(v).normalized());
}

// Checks the shape of a track; the problem, or "" when it is sound.
std::string TrackProblem(const TransformTrack& t) {
    const size_t stride = static_cast<size_t>(t.stride());
    if (t.times.empty()) return "a track needs at least one key";
    // Comes before the loops because the rotation check below indexes values by key and stride.
    // Three linear rotation keys, for example, need 3 * 4 = 12 numbers.
    if (t.values.size() != t.times.size() * stride)
        return "needs " + std::to_string(stride) + " numbers a key (" +
               std::to_string(t.times.size() * stride) + "), has " + std::to_string(t.values.size());
    for (size_t i = 0; i < t.times.size(); ++i) {
        if (!std::isfinite(t.times[i]) || t.times[i] < 0) return "times must be finite and non-negative";
        // Equal times are refused too: Sample divides by the gap between neighbouring keys, which
        // would be 0.
        if (i > 0 && t.times[i] <= t.times[i - 1]) return "times must increase";
    }
    for (float v : t.values)
        if (!std::isfinite(v)) return "values must be finite";
    if (t.property == TrackProperty::Rotation) {
        // A cubic key starts with its in-tangent, so the rotation itself begins four numbers in.
        // Tangents may be zero; only the rotation needs a length.
        const size_t offset = t.interpolation == TrackInterpolation::CubicSpline ? 4 : 0;
        for (size_t k = 0; k < t.times.size(); ++k) {
            const float* q = &t.values[k * stride + offset];
            // Compares the squared length, so the limit is a length of 1e-6. Anything shorter has
            // no dependable direction to normalise.
            if (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] < 1e-12f)
                return "key " + std::to_string(k) + " has a zero-length rotation";
        }
    }
    return {};
}

}  // namespace

// Finds the two keys around the time and blends them by the track's interpolation. Times outside
// the keys hold the first or last value, without extrapolation.
Vector4 TransformTrack::Sample(float time) const {
    const int w = width();
    const size_t stride = static_cast<size_t>(this->stride());
    const size_t valueOffset = interpolation == TrackInterpolation::CubicSpline ? static_cast<size_t>(w) : 0;
    const size_t n = times.size();
    // A track can be sampled without having passed TrackProblem, so missing data is caught here.
    // Rotation falls back to the identity, because a zero quaternion is no rotation.
    if (n == 0 || values.size() < n * stride)
        return property == TrackProperty::Rotation ? Vector4(0, 0, 0, 1) : Vector4();
    auto value = [&](size_t k) { return Read(&values[k * stride + valueOffset], w); };
    auto finish = [&](Vector4 v) { return property == TrackProperty::Rotation ? NormalisedRotation(v) : v; };
    // Written as a negation so that a NaN time also takes the first key. Together with the next
    // test it leaves a time strictly between the first and last keys, so both neighbours below
    // exist.
    if (!(time > times.front())) return finish(value(0));
    if (time >= times.back()) return finish(value(n - 1));
    // Finds the first key later than the time. With keys at 0, 1 and 3 and time 2, next is 2, k is
    // 1, dt is 2 and s is 0.5. A time exactly on key 1 also gives k = 1, with s = 0.
    size_t next = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    size_t k = next - 1;
    const float dt = times[next] - times[k];
    const float s = (time - times[k]) / dt;
    switch (interpolation) {
        case TrackInterpolation::Step:
            return finish(value(k));
        case TrackInterpolation::Linear:
            // The keys are normalised first because a stored rotation only has to be longer than
            // nearly zero, not of unit length.
            if (property == TrackProperty::Rotation)
                return V(Quaternion::Slerp(Q(value(k)).normalized(), Q(value(next)).normalized(), s));
            return value(k) + (value(next) - value(k)) * s;
        case TrackInterpolation::CubicSpline: {
            // glTF: in-tangent a, value v, out-tangent b per key; tangents scaled by the key gap.
            const Vector4 v0 = value(k), v1 = value(next);
            // With width 3 a key holds nine numbers: in-tangent at 0 to 2, value at 3 to 5,
            // out-tangent at 6 to 8. A segment uses the out-tangent of its first key and the
            // in-tangent of its second.
            const Vector4 b0 = Read(&values[k * stride + 2 * static_cast<size_t>(w)], w);
            const Vector4 a1 = Read(&values[next * stride], w);
            const float s2 = s * s, s3 = s2 * s;
            // Cubic Hermite weights: s = 0 gives v0 and s = 1 gives v1. At s = 0.5 both values
            // weigh 0.5, b0 weighs 0.125 * dt and a1 weighs -0.125 * dt. Rotations leave this sum
            // with a length other than 1, which finish corrects.
            Vector4 r = v0 * (2 * s3 - 3 * s2 + 1) + b0 * ((s3 - 2 * s2 + s) * dt) + v1 * (-2 * s3 + 3 * s2) +
                        a1 * ((s3 - s2) * dt);
            return finish(r);
        }
    }
    // Reached only for an interpolation value outside the enum, which is then treated like Step.
    return finish(value(k));
}

void AnimationClip::AddTrack(TransformTrack track) {
    // Checked before anything changes, so a refused track leaves the clip as it was. It also
    // guarantees a last key for the line below.
    if (std::string problem = TrackProblem(track); !problem.empty())
        throw std::invalid_argument("AnimationClip::AddTrack: " + problem);
    // The length only grows: replacing a 3-second track with a 1-second one leaves it at 3. It has
    // to be read before the track is moved away.
    length = std::max(length, track.times.back());
    // A clip holds one track per path and property, so a second one takes the place of the first.
    auto same = std::find_if(tracks_.begin(), tracks_.end(), [&](const TransformTrack& t) {
        return t.path == track.path && t.property == track.property;
    });
    if (same != tracks_.end())
        *same = std::move(track);
    else
        tracks_.push_back(std::move(track));
}

// Matches the names exactly, case included, and writes out only when it returns true.
bool AnimationClip::CurveTargetOf(const std::string& component, const std::string& property,
                                  CurveTarget& out) {
    if (component != "Transform") return false;
    static const struct {
        const char* name;
        CurveTarget target;
    } kTargets[] = {
        {"localPosition.x", CurveTarget::LocalPositionX},
        {"localPosition.y", CurveTarget::LocalPositionY},
        {"localPosition.z", CurveTarget::LocalPositionZ},
        {"localScale.x", CurveTarget::LocalScaleX},
        {"localScale.y", CurveTarget::LocalScaleY},
        {"localScale.z", CurveTarget::LocalScaleZ},
        {"localEulerAngles.x", CurveTarget::LocalEulerAnglesX},
        {"localEulerAngles.y", CurveTarget::LocalEulerAnglesY},
        {"localEulerAngles.z", CurveTarget::LocalEulerAnglesZ},
    };
    for (const auto& t : kTargets)
        if (property == t.name) {
            out = t.target;
            return true;
        }
    return false;
}

void AnimationClip::SetCurve(const std::string& path, const std::string& component,
                             const std::string& property, AnimationCurve curve) {
    CurveTarget target;
    if (!CurveTargetOf(component, property, target))
        throw std::invalid_argument("AnimationClip::SetCurve: cannot animate " + component + "." + property);
    // An empty curve has no last key to read and leaves the length alone.
    if (curve.length() > 0) length = std::max(length, curve.keys().back().time);
    // Path, component and property together identify a curve; setting the same one again replaces
    // it in its place.
    auto same = std::find_if(curves_.begin(), curves_.end(), [&](const FloatCurveBinding& c) {
        return c.path == path && c.component == component && c.property == property;
    });
    FloatCurveBinding b{path, component, property, target, std::move(curve)};
    if (same != curves_.end())
        *same = std::move(b);
    else
        curves_.push_back(std::move(b));
}

void AnimationClip::AddEvent(AnimationEvent event) {
    // The pointer is filled in for delivery by the playing component. A stored event must not keep
    // one, since the clip can outlive that state.
    event.animationState = nullptr;
    // upper_bound inserts after events of equal time, so simultaneous events keep the order in
    // which they were added.
    auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, std::move(event));
}

// Leaves the length and the events as they are.
void AnimationClip::ClearCurves() {
    tracks_.clear();
    curves_.clear();
}

// ---- decoding -------------------------------------------------------------------------------

namespace {

using Value = rapidjson::Value;

// Typed access to JSON values for Decode. The helpers count on Fail not returning: Need, for one,
// dereferences its pointer right after the null check.
struct Reader : detail::JsonReading {
    const Value& Need(const Value& obj, const char* name, const std::string& path) const {
        const Value* v = Find(obj, name);
        if (!v) Fail(JsonPathMember(path, name), "missing");
        return *v;
    }
    std::string String(const Value& v, const std::string& path) const {
        if (!v.IsString()) Fail(path, std::string("expected a string, found ") + JsonKindName(v));
        // Passing the length keeps text that contains a zero character whole.
        return std::string(v.GetString(), v.GetStringLength());
    }
    float Number(const Value& v, const std::string& path) const {
        double d;
        if (!JsonToFloat(v, d)) Fail(path, std::string("expected a number, found ") + JsonKindName(v));
        // Tested as a double, before narrowing: 1e39 is a valid double but too large for a float,
        // and converting it would be undefined.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            Fail(path, "expected a finite number within float range");
        return static_cast<float>(d);
    }
    const Value& Array(const Value& v, const std::string& path) const {
        if (!v.IsArray()) Fail(path, std::string("expected an array, found ") + JsonKindName(v));
        return v;
    }
    // Refuses paths that contain an empty name: "Hips/Spine" passes, while "/Hips", "Hips/" and
    // "Hips//Spine" do not.
    void Path(const std::string& p, const std::string& path) const {
        if (p.empty()) return;
        if (p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos)
            Fail(path, "an object path is names joined with \"/\" (\"\" for the playing object)");
    }
};

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::Decode(std::string_view json, const std::string& source) {
    rapidjson::Document doc;
    if (auto err = ParseJson<rapidjson::kParseDefaultFlags>(doc, json))
        throw AssetError(
            source, "", "not JSON (" + TextPosition::Of(json, err->offset).ToString() + "): " + err->message);
    Reader r{{source}};
    const std::string root = "$";
    if (!doc.IsObject()) r.Fail(root, "expected a JSON object");
    r.Members(doc, {"format", "name", "length", "frameRate", "wrapMode", "tracks", "curves", "events"}, root);

    // Checked before the other fields are read, so a clip of another format is reported as such
    // and not through some field it lacks.
    const Value& format = r.Need(doc, "format", root);
    if (!format.IsInt() || format.GetInt() != 1)
        r.Fail("$.format", "unsupported clip format (this build reads format 1)");

    auto clip = std::make_shared<AnimationClip>();
    if (const Value* n = r.Find(doc, "name")) clip->SetName(r.String(*n, "$.name"));

    // Kept in a local because the event times further down are checked against it; the clip
    // receives it at the end.
    const float length = r.Number(r.Need(doc, "length", root), "$.length");
    if (length < 0 || length > kMaxLength) r.Fail("$.length", "length must be within 0 to 3600 seconds");
    if (const Value* f = r.Find(doc, "frameRate")) {
        clip->frameRate = r.Number(*f, "$.frameRate");
        if (!(clip->frameRate > 0) || clip->frameRate > 1000)
            r.Fail("$.frameRate", "frame rate must be within (0, 1000]");
    }
    if (const Value* w = r.Find(doc, "wrapMode")) {
        std::string name = r.String(*w, "$.wrapMode");
        if (!WrapModeFromName(name, clip->wrapMode))
            r.Fail("$.wrapMode",
                   "unknown wrap mode \"" + name + "\" (default, once, loop, pingpong or clampforever)");
    }

    // One running total for tracks and curves together, so the limit applies to the whole clip and
    // cannot be passed by spreading keys over many tracks.
    size_t keysInAll = 0;
    auto countKeys = [&](size_t n, const std::string& path) {
        keysInAll += n;
        if (keysInAll > kMaxKeys) r.Fail(path, "more than " + std::to_string(kMaxKeys) + " keys in the clip");
    };

    if (const Value* tracks = r.Find(doc, "tracks")) {
        r.Array(*tracks, "$.tracks");
        if (tracks->Size() > kMaxTracks)
            r.Fail("$.tracks", "more than " + std::to_string(kMaxTracks) + " tracks");
        for (rapidjson::SizeType i = 0; i < tracks->Size(); ++i) {
            const std::string p = JsonPathIndex("$.tracks", i);
            const Value& t = (*tracks)[i];
            if (!t.IsObject()) r.Fail(p, "expected a track object");
            r.Members(t, {"path", "property", "interpolation", "times", "values"}, p);
            TransformTrack track;
            track.path = r.String(r.Need(t, "path", p), p + ".path");
            r.Path(track.path, p + ".path");
            std::string prop = r.String(r.Need(t, "property", p), p + ".property");
            if (prop == "position")
                track.property = TrackProperty::Position;
            else if (prop == "rotation")
                track.property = TrackProperty::Rotation;
            else if (prop == "scale")
                track.property = TrackProperty::Scale;
            else
                r.Fail(p + ".property", "unknown property \"" + prop + "\" (position, rotation or scale)");
            if (const Value* in = r.Find(t, "interpolation")) {
                std::string name = r.String(*in, p + ".interpolation");
                if (name == "step")
                    track.interpolation = TrackInterpolation::Step;
                else if (name == "linear")
                    track.interpolation = TrackInterpolation::Linear;
                else if (name == "cubicspline")
                    track.interpolation = TrackInterpolation::CubicSpline;
                else
                    r.Fail(p + ".interpolation",
                           "unknown interpolation \"" + name + "\" (step, linear or cubicspline)");
            }
            const Value& times = r.Array(r.Need(t, "times", p), p + ".times");
            const Value& values = r.Array(r.Need(t, "values", p), p + ".values");
            if (times.Empty()) r.Fail(p + ".times", "a track needs at least one key");
            // Counted before the reserve calls, so a clip over the limit is refused before memory
            // is set aside for these keys.
            countKeys(times.Size(), p + ".times");
            const size_t stride = static_cast<size_t>(track.stride());
            if (values.Size() != times.Size() * stride)
                r.Fail(p + ".values", "needs " + std::to_string(stride) + " numbers a key (" +
                                          std::to_string(times.Size() * stride) + "), has " +
                                          std::to_string(values.Size()));
            track.times.reserve(times.Size());
            for (rapidjson::SizeType k = 0; k < times.Size(); ++k) {
                const std::string tp = JsonPathIndex(p + ".times", k);
                float tk = r.Number(times[k], tp);
                if (tk < 0) r.Fail(tp, "times must not be negative");
                // Compares the times after conversion to float. Two times that differ in the JSON,
                // such as 1 and 1.00000001, become equal and are refused.
                if (!track.times.empty() && tk <= track.times.back()) r.Fail(tp, "times must increase");
                track.times.push_back(tk);
            }
            track.values.reserve(values.Size());
            for (rapidjson::SizeType k = 0; k < values.Size(); ++k)
                track.values.push_back(r.Number(values[k], JsonPathIndex(p + ".values", k)));
            // A file with two tracks for one target is an error, whereas AddTrack would replace
            // the first without notice.
            for (const TransformTrack& other : clip->tracks_)
                if (other.path == track.path && other.property == track.property)
                    r.Fail(p, "a second " + prop + " track for \"" + track.path + "\"");
            // The checks above already cover counts, times and finite values, so what can still
            // turn up here is a zero-length rotation, hence the path to the values.
            if (std::string problem = TrackProblem(track); !problem.empty()) r.Fail(p + ".values", problem);
            // Added directly and not through AddTrack, which would also stretch the clip's length.
            clip->tracks_.push_back(std::move(track));
        }
    }

    if (const Value* curves = r.Find(doc, "curves")) {
        r.Array(*curves, "$.curves");
        if (curves->Size() > kMaxTracks)
            r.Fail("$.curves", "more than " + std::to_string(kMaxTracks) + " curves");
        for (rapidjson::SizeType i = 0; i < curves->Size(); ++i) {
            const std::string p = JsonPathIndex("$.curves", i);
            const Value& c = (*curves)[i];
            if (!c.IsObject()) r.Fail(p, "expected a curve binding object");
            r.Members(c, {"path", "component", "property", "curve"}, p);
            FloatCurveBinding b;
            b.path = r.String(r.Need(c, "path", p), p + ".path");
            r.Path(b.path, p + ".path");
            b.component = r.String(r.Need(c, "component", p), p + ".component");
            b.property = r.String(r.Need(c, "property", p), p + ".property");
            // Also fills b.target, so playback need not compare property names.
            if (!CurveTargetOf(b.component, b.property, b.target))
                r.Fail(p + ".property",
                       "cannot animate " + b.component + "." + b.property +
                           " (Transform localPosition, localScale or localEulerAngles .x/.y/.z)");
            const Value& curve = r.Need(c, "curve", p);
            // Counts the keys before the curve is read. A curve without a key array goes uncounted
            // to ReadCurveJson.
            if (curve.IsObject())
                if (const Value* keys = r.Find(curve, "keys"); keys && keys->IsArray())
                    countKeys(keys->Size(), p + ".curve.keys");
            b.curve = ReadCurveJson(curve, source, p + ".curve");
            for (const FloatCurveBinding& other : clip->curves_)
                if (other.path == b.path && other.component == b.component && other.property == b.property)
                    r.Fail(p,
                           "a second curve for " + b.component + "." + b.property + " of \"" + b.path + "\"");
            clip->curves_.push_back(std::move(b));
        }
    }

    if (const Value* events = r.Find(doc, "events")) {
        r.Array(*events, "$.events");
        if (events->Size() > kMaxTracks)
            r.Fail("$.events", "more than " + std::to_string(kMaxTracks) + " events");
        for (rapidjson::SizeType i = 0; i < events->Size(); ++i) {
            const std::string p = JsonPathIndex("$.events", i);
            const Value& e = (*events)[i];
            if (!e.IsObject()) r.Fail(p, "expected an event object");
            r.Members(e, {"time", "function", "string", "float", "int"}, p);
            AnimationEvent ev;
            ev.time = r.Number(r.Need(e, "time", p), p + ".time");
            // Both ends are allowed: in a 2-second clip an event at exactly 2 is accepted and one
            // at 2.1 is not.
            if (ev.time < 0 || ev.time > length)
                r.Fail(p + ".time", "event time outside the clip (0 to length)");
            ev.functionName = r.String(r.Need(e, "function", p), p + ".function");
            if (ev.functionName.empty()) r.Fail(p + ".function", "an event needs a function name");
            if (const Value* s = r.Find(e, "string")) ev.stringParameter = r.String(*s, p + ".string");
            if (const Value* f = r.Find(e, "float")) ev.floatParameter = r.Number(*f, p + ".float");
            if (const Value* n = r.Find(e, "int")) {
                // IsInt refuses numbers written with a fraction, such as 1.0, as well as those
                // beyond 32 bits, such as 2147483648.
                if (!n->IsInt()) r.Fail(p + ".int", "expected a 32-bit integer");
                ev.intParameter = n->GetInt();
            }
            // AddEvent sorts by time, so the file may list events in any order; its order counts
            // only for equal times.
            clip->AddEvent(std::move(ev));
        }
    }
    // The length given in the file stands even when the keys disagree: with keys up to 3 and a
    // length of 2, the clip lasts 2 seconds.
    clip->length = length;
    return clip;
}

void AnimationClip::RegisterDecoder() {
    AssetDecoders::Register(AssetKind::AnimationClip, [](const AssetPayload& p) -> std::shared_ptr<Object> {
        // The view refers to the payload's bytes without copying them, so it is valid only during
        // this call.
        auto clip = Decode(std::string_view(reinterpret_cast<const char*>(p.bytes.data()), p.bytes.size()),
                           p.Source());
        // Animation names its states after their clips, so an unnamed clip takes the asset's short
        // name to be found by.
        if (clip->name().empty()) clip->SetName(p.shortName);
        return clip;
    });
}

}  // namespace kestrel
