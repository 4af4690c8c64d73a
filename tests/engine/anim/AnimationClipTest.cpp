/*
 * Checks how animation clips are decoded from JSON, sampled and loaded from asset bundles. One
 * valid document serves both the decoding test and the bundle test, while sampling is tested on
 * tracks built by hand. Refusals are checked by the JSON path carried in AssetError, so a clip
 * that fails for a different reason than the intended one fails the test. The bundle test shows
 * the same error ending up in the log, with a null asset returned instead of an exception.
 */
#include "engine/anim/AnimationClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/AnimComponents.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetError.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

// Deliberately untidy but valid: the rotation has length 2, the events are out of time order, and
// the curve's last key at 1 lies past the 0.8 s length. Keep these quirks, since the decoding test
// relies on the first two.
const char* kRun = R"({
  "format": 1, "name": "Run", "length": 0.8, "frameRate": 30, "wrapMode": "loop",
  "tracks": [
    {"path": "Armature/Hips", "property": "position", "interpolation": "linear",
     "times": [0, 0.4, 0.8], "values": [0,1,0, 0,1.1,0, 0,1,0]},
    {"path": "Armature/Hips", "property": "rotation", "times": [0], "values": [0,0,0,2]}
  ],
  "curves": [
    {"path": "", "component": "Transform", "property": "localScale.y", "curve": {"keys": [[0,1,0,0],[1,2,0,0]]}}
  ],
  "events": [ {"time": 0.5, "function": "OnHit", "string": "left", "float": 0.25, "int": 3},
              {"time": 0.1, "function": "OnStep"} ]
})";

// Compares all four components, so three-component properties must come back with w equal to 0.
void ExpectVec(Vector4 got, Vector4 want, float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], eps) << "component " << i;
}

}  // namespace

TEST(AnimationClip, DecodesTracksCurvesAndEvents) {
    auto clip = AnimationClip::Decode(kRun, "run.anim");
    EXPECT_EQ(clip->name(), "Run");
    EXPECT_FLOAT_EQ(clip->length, 0.8f);
    EXPECT_EQ(clip->wrapMode, WrapMode::Loop);
    ASSERT_EQ(clip->tracks().size(), 2u);
    EXPECT_EQ(clip->tracks()[0].path, "Armature/Hips");
    // 0.2 is halfway between the keys at 0 and 0.4, so y is halfway from 1 to 1.1.
    ExpectVec(clip->tracks()[0].Sample(0.2f), {0, 1.05f, 0, 0});
    // Time 5 is far past the only key, whose value is simply held.
    ExpectVec(clip->tracks()[1].Sample(5.0f), {0, 0, 0, 1});  // stored unnormalised, played normalised
    ASSERT_EQ(clip->curves().size(), 1u);
    // Component and property names are resolved to an enum value while decoding, so an unsupported
    // pair is refused there and not during playback.
    EXPECT_EQ(clip->curves()[0].target, CurveTarget::LocalScaleY);
    ASSERT_EQ(clip->events().size(), 2u);
    // The document lists OnHit at 0.5 before OnStep at 0.1.
    EXPECT_EQ(clip->events()[0].functionName, "OnStep");  // sorted by time
    const AnimationEvent& hit = clip->events()[1];
    EXPECT_EQ(hit.stringParameter, "left");
    EXPECT_FLOAT_EQ(hit.floatParameter, 0.25f);
    EXPECT_EQ(hit.intParameter, 3);
}

TEST(AnimationClip, TrackSamplingTable) {
    // Fills the track directly, without going through Decode and its checks, so the arrays must
    // already be consistent: three values per key, four for rotation, and three times as many for
    // a cubic spline.
    auto track = [](TrackProperty p, TrackInterpolation in, std::vector<float> times,
                    std::vector<float> values) {
        TransformTrack t;
        t.property = p;
        t.interpolation = in;
        t.times = std::move(times);
        t.values = std::move(values);
        return t;
    };
    // Sine and cosine of 45°, the y and w parts of a 90° turn about y.
    const float h = std::sqrt(0.5f);
    // Cubic spline keys (in-tangent, value, out-tangent): value 0 → 1 over 2 s with out-slope 1 at
    // the first key and in-slope 0 at the second. At s = 0.5: 0.5 * 1 + 0.125 * 2 * 1 = 0.75.
    TransformTrack cubic = track(TrackProperty::Position, TrackInterpolation::CubicSpline, {0, 2},
                                 {0, 0, 0, 0, 0, 0, 1, 0, 0,  //
                                  0, 0, 0, 1, 0, 0, 0, 0, 0});
    // A step track keeps the earlier key right up to the next one and switches exactly on it:
    // still 1 at 0.99, already 3 at 1.0.
    TransformTrack step = track(TrackProperty::Scale, TrackInterpolation::Step, {0, 1}, {1, 1, 1, 3, 3, 3});
    // Starts at 1 rather than 0 so that time 0 falls before the first key and 9 after the last;
    // both return the nearest key's value. Time 2 is the midpoint, giving {2, -1, 4}.
    TransformTrack linear =
        track(TrackProperty::Position, TrackInterpolation::Linear, {1, 3}, {0, 0, 0, 4, -2, 8});
    // The quarter point separates true spherical interpolation from a normalised blend. A 45° turn
    // has y = sin 22.5° = 0.3827, while blending the components and normalising would give about
    // 0.316. At the midpoint both methods agree.
    TransformTrack rot = track(TrackProperty::Rotation, TrackInterpolation::Linear, {0, 1},
                               {0, 0, 0, 1, 0, 1, 0, 0});  // identity to 180° about y
    struct Case {
        const TransformTrack* t;
        float time;
        Vector4 want;
    } cases[] = {
        {&cubic, 1.0f, {0.75f, 0, 0, 0}},
        {&cubic, 2.0f, {1, 0, 0, 0}},
        {&step, 0.99f, {1, 1, 1, 0}},
        {&step, 1.0f, {3, 3, 3, 0}},
        {&linear, 0.0f, {0, 0, 0, 0}},
        {&linear, 2.0f, {2, -1, 4, 0}},
        {&linear, 9.0f, {4, -2, 8, 0}},
        {&rot, 0.5f, {0, h, 0, h}},
        {&rot, 0.25f, {0, 0.3826834f, 0, 0.9238795f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ExpectVec(c.t->Sample(c.time), c.want);
    }
}

TEST(AnimationClip, DamagedPayloadsAreRefusedWithTheirPath) {
    // Each case replaces the whole document; `{T}` stands for a valid track to vary from.
    const std::string track =
        R"({"path": "A", "property": "position", "times": [0, 1], "values": [0,0,0, 1,1,1]})";
    // Splices extra members into an otherwise valid document, so body has to begin with a comma.
    auto doc = [](const std::string& body) { return R"({"format": 1, "length": 1)" + body + "}"; };
    // Each case should break one rule only, otherwise the reported path depends on which check
    // runs first. Less obvious rules among them: unknown members are refused, key times must
    // strictly increase within a track, a cubicspline position key needs nine numbers, an all-zero
    // quaternion cannot be normalised, two tracks may not share path and property, and an event
    // may not lie beyond the clip's length.
    struct Case {
        std::string json;
        const char* path;
    } cases[] = {
        {"not json", ""},
        {"[1]", "$"},
        {R"({"format": 2, "length": 1})", "$.format"},
        {R"({"format": 1})", "$.length"},
        {R"({"format": 1, "length": 3601})", "$.length"},
        {R"({"format": 1, "length": -1})", "$.length"},
        {doc(R"(, "speed": 2)"), "$.speed"},
        {doc(R"(, "frameRate": 0)"), "$.frameRate"},
        {doc(R"(, "wrapMode": "bounce")"), "$.wrapMode"},
        {doc(R"(, "tracks": {})"), "$.tracks"},
        {doc(R"(, "tracks": [{"path": "A", "property": "color", "times": [0], "values": [0,0,0]}])"),
         "$.tracks[0].property"},
        {doc(R"(, "tracks": [{"path": "A", "property": "scale", "interpolation": "cubic", "times": [0], "values": [0,0,0]}])"),
         "$.tracks[0].interpolation"},
        {doc(R"(, "tracks": [{"path": "A", "property": "position", "times": [0, 1], "values": [0,0,0, 1,1]}])"),
         "$.tracks[0].values"},
        {doc(R"(, "tracks": [{"path": "A", "property": "position", "interpolation": "cubicspline", "times": [0], "values": [0,0,0]}])"),
         "$.tracks[0].values"},
        {doc(R"(, "tracks": [{"path": "A", "property": "position", "times": [0.5, 0.5], "values": [0,0,0, 1,1,1]}])"),
         "$.tracks[0].times[1]"},
        {doc(R"(, "tracks": [{"path": "A", "property": "position", "times": [-0.5], "values": [0,0,0]}])"),
         "$.tracks[0].times[0]"},
        {doc(R"(, "tracks": [{"path": "A", "property": "position", "times": [], "values": []}])"),
         "$.tracks[0].times"},
        {doc(R"(, "tracks": [{"path": "A", "property": "rotation", "times": [0], "values": [0,0,0,0]}])"),
         "$.tracks[0].values"},
        {doc(R"(, "tracks": [{"path": "A", "property": "position", "times": [0], "values": [0,"x",0]}])"),
         "$.tracks[0].values[1]"},
        {doc(R"(, "tracks": [{"path": "/A", "property": "position", "times": [0], "values": [0,0,0]}])"),
         "$.tracks[0].path"},
        {doc(R"(, "tracks": [{"property": "position", "times": [0], "values": [0,0,0]}])"),
         "$.tracks[0].path"},
        {doc(", \"tracks\": [" + track + ", " + track + "]"), "$.tracks[1]"},
        {doc(R"(, "curves": [{"path": "", "component": "Light", "property": "intensity", "curve": {"keys": []}}])"),
         "$.curves[0].property"},
        {doc(R"(, "curves": [{"path": "", "component": "Transform", "property": "localScale.w", "curve": {"keys": []}}])"),
         "$.curves[0].property"},
        {doc(R"(, "curves": [{"path": "", "component": "Transform", "property": "localScale.x", "curve": {"keys": [[1,0,0,0],[0,0,0,0]]}}])"),
         "$.curves[0].curve.keys[1][0]"},
        {doc(R"(, "events": [{"time": 2, "function": "F"}])"), "$.events[0].time"},
        {doc(R"(, "events": [{"time": 0}])"), "$.events[0].function"},
        {doc(R"(, "events": [{"time": 0, "function": ""}])"), "$.events[0].function"},
        {doc(R"(, "events": [{"time": 0, "function": "F", "int": 1.5}])"), "$.events[0].int"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            AnimationClip::Decode(c.json, "bad.anim");
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            // The match is exact, so an error reported on the parent element or on a neighbouring
            // index does not pass.
            EXPECT_EQ(e.jsonPath(), c.path) << e.what();
            // The source is the name handed to Decode, which lets a message identify the clip as
            // well as the position inside it.
            EXPECT_EQ(e.source(), "bad.anim");
        }
    }
}

TEST(AnimationClip, CountLimitsAreRefused) {
    std::string tracks;
    // Every track gets its own path, A0 to A4096, and is valid by itself. Repeated paths would be
    // refused as duplicates and the count limit would never be tested.
    for (int i = 0; i < 4097; ++i)
        tracks += std::string(i ? "," : "") + R"({"path": "A)" + std::to_string(i) +
                  R"(", "property": "scale", "times": [0], "values": [1,1,1]})";
    try {
        AnimationClip::Decode(R"({"format": 1, "length": 1, "tracks": [)" + tracks + "]}", "many.anim");
        ADD_FAILURE() << "accepted 4097 tracks";
    } catch (const AssetError& e) {
        // The error points at the whole array, not at the first track over the limit.
        EXPECT_EQ(e.jsonPath(), "$.tracks");
    }
    // 1 000 001 keys.
    std::string times;
    // The text comes to about 6.9 million characters, so this reservation avoids regrowing the
    // string in the loop.
    times.reserve(8'000'000);
    // The inclusive bound gives one key more than a million. The times rise steadily, so the
    // ordering rule cannot be what refuses them.
    for (int i = 0; i <= 1'000'000; ++i)
        times += (i ? "," : "") + std::to_string(i);
    std::string json = R"({"format": 1, "length": 1, "tracks": [)"
                       R"({"path": "A", "property": "position", "times": [)" +
                       times + R"(], "values": []}]})";
    try {
        AnimationClip::Decode(json, "keys.anim");
        ADD_FAILURE() << "accepted 1 000 001 keys";
    } catch (const AssetError& e) {
        // The values array is left empty, which would also be an error; getting the times path
        // shows that the key count is checked before the values are matched against it.
        EXPECT_EQ(e.jsonPath(), "$.tracks[0].times");
    }
}

// Uses the engine fixture because the test reads the error log, which the plain decoding tests
// above do not need.
class AnimationClipBundleTest : public testing_support::EngineTest {};

TEST_F(AnimationClipBundleTest, LoadsFromABundleAsKindNine) {
    RegisterAnimComponents();
    AssetBundleBuilder b("clips");
    b.Add(AssetKind::AnimationClip, "anims/hero/Run.anim", std::string_view(kRun));
    // Well-formed JSON that lacks a length. Building and opening the bundle still succeed, because
    // the damage is only noticed when this clip is requested.
    b.Add(AssetKind::AnimationClip, "anims/hero/Broken.anim", std::string_view(R"({"format": 1})"));
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_NE(bundle, nullptr);
    // The short name is enough: "Run" finds anims/hero/Run.anim without its folder or extension.
    auto clip = bundle->LoadAsset<AnimationClip>("Run");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->tracks().size(), 2u);
    EXPECT_EQ(AssetKindName(AssetKind::AnimationClip), std::string("animation clip"));
    // A damaged clip does not load, and the log says where it is broken.
    EXPECT_EQ(bundle->LoadAsset("Broken"), nullptr);
    auto errors = Logged(LogType::Error);
    ASSERT_FALSE(errors.empty());
    // Looks at the latest error, the one left by the failed load, and expects the same JSON path
    // that Decode reports for a missing length.
    EXPECT_NE(errors.back().find("$.length"), std::string::npos) << errors.back();
    bundle->Unload(true);
}
