// The effect components in templates: their fields read, written and copied.

#include <gtest/gtest.h>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/particles/LineRenderer.h"
#include "engine/particles/ParticleComponents.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/particles/TrailRenderer.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

class EffectTemplateTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterParticleComponents();
    }
};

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
    auto line = root.transform()->Find("Beam")->gameObject()->GetComponent<LineRenderer>();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->useWorldSpace);
    EXPECT_TRUE(line->loop);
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
    ExpectSpark(*Instantiate(made));
    // playOnAwake off: a template's system waits for Play.
    Frames(2);
    EXPECT_TRUE(made->GetComponent<ParticleSystem>()->isStopped());
}

TEST_F(EffectTemplateTest, AMisspeltMistypedOrOutOfRangeFieldIsRefused) {
    struct Case {
        const char* type;
        const char* fields;
    };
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
        {"LineRenderer", R"({"widthMultiplier": "Infinity"})"},
        {"TrailRenderer", R"({"time": "NaN"})"},
    };
    for (const Case& c : cases) {
        std::string json = std::string(R"({"format": 1, "root": {"name": "X", "components": [{"type": ")") +
                           c.type + R"(", "fields": )" + c.fields + "}]}}";
        EXPECT_THROW(ObjectTemplate::Parse(json, "bad"), AssetError) << c.type << " " << c.fields;
    }
}
