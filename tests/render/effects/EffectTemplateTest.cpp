// The effect components' fields in templates: a character with a two-point trail and its
// controller read whole, and values out of range refused with their names.

#include <gtest/gtest.h>

#include "engine/anim/AnimComponents.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "render/effects/EffectDelay.h"
#include "render/effects/ProceduralSimpleNew.h"
#include "render/effects/RenderEffectsComponents.h"
#include "render/effects/WeaponTrailController.h"
#include "support/EngineFixture.h"
#include "support/TemplateCases.h"

using namespace kestrel;
using ardenvale::ProceduralSimpleNew;
using ardenvale::WeaponTrailController;

// Reads effect components out of JSON object templates, once with good values and once with bad
// ones. SetUp registers the animation and render-effect component types on top of the engine
// fixture, before a test body names those types in template text. The first test instantiates a
// whole character and compares its fields and references with the objects found under its root.
// The second hands single field sets to ExpectFieldsRefused, together with the text expected from
// the refusal.
class EffectTemplateTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kestrel::RegisterAnimComponents();
        ardenvale::RegisterRenderEffectsComponents();
    }
};

TEST_F(EffectTemplateTest, ATrailAndItsControllerComeFromATemplate) {
    // Object references are paths from the template's root, so the sword names its own child as
    // Sword/Tip, not Tip. A reference that also gives a component type picks that component on the
    // object.
    auto t =
        ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Hero", "components": [{"type": "Animation"}],
        "children": [
          {"name": "Sword", "components": [
             {"type": "ProceduralSimpleNew", "fields": {"_time": 0.3, "_fadeoutDuration": 0.5, "_spreadSpeed": 3,
               "_outerPoint": {"object": "Sword/Tip"}, "_innerPoint": {"object": "Sword/Hilt"}}}],
           "children": [{"name": "Tip"}, {"name": "Hilt"}]},
          {"name": "Rig", "components": [
             {"type": "WeaponTrailController", "fields": {"_trailSets": [
               {"trailObject": {"object": "Sword", "component": "ProceduralSimpleNew"},
                "triggerFrames": [{"start": 3, "end": 9}]}]}},
             {"type": "EffectDelay", "fields": {"Targets": [{"object": "Sword"}], "DelayTime": [0.5]}}]}]}})",
                              "hero");
    auto root = Instantiate(t);
    ASSERT_TRUE(root);
    auto sword = root->transform()->Find("Sword")->gameObject();
    auto trail = sword->GetComponent<ProceduralSimpleNew>();
    ASSERT_TRUE(trail);
    EXPECT_FLOAT_EQ(trail->_time, 0.3f);
    EXPECT_EQ(trail->_fadeoutDuration, 0.5f);
    EXPECT_EQ(trail->_spreadSpeed, 3);
    EXPECT_EQ(trail->_outerPoint, root->transform()->Find("Sword/Tip")->gameObjectRef());
    EXPECT_EQ(trail->_innerPoint, root->transform()->Find("Sword/Hilt")->gameObjectRef());
    auto c = root->transform()->Find("Rig")->gameObject()->GetComponent<WeaponTrailController>();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->_trailSets.size(), 1u);
    // The reference must yield the very component instance that sits on the sword, not an equal
    // copy.
    EXPECT_EQ(c->_trailSets[0].trailObject, trail);
    ASSERT_EQ(c->_trailSets[0].triggerFrames.size(), 1u);
    EXPECT_EQ(c->_trailSets[0].triggerFrames[0].end, 9);
    auto d = root->transform()->Find("Rig")->gameObject()->GetComponent<ardenvale::EffectDelay>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Targets, (std::vector<std::shared_ptr<GameObject>>{sword->ref()}));
    EXPECT_EQ(d->DelayTime, (std::vector<float>{0.5f}));
}

TEST_F(EffectTemplateTest, OutOfRangeValuesAreRefusedByName) {
    struct Case {
        const char* type;
        const char* fields;
        const char* where;
    };
    // ProceduralSimple's _time is reported under WeaponTrailBase, so the expected text names that
    // type and not the one in the template. 1e39 is finite as a double but lies above the largest
    // float, about 3.4e38.
    const Case cases[] = {
        {"ProceduralSimple", R"({"_time": 1e9})", "WeaponTrailBase._time: at most 300 seconds"},
        {"ProceduralSimpleNew", R"({"_fadeoutDuration": -1})", "ProceduralSimpleNew._fadeoutDuration"},
        {"TextureSheetAnimation", R"({"tileX": 0})", "TextureSheetAnimation.tileX, tileY"},
        {"RandomMigration", R"({"MaxStay": -2})", "RandomMigration.MaxStay"},
        {"ScaleModifier", R"({"life": 1e39})", "life"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        testing_support::ExpectFieldsRefused(c.type, c.fields, c.where);
    }
}
