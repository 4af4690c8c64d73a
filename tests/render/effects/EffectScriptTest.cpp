// The weapon trails and effect modifiers as the game scripts drive them.

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "render/effects/AlphaModifier.h"
#include "render/effects/EffectDelay.h"
#include "render/effects/ProceduralSimpleNew.h"
#include "render/effects/RenderEffectsComponents.h"
#include "render/effects/WingEffect.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"

using namespace kestrel;

// Scenes are put together in C++, Lua chunks then configure and start the effects, and the results
// are read from the C++ side or as text from Lua. SetUp registers the animation and effect
// components first and exports the bindings after them. Objects that a chunk stores in globals are
// used again by later chunks of the same test.
class EffectScriptTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        EngineTest::SetUp();
        kestrel::RegisterAnimComponents();
        ardenvale::RegisterRenderEffectsComponents();
        ardenvale::bindings::ExportAll(env.L());
    }
};

TEST_F(EffectScriptTest, ScriptsHostStartAndEndATrail) {
    auto hero = GameObject::Create("Hero");
    auto anim = hero->AddComponent<Animation>();
    // Keeps the clip from starting by itself, so the swing begins at the Play call below, when the
    // sword is ready.
    anim->playAutomatically = false;
    auto clip = std::make_shared<AnimationClip>("swing");
    clip->length = 1;
    // The curve's path is the child's name, so the object called "Tip" must sit directly under the
    // hero to be moved. It goes from x = 0 to 1 in a second.
    clip->SetCurve("Tip", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 1));
    anim->AddClip(clip);
    auto tip = GameObject::Create("Tip"), hilt = GameObject::Create("Hilt");
    tip->transform()->SetParent(hero->transform(), false);
    hilt->transform()->SetParent(hero->transform(), false);
    tip->transform()->SetLocalPosition({0, 1, 0});
    auto sword = GameObject::Create("Sword");
    // The sword stays inactive until both ends of the trail are set.
    sword->SetActive(false);
    sword->AddComponent<MeshFilter>();
    sword->AddComponent<MeshRenderer>();
    auto trail = sword->AddComponent<ardenvale::ProceduralSimpleNew>();
    trail->_outerPoint = tip;
    trail->_innerPoint = hilt;
    sword->SetActive(true);
    anim->Play("swing");

    // The host is given before the trail starts, as recording takes its motion from there.
    Run("hero = GameObject.Find('Hero') trail = GameObject.Find('Sword'):GetComponent('ProceduralSimpleNew') "
        "trail:SetHostInfo(hero.transform, hero:GetComponent('Animation')) trail:StartTrail()");
    EXPECT_EQ(Text("return trail.IsUpdating"), "true");
    Frames(3, 0.03);
    // Three frames yield more than 10 sections, so several are recorded within a frame; one a
    // frame would give 3.
    EXPECT_GT(trail->sectionCount(), 10) << "recorded from the host the scripts gave";
    Run("trail:EndTrail()");
    // Ending a trail lets it fade out and does not clear it at once.
    EXPECT_TRUE(trail->isFading());
    EXPECT_EQ(Text("return trail._time"), "1.0");
    // "(no error)" stands for a chunk that ran through, so anything else means the assignment was
    // refused.
    EXPECT_NE(ErrorOf("trail.IsUpdating = false"), "(no error)") << "read-only to the scripts";
}

TEST_F(EffectScriptTest, ScriptsStaggerFadeAndAttachEffects) {
    auto effect = GameObject::Create("Effect");
    auto spark = GameObject::Create("Spark");
    spark->transform()->SetParent(effect->transform(), false);
    spark->AddComponent<MeshFilter>();
    auto r = spark->AddComponent<MeshRenderer>();
    auto m = std::make_shared<Material>("fx");
    m->SetColor("_Color", {1, 1, 1, 1});
    r->SetSharedMaterial(m);
    // Both objects are looked up while active and kept in globals, because the effect is switched
    // off next and the following chunks still need them.
    Run("effect = GameObject.Find('Effect') spark = GameObject.Find('Effect/Spark')");
    effect->SetActive(false);
    effect->AddComponent<ardenvale::EffectDelay>();
    // The Lua tables fill the component's two lists, matched by position, while the effect is off;
    // enabling it then starts the sequence with them.
    Run("delay = effect:GetComponent('EffectDelay') delay.Targets = { spark } delay.DelayTime = { 0.2 }");
    effect->SetActive(true);
    EXPECT_FALSE(spark->activeSelf());
    // Two frames make 0.25 s, just past the delay of 0.2 s.
    Frames(2, 0.125);
    EXPECT_TRUE(spark->activeSelf());

    Run("fade = effect:AddComponent('EffectRendererAlpha') fade:SetAlpha(0.5)");
    Frames(1, 0.25);
    // Half of the 0.5 s fade has passed, so alpha is 1 * 0.5. The material is fetched anew because
    // the component has put its own copy on the renderer.
    EXPECT_NEAR(r->sharedMaterial()->GetColor("_Color").a, 0.5f, 1e-5f);

    auto creature = GameObject::Create("Creature");
    auto mod = creature->AddComponent<ardenvale::AlphaModifier>();
    auto wingObject = GameObject::Create("Wing");
    auto wing = wingObject->AddComponent<ardenvale::WingEffect>();
    Run("creature = GameObject.Find('Creature'):GetComponent('AlphaModifier') "
        "wing = GameObject.Find('Wing'):GetComponent('WingEffect') creature:AddEffect(wing)");
    ASSERT_EQ(mod->effects().size(), 1u);
    // AddEffect ties both sides: the creature lists the wing, and the wing knows its creature
    // without waiting for a frame.
    EXPECT_EQ(wing->parent(), mod.get());
    Run("creature:RemoveEffect(wing)");
    EXPECT_TRUE(mod->effects().empty());
}
