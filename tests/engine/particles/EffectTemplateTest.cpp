// The effect components in templates: their fields read, written and copied.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/particles/LineRenderer.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/particles/TrailRenderer.h"
#include "support/EngineFixture.h"
#include "support/TemplateCases.h"

using namespace kestrel;

namespace {

// Registers the particle components after the base set-up and before the test body, so that
// templates can name them by type.
class EffectTemplateTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterParticleComponents();
    }
};

// Enums are written as numbers: simulationSpace 1 is World, shapeType 5 is Box, renderMode 3 is
// VerticalBillboard and sortMode 1 is Distance. A pair such as startLifetime holds the minimum and
// the maximum. The seed 4000000000 is above the signed 32-bit limit of 2147483647, so it survives
// only if it is handled as unsigned.
const char* kSpark = R"({
  "format": 1,
  "root": {
    "name": "Spark",
    "components": [
      {"type": "ParticleSystem", "fields": {
        "duration": 2, "looping": false, "startLifetime": [0.5, 1.5], "startSize": [0.25, 0.25],
        "startColor": [1, 0.5, 0, 1], "simulationSpace": 1, "maxParticles": 50, "playOnAwake": false,
        "randomSeed": 4000000000, "useAutoRandomSeed": false, "emission.rateOverTime": 0,
        "shape.shapeType": 5, "shape.scale": [1, 2, 3], "textureSheetAnimation.numTilesX": 4}},
      {"type": "ParticleSystemRenderer", "fields": {"renderMode": 3, "sortMode": 1}}
    ],
    "children": [
      {"name": "Beam", "components": [
        {"type": "LineRenderer", "fields": {"useWorldSpace": false, "loop": true, "widthMultiplier": 0.2}}]},
      {"name": "Tail", "components": [
        {"type": "TrailRenderer", "fields": {"time": 0.75, "minVertexDistance": 0.5, "emitting": false}}]}
    ]
  }
})";

// Shared by the parsed, the rewritten and the copied object, so all three must meet the same
// values. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSpark(const GameObject& root) {
    auto ps = root.GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->main.duration, 2);
    EXPECT_FALSE(ps->main.loop);
    EXPECT_EQ(ps->main.startLifetime.constantMin, 0.5f);
    EXPECT_EQ(ps->main.startLifetime.constantMax, 1.5f);
    EXPECT_EQ(ps->main.startColor, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(ps->main.simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_EQ(ps->main.maxParticles, 50);
    EXPECT_EQ(ps->randomSeed, 4000000000u);
    EXPECT_EQ(ps->shape.shapeType, ParticleSystemShapeType::Box);
    EXPECT_EQ(ps->shape.scale, Vector3(1, 2, 3));
    EXPECT_EQ(ps->textureSheetAnimation.numTilesX, 4);
    auto r = root.GetComponent<ParticleSystemRenderer>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->renderMode, ParticleSystemRenderMode::VerticalBillboard);
    EXPECT_EQ(r->sortMode, ParticleSystemSortMode::Distance);
    // The children are looked up by name, so the names in the template are part of what has to
    // survive writing and copying.
    auto line = root.transform()->Find("Beam")->gameObject()->GetComponent<LineRenderer>();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->useWorldSpace);
    EXPECT_TRUE(line->loop);
    // An exact comparison: 0.2 has no exact binary form, so the text must round to the very float
    // that 0.2f is.
    EXPECT_EQ(line->widthMultiplier, 0.2f);
    auto trail = root.transform()->Find("Tail")->gameObject()->GetComponent<TrailRenderer>();
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->time, 0.75f);
    EXPECT_EQ(trail->minVertexDistance, 0.5f);
    EXPECT_FALSE(trail->emitting);
}

}  // namespace

TEST_F(EffectTemplateTest, FieldsReadWriteAndCopy) {
    auto made = Instantiate(ObjectTemplate::Parse(kSpark, "spark"));
    ExpectSpark(*made);
    // Written out and read back, and copied live, the fields stay.
    auto again = Instantiate(ObjectTemplate::Parse(ObjectTemplate::FromObject(*made)->ToJson(), "written"));
    ExpectSpark(*again);
    // This overload takes the live object instead of a template, so a field that copying loses
    // fails here even when the path through JSON keeps it.
    ExpectSpark(*Instantiate(made));
    // playOnAwake off: a template's system waits for Play.
    Frames(2);
    EXPECT_TRUE(made->GetComponent<ParticleSystem>()->isStopped());
}

// Curves, gradients, bursts and positions: the fields that are not plain numbers.
const char* kFlare = R"({"format": 1, "root": {"name": "Flare", "components": [
  {"type": "ParticleSystem", "fields": {
    "startLifetime": [2, 2], "startColor": [1, 1, 1, 0.5], "playOnAwake": false,
    "emission.rateOverTime": 0,
    "startSize.mode": 1, "startSize.curveMultiplier": 2,
    "startSize.curveMax": {"keys": [[0, 0.5, 1, 1], [1, 1.5, 1, 1]]},
    "startSpeed": [1, 3], "startSpeed.mode": 2,
    "startSpeed.curveMin": {"keys": [[0, 1, 0, 0]]}, "startSpeed.curveMax": {"keys": [[0, 4, 0, 0]]},
    "emission.bursts": [{"time": 0.5, "count": 3, "cycleCount": 2, "repeatInterval": 0.25}, {"count": 1}],
    "colorOverLifetime.enabled": true,
    "colorOverLifetime.color": {"colorKeys": [[1, 0, 0, 0], [0, 0, 1, 1]], "alphaKeys": [[1, 0], [0, 1]]},
    "sizeOverLifetime.enabled": true, "sizeOverLifetime.size": {"keys": [[0, 1, 0, 0], [1, 0, 0, 0]]},
    "textureSheetAnimation.numTilesX": 4,
    "textureSheetAnimation.frameOverTime": {"keys": [[0, 0, 0, 0], [1, 0.5, 0, 0]], "postWrapMode": "loop"}}},
  {"type": "ParticleSystemRenderer"}],
  "children": [
    {"name": "Beam", "components": [{"type": "LineRenderer", "fields": {
      "positions": [[0, 0, 0], [1, 0, 0], [2, 0, 0]], "widthCurve": {"keys": [[0, 1, 0, 0], [1, 3, 0, 0]]},
      "colorGradient": {"colorKeys": [[0, 1, 0, 0], [0, 1, 0, 1]], "alphaKeys": [[1, 0], [0.25, 1]]}}}]},
    {"name": "Tail", "components": [{"type": "TrailRenderer", "fields": {
      "widthCurve": {"keys": [[0, 2, 0, 0]]}, "colorGradient": {"mode": "fixed", "colorKeys": [[1, 1, 0, 0]]}}}]}]}})";

// Checks kFlare by evaluating it, not only by reading fields back. A curve key begins with its
// time and value; a colour key is red, green, blue and time, and an alpha key is alpha and time.
// The checks go from the parsed values to one particle placed by hand, then to emitted bursts, the
// line and the trail, and end with a round trip through text.
TEST_F(EffectTemplateTest, CurvesGradientsBurstsAndPositionsComeFromTheTemplate) {
    auto flare = Instantiate(ObjectTemplate::Parse(kFlare, "flare"));
    auto ps = flare->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    ASSERT_EQ(ps->emission.bursts.size(), 2u);
    EXPECT_EQ(ps->emission.bursts[0].time, 0.5f);
    EXPECT_EQ(ps->emission.bursts[0].count, 3);
    EXPECT_EQ(ps->emission.bursts[0].cycleCount, 2);
    EXPECT_EQ(ps->emission.bursts[0].repeatInterval, 0.25f);
    EXPECT_EQ(ps->emission.bursts[1].cycleCount, 1) << "a field left out keeps the burst's default";
    EXPECT_EQ(ps->main.startSize.mode, ParticleSystemCurveMode::Curve);
    EXPECT_FLOAT_EQ(ps->main.startSize.Evaluate(0.5f), 2.0f);  // 2 x curve(0.5) = 2 x 1
    EXPECT_EQ(ps->main.startSpeed.mode, ParticleSystemCurveMode::TwoCurves);
    // The two curves are constant at 1 and 4, and 0.5 picks the middle: 1 + 0.5 x 3 = 2.5. The
    // constants [1, 3] in the same template would give 2, so this also shows that the mode selects
    // the curves.
    EXPECT_FLOAT_EQ(ps->main.startSpeed.Evaluate(0, 0.5f), 2.5f);
    EXPECT_EQ(ps->textureSheetAnimation.FrameAt(0.5f), 1) << "frame 0.25 of 4 frames";

    // A particle halfway through its life shows the lifetime gradient and size curve.
    Particle p;
    p.startLifetime = 2;
    // The age is (2 - 1) / 2 = 0.5, the point at which the over-lifetime gradient and curve are
    // read.
    p.remainingLifetime = 1;
    p.startSize = 4;
    p.startColor = Color(1, 1, 1, 0.5f);
    // playOnAwake is off, so no burst has gone out yet and this particle is the only one to be
    // read back and drawn.
    ps->SetParticles({p});
    std::vector<Particle> live;
    ASSERT_EQ(ps->GetParticles(live), 1);
    Color c = ps->CurrentColor(live[0]);
    // Halfway between red at 0 and blue at 1 lies (0.5, 0, 0.5). The gradient's alpha there is 0.5
    // and multiplies the start alpha of 0.5, giving 0.25.
    EXPECT_NEAR(c.r, 0.5f, 1e-5f);
    EXPECT_NEAR(c.g, 0, 1e-5f);
    EXPECT_NEAR(c.b, 0.5f, 1e-5f);
    EXPECT_NEAR(c.a, 0.25f, 1e-5f);
    // The start size of 4 times the lifetime curve, which falls from 1 to 0 and is 0.5 at the
    // middle.
    EXPECT_NEAR(ps->CurrentSize(live[0]), 2, 1e-5f);
    // The drawn quad carries them: four corners in that colour, a square of side 2.
    auto mesh = flare->GetComponent<ParticleSystemRenderer>()->drawnMesh();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->colors().size(), 4u);
    for (const Color& corner : mesh->colors()) {
        EXPECT_NEAR(corner.r, 0.5f, 1e-2f);
        EXPECT_NEAR(corner.b, 0.5f, 1e-2f);
        EXPECT_NEAR(corner.a, 0.25f, 1e-2f);
    }
    // The largest distance between two corners is the diagonal, whatever the order of the vertices
    // or the way the quad faces. For side 2 it is about 2.828.
    float diagonal = 0;
    for (const Vector3& a : mesh->vertices())
        for (const Vector3& b : mesh->vertices())
            diagonal = std::max(diagonal, Vector3::Distance(a, b));
    EXPECT_NEAR(diagonal, 2 * std::sqrt(2.0f), 1e-4f);
    // Each burst emits its count at its time, sized by the start curve at that point of the 5 s
    // cycle: 2 x curve(0) = 1 for the burst at 0, 2 x curve(0.1) = 1.2 for the one at 0.5 s.
    ps->Simulate(0.6f);
    // One particle from the burst at 0 and three from the burst at 0.5 s. That burst's second
    // cycle is due at 0.5 + 0.25 = 0.75 s, after the simulated 0.6 s, and a lifetime of 2 s keeps
    // the emitted ones alive. The particle set by hand above must no longer be there, or the count
    // would be 5.
    ASSERT_EQ(ps->GetParticles(live), 4);
    int small = 0, large = 0;
    for (const Particle& q : live) {
        // Each comparison adds 0 or 1. The tolerance is far below the 0.2 between the two sizes,
        // so no particle can count as both.
        small += std::fabs(q.startSize - 1.0f) < 1e-4f;
        large += std::fabs(q.startSize - 1.2f) < 1e-4f;
    }
    EXPECT_EQ(small, 1);
    EXPECT_EQ(large, 3);

    auto line = flare->transform()->Find("Beam")->gameObject()->GetComponent<LineRenderer>();
    ASSERT_EQ(line->positionCount(), 3);
    auto points = line->StripPoints();
    ASSERT_EQ(points.size(), 3u);
    // The points are evenly spaced, so the middle one sits at 0.5 of the line, where the width
    // curve from 1 to 3 gives 2.
    EXPECT_FLOAT_EQ(points[1].width, 2);
    EXPECT_FLOAT_EQ(points[2].width, 3);
    // Both colour keys are green, and the alpha runs from 1 at the start to 0.25 at the end, which
    // is this last point.
    EXPECT_EQ(points[2].color, Color(0, 1, 0, 0.25f));
    auto trail = flare->transform()->Find("Tail")->gameObject()->GetComponent<TrailRenderer>();
    // A curve with a single key has that key's value everywhere, so any time gives 2.
    EXPECT_FLOAT_EQ(trail->widthCurve.Evaluate(0.7f), 2);
    EXPECT_EQ(trail->colorGradient.mode, GradientMode::Fixed);
    // The template gives this gradient no alpha keys, and the colour is then expected to be fully
    // opaque.
    EXPECT_EQ(trail->colorGradient.Evaluate(0.5f), Color(1, 1, 0, 1));

    // Written, read and written again: the same text.
    flare->SetName("Flare");
    // Both objects are given the same name before writing, because the name is part of the text
    // and must not be what makes the two differ.
    const std::string text = ObjectTemplate::FromObject(*flare)->ToJson(false);
    auto again = Instantiate(ObjectTemplate::Parse(text, "written"));
    again->SetName("Flare");
    // Comparing whole texts also covers written fields that have no check of their own above.
    EXPECT_EQ(ObjectTemplate::FromObject(*again)->ToJson(false), text);
}

TEST_F(EffectTemplateTest, BadBurstsCurvesAndPositionsNameTheirPlace) {
    struct Case {
        const char* type;
        const char* fields;
        const char* where;
    };
    // Places are spelled in two ways: a key that contains a dot is quoted in brackets, as in
    // ["emission.bursts"][0].count, or the field is named plainly, as in emission.bursts[1].count.
    // Indexes start at 0, so the first case blames the second burst. Curve keys must be in time
    // order, which is why keys[1][0], the time 0 after a time 1, is the place named, and an alpha
    // key at time 2 lies outside a gradient's range of 0 to 1.
    const Case cases[] = {
        {"ParticleSystem", R"({"emission.bursts": [{"time": 0}, {"count": -1}]})",
         "emission.bursts[1].count"},
        {"ParticleSystem", R"({"emission.bursts": [{"time": -1}]})", "emission.bursts[0].time"},
        {"ParticleSystem", R"({"emission.bursts": [{"tme": 1}]})", R"(["emission.bursts"][0].tme)"},
        {"ParticleSystem", R"({"emission.bursts": [{"count": 1.5}]})", R"(["emission.bursts"][0].count)"},
        {"ParticleSystem", R"({"emission.bursts": {"count": 1}})", R"(["emission.bursts"])"},
        {"ParticleSystem", R"({"startSize.mode": 4})", "startSize.mode 4"},
        {"ParticleSystem", R"({"sizeOverLifetime.size": {"keys": [[1, 0, 0, 0], [0, 1, 0, 0]]}})",
         R"(["sizeOverLifetime.size"].keys[1][0])"},
        {"ParticleSystem", R"({"colorOverLifetime.color": {"alphaKeys": [[1, 2]]}})",
         R"(["colorOverLifetime.color"].alphaKeys[0][1])"},
        {"LineRenderer", R"({"positions": [[0, 0, 0], [1, 0]]})", ".positions[1]"},
        {"LineRenderer", R"({"positions": [[0, 0, "NaN"]]})", "positions[0] must be finite"},
        {"TrailRenderer", R"({"widthCurve": [1, 2]})", ".widthCurve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        testing_support::ExpectFieldsRefused(c.type, c.fields, c.where);
    }
}

TEST_F(EffectTemplateTest, AMisspeltMistypedOrOutOfRangeFieldIsRefused) {
    struct Case {
        const char* type;
        const char* fields;
    };
    // Each entry breaks one rule. A single number is no range for startLifetime, "loop" is not the
    // key since the template calls it "looping", and 4294967296 is one more than an unsigned
    // 32-bit seed can hold. Enum values are checked against the accepted ones and not just an
    // upper limit: shapeType 3 and renderMode 1 are refused although 5 and 3 are accepted in
    // kSpark. The strings "NaN" and "Infinity" are refused for numeric fields.
    const Case cases[] = {
        {"ParticleSystem", R"({"startLifetime": 1})"},
        {"ParticleSystem", R"({"looping": 1})"},
        {"ParticleSystem", R"({"loop": true})"},
        {"ParticleSystem", R"({"duration": "NaN"})"},
        {"ParticleSystem", R"({"startSpeed": [0, "Infinity"]})"},
        {"ParticleSystem", R"({"randomSeed": -1})"},
        {"ParticleSystem", R"({"randomSeed": 4294967296})"},
        {"ParticleSystem", R"({"simulationSpace": 2})"},
        {"ParticleSystem", R"({"shape.shapeType": 3})"},
        {"ParticleSystem", R"({"maxParticles": -5})"},
        {"ParticleSystem", R"({"textureSheetAnimation.numTilesY": 0})"},
        {"ParticleSystemRenderer", R"({"renderMode": 1})"},
        {"ParticleSystemRenderer", R"({"sortMode": 4})"},
        {"ParticleSystemRenderer", R"({"maskInteraction": 3})"},
        {"LineRenderer", R"({"widthMultiplier": "Infinity"})"},
        {"TrailRenderer", R"({"time": "NaN"})"},
    };
    for (const Case& c : cases) {
        // The exception must come from Parse itself, so a bad template is stopped before there is
        // anything to instantiate.
        EXPECT_THROW(ObjectTemplate::Parse(testing_support::OneComponentTemplate(c.type, c.fields), "bad"),
                     AssetError)
            << c.type << " " << c.fields;
    }
}
