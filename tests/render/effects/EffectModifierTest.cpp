// The effect modifiers: a creature's appearance fade with its attached effects, the curve-driven
// transform, scale and texture animators, staggered parts, timed fade-outs, the wanderer and the
// endless scroller.

#include <gtest/gtest.h>

#include <memory>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "render/effects/AlphaModifier.h"
#include "render/effects/EffectDelay.h"
#include "render/effects/EffectRendererAlpha.h"
#include "render/effects/ObjectPoolMove.h"
#include "render/effects/RandomMigration.h"
#include "render/effects/ScaleModifier.h"
#include "render/effects/TextureSheetAnimation.h"
#include "render/effects/TransformModifier.h"
#include "render/effects/UVOffsetModifier.h"
#include "render/effects/WingEffect.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using namespace ardenvale;

// Runs each modifier for a few frames of a chosen length and compares transforms, materials or
// property blocks with values worked out from its curves and times. The frame lengths are picked
// so that the expected points fall on frame ends. How the first frame counts differs: the
// creature's fade already includes its length, while the scale animator is still at its start.
// Objects whose component reads its settings on being enabled are built inactive and then switched
// on.
class EffectModifierTest : public testing_support::EngineTest {
protected:
    static std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const char* name,
                                             Vector3 local) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->SetLocalPosition(local);
        return go;
    }
    // The queue matters to the transform modifier: in its test 3000 counts as transparent and
    // fades, while the default of 2000 counts as opaque.
    static std::shared_ptr<Material> Coloured(Color c, int queue = 2000) {
        auto m = std::make_shared<Material>("fx");
        m->SetColor("_Color", c);
        m->SetRenderQueue(queue);
        return m;
    }
    // The curve holds the height at 0 for the whole length, so the clip shows no motion and serves
    // for checks of what is playing and for how long.
    static std::shared_ptr<AnimationClip> Clip(const char* name, float length) {
        auto clip = std::make_shared<AnimationClip>(name);
        clip->length = length;
        clip->SetCurve("", "Transform", "localPosition.y", AnimationCurve::Constant(0, length, 0));
        return clip;
    }
};

TEST_F(EffectModifierTest, ACreatureBelowVisibleAlphaHidesWithItsEffectsAndPlaysBornAgainWhenItReturns) {
    auto creature = GameObject::Create("Creature");
    // Kept inactive until its skin, clips, curve and wing are in place, so the modifier finds them
    // all when it starts.
    creature->SetActive(false);
    auto anim = creature->AddComponent<Animation>();
    anim->playAutomatically = false;
    anim->AddClip(Clip("born", 0.5f));
    anim->AddClip(Clip("idle1", 1));
    auto body = Child(creature, "Body", {});
    auto skin = body->AddComponent<SkinnedMeshRenderer>();
    auto shared = Coloured({1, 0.5f, 0.5f, 1});
    skin->SetSharedMaterials({shared});
    auto m = creature->AddComponent<AlphaModifier>();
    // 1 -> 0 over a second, back to 1 over the next; loops.
    m->alphaCurve = AnimationCurve({{0, 1, -1, -1}, {1, 0, -1, 1}, {2, 1, 1, 1}});
    auto wingObject = Child(creature, "Wing", {});
    wingObject->AddComponent<MeshFilter>();
    auto wingRenderer = wingObject->AddComponent<MeshRenderer>();
    wingRenderer->SetSharedMaterial(Coloured({0, 1, 0, 1}));
    auto wing = wingObject->AddComponent<WingEffect>();
    creature->SetActive(true);

    // One material, the skin's: the wing's renderer is also below the creature but is not taken in
    // here.
    ASSERT_EQ(m->materials().size(), 1u);
    auto copy = m->materials()[0];
    // Fading works on a private copy put in place of the shared material, so other users of that
    // material keep their alpha.
    EXPECT_NE(copy, shared);
    EXPECT_EQ(skin->sharedMaterials()[0], copy);
    EXPECT_TRUE(anim->IsPlaying("born"));
    Frames(1, 0.25);  // the wing finds its creature on its first frame
    EXPECT_EQ(wing->parent(), m.get());
    // The curve falls by 1 a second, so 0.25 s gives 0.75. The colour's other channels stay as
    // they were.
    EXPECT_NEAR(copy->GetColor("_Color").a, 0.75f, 1e-4f);
    EXPECT_EQ(copy->GetColor("_Color").g, 0.5f);
    Frames(1, 0.25);
    // The wing gets the alpha through its renderer's property block, with alpha in w and green in
    // y.
    EXPECT_NEAR(wingRenderer->propertyBlock().GetVector("_Color")->w, 0.5f, 1e-4f);
    EXPECT_EQ(wingRenderer->propertyBlock().GetVector("_Color")->y, 1);
    Frames(1, 0.25);  // 0.75 s: past "born"
    EXPECT_TRUE(anim->IsPlaying("idle1"));

    // Hiding switches the renderers off and stops the animation; the objects themselves are not
    // deactivated.
    Frames(1, 0.25);  // 1 s: alpha 0
    EXPECT_FALSE(m->visible);
    EXPECT_FALSE(skin->enabled());
    EXPECT_FALSE(wingRenderer->enabled());
    EXPECT_FALSE(anim->isPlaying());

    // An effect attached while hidden is hidden at once.
    auto late = Child(GameObject::Create("Loose"), "Glow", {});
    late->AddComponent<MeshFilter>();
    auto lateRenderer = late->AddComponent<MeshRenderer>();
    auto glow = late->AddComponent<WingEffect>();
    // This object has a root of its own, so it joins through AddEffect alone. The second call must
    // change nothing: the list holds the wing and this one.
    m->AddEffect(glow.get());
    m->AddEffect(glow.get());
    EXPECT_EQ(m->effects().size(), 2u);
    EXPECT_FALSE(lateRenderer->enabled());

    // The curve is on its way up at 1.25 s. The objects come back together, the late one included.
    Frames(1, 0.25);  // alpha 0.25: back, "born" from the start
    EXPECT_TRUE(m->visible);
    EXPECT_TRUE(skin->enabled());
    EXPECT_TRUE(wingRenderer->enabled());
    EXPECT_TRUE(lateRenderer->enabled());
    EXPECT_TRUE(anim->IsPlaying("born"));
    // A clip started from 0 in this frame and moved on by the frame's 0.25 s stands at 0.25.
    EXPECT_NEAR(anim->GetState("born")->time, 0.25f, 1e-4f) << "restarted this frame";

    m->SetEnabled(false);
    EXPECT_EQ(skin->sharedMaterials()[0], shared) << "the shared materials are given back";
    EXPECT_TRUE(m->effects().empty());
    EXPECT_EQ(m->lastAlpha, 0);
}

TEST_F(EffectModifierTest, TheTransformModifierPlaysOnceOverItsLifeAndALifeOfZeroCountsAsAHundredth) {
    auto go = GameObject::Create("Spark");
    go->transform()->SetLocalPosition({1, 0, 0});
    go->AddComponent<MeshFilter>();
    auto r = go->AddComponent<MeshRenderer>();
    r->SetSharedMaterials({Coloured({1, 1, 1, 1}, 3000), Coloured({1, 1, 1, 1}, 2000)});
    auto t = go->AddComponent<TransformModifier>();
    t->positionY = AnimationCurve::Linear(0, 0, 1, 2);
    // A rotation value of 1 is a full turn, so 0.25 ends at 90 degrees.
    t->rotationY = AnimationCurve::Linear(0, 0, 1, 0.25f);
    t->alpha = AnimationCurve::Linear(0, 1, 1, 0);
    t->life = 0;
    Frames(1, 0.005);
    // The replacement is written back to the field, which keeps the elapsed time from being
    // divided by zero.
    EXPECT_EQ(t->life, 0.01f);
    // Three frames of 0.005 s cover the life of 0.01 s, so the curves stand at their ends: height
    // 2, a quarter turn, alpha 0.
    Frames(2, 0.005);
    EXPECT_NEAR(go->transform()->localPosition().y, 2, 1e-4f);
    EXPECT_NEAR(go->transform()->localEulerAngles().y, 90, 1e-2f);
    // No curve was given for x, so it keeps its start value.
    EXPECT_EQ(go->transform()->localPosition().x, 1);
    EXPECT_NEAR(r->materials()[0]->GetColor("_Color").a, 0, 1e-5f) << "transparent materials fade";
    EXPECT_EQ(r->materials()[1]->GetColor("_Color").a, 1) << "opaque ones do not";
    Frames(1, 0.005);
    EXPECT_FALSE(t->isPlaying());
}

TEST_F(EffectModifierTest, TheScaleModifierScalesFromItsStartAndHoldsAtTheEnd) {
    auto go = GameObject::Create("Ring");
    go->transform()->SetLocalScale({2, 2, 2});
    auto s = go->AddComponent<ScaleModifier>();
    // The curve is a factor on the starting scale: 2 * 1 at the start, 2 * 3 at the end.
    s->scaleX = AnimationCurve::Linear(0, 1, 1, 3);
    s->life = 0.5f;
    Frames(1, 0.25);  // first frame: t = 0
    EXPECT_NEAR(go->transform()->localScale().x, 2, 1e-5f);
    // 0.25 s of a 0.5 s life is halfway, where the factor is 2, and 2 * 2 = 4.
    Frames(1, 0.25);
    EXPECT_NEAR(go->transform()->localScale().x, 4, 1e-4f);
    EXPECT_EQ(go->transform()->localScale().y, 2);
    // These frames run past the end of the life; the scale stays at 6 and does not start over.
    Frames(3, 0.25);
    EXPECT_NEAR(go->transform()->localScale().x, 6, 1e-4f);
}

TEST_F(EffectModifierTest, TextureOffsetsFollowTheirCurvesOrTheSheetFrame) {
    auto go = GameObject::Create("Flow");
    go->AddComponent<MeshFilter>();
    auto r = go->AddComponent<MeshRenderer>();
    auto shared = Coloured({1, 1, 1, 1});
    // x and y are the tiling, z and w the offset. The modifier has to carry the tiling over, since
    // its override replaces the whole vector.
    shared->SetVector("_MainTex_ST", {2, 3, 0, 0});
    r->SetSharedMaterial(shared);
    auto uv = go->AddComponent<UVOffsetModifier>();
    uv->offsetU = AnimationCurve::Linear(0, 0, 1, 1);
    Frames(3, 0.25);
    auto st = r->propertyBlock().GetVector("_MainTex_ST");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->x, 2);
    EXPECT_EQ(st->y, 3);
    // Three frames of 0.25 s give 0.5 and not 0.75, because the first one is the start.
    EXPECT_NEAR(st->z, 0.5f, 1e-5f);
    // Disabling takes the override away, so the material's own values apply again.
    uv->SetEnabled(false);
    EXPECT_FALSE(r->propertyBlock().GetVector("_MainTex_ST"));

    auto sheet = GameObject::Create("Sheet");
    sheet->AddComponent<MeshFilter>();
    auto sr = sheet->AddComponent<MeshRenderer>();
    sr->SetSharedMaterial(Coloured({1, 1, 1, 1}));
    auto a = sheet->AddComponent<TextureSheetAnimation>();
    a->tileX = 4;
    a->tileY = 2;
    a->framesPerSecond = 8;
    Frames(1, 0.1);
    // The clock is set and Update called by hand to hit an exact frame. 1.3 * 8 = 10.4, so frame
    // 10, and 10 mod 8 = 2: column 2, row 0. A tile is 1/4 by 1/2, which makes the offset (0.5,
    // 0).
    Time::timeSinceLevelLoad = 1.3;  // frame 10 of 8: the third
    a->Update();
    const Vector4 frame = sr->materials()[0]->GetVector("_MainTex_ST");
    EXPECT_EQ(frame, (Vector4{0.25f, 0.5f, 0.5f, 0}));
    // 0.75 * 8 = 6 is column 2 of row 1, so the offset is (0.5, 0.5).
    Time::timeSinceLevelLoad = 0.75;  // frame 6: second row
    a->Update();
    EXPECT_EQ(sr->materials()[0]->GetVector("_MainTex_ST"), (Vector4{0.25f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(EffectModifierTest, ScrolledObjectsWrapByTheSpanInTheirDirection) {
    auto row = GameObject::Create("Row");
    auto a = GameObject::Create("A"), b = GameObject::Create("B");
    a->transform()->SetPosition({99.5f, 0, 0});
    b->transform()->SetPosition({50, 0, 0});
    auto m = row->AddComponent<ObjectPoolMove>();
    m->MinValue = 0;
    m->MaxValue = 100;
    m->MoveValue = 10;
    // The empty entry must be skipped, and the object after it must still move.
    m->Trans = {a, nullptr, b};
    Frames(1, 0.1);
    // 99.5 + 10 * 0.1 = 100.5 passes the maximum, and taking off the span of 100 gives 0.5. The
    // overshoot is kept, so spacing in a row survives the wrap.
    EXPECT_NEAR(a->transform()->position().x, 0.5f, 1e-4f);
    EXPECT_NEAR(b->transform()->position().x, 51, 1e-4f);
    m->MoveValue = -10;
    m->MoveByXYZ = 3;
    // An axis value of 3 moves along z. 0.5 - 1 = -0.5 is under the minimum, so the span is added:
    // 99.5.
    a->transform()->SetPosition({0, 0, 0.5f});
    Frames(1, 0.1);
    EXPECT_NEAR(a->transform()->position().z, 99.5f, 1e-4f);
}

TEST_F(EffectModifierTest, TheWandererStaysThenWalksToATargetWithinItsRange) {
    auto go = GameObject::Create("Deer");
    go->transform()->SetPosition({10, 0, 10});
    auto w = go->AddComponent<RandomMigration>();
    // A fixed seed makes the random choices the same in each run.
    w->Seed(7);
    w->MinDistance = 2;
    w->MaxDistance = 4;
    // Equal bounds take the chance out of the stay: 0.5 s, or four frames of 0.125 s. It still
    // stays after the fourth frame and moves in the fifth.
    w->MinStay = 0.5f;
    w->MaxStay = 0.5f;
    w->MoveSpeed = 8;
    Frames(1, 0.125);
    EXPECT_EQ(w->state(), RandomMigration::MoveState::Stay);
    // The range is measured from home, not from where the object stands. The small slack allows
    // for float rounding.
    const float d = (w->target() - w->home()).magnitude();
    EXPECT_GE(d, 2 - 1e-4f);
    EXPECT_LE(d, 4 + 1e-4f);
    EXPECT_EQ(w->target().y, 0);
    Frames(3, 0.125);
    EXPECT_EQ(w->state(), RandomMigration::MoveState::Stay);
    Frames(1, 0.125);
    EXPECT_EQ(w->state(), RandomMigration::MoveState::Move);
    const Vector3 target = w->target();
    Frames(5, 0.125);  // at most 4 units at 1 a frame
    // Compared exactly: the last stretch ends on the target itself, without overshoot.
    EXPECT_EQ(go->transform()->position(), target);
    EXPECT_NE(w->state(), RandomMigration::MoveState::Move);

    w->MinStay = w->MaxStay = 0;  // a stay of 0 moves at once
    Frames(3, 0.125);
    EXPECT_EQ(w->state(), RandomMigration::MoveState::Move);
}

TEST_F(EffectModifierTest, EffectPartsShowAfterTheirDelaysAndReplayWhenReEnabled) {
    auto effect = GameObject::Create("Effect");
    effect->SetActive(false);
    auto a = Child(effect, "A", {}), b = Child(effect, "B", {}), c = Child(effect, "C", {});
    auto d = effect->AddComponent<ardenvale::EffectDelay>();
    d->Targets = {a, b, nullptr, c};
    // Delays belong to targets by index, and the empty slot keeps its place: 0.1 is its delay,
    // which leaves C without one.
    d->DelayTime = {0, 0.5f, 0.1f};  // C has no delay listed: shown at once
    effect->SetActive(true);
    // Enabling hides even A, whose delay is 0; the first frame brings it back.
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    Frames(1, 0.25);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(c->activeSelf());
    // The elapsed time is now 0.5 s, exactly B's delay, and reaching it is enough.
    Frames(1, 0.25);
    EXPECT_TRUE(b->activeSelf());

    d->SetEnabled(false);
    d->SetEnabled(true);  // mid-sequence or not, everything is hidden and replayed from 0
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    Frames(1, 0.25);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

TEST_F(EffectModifierTest, RenderersFadeOutOverTheGivenTimeAndGetTheirColourBackWhenDisabled) {
    auto effect = GameObject::Create("Effect");
    auto part = Child(effect, "Part", {});
    part->SetActive(false);  // inactive renderers fade as well
    part->AddComponent<MeshFilter>();
    auto r = part->AddComponent<MeshRenderer>();
    auto shared = std::make_shared<Material>("fx");
    shared->SetColor("_Color", {1, 0.5f, 0, 0.8f});
    r->SetSharedMaterial(shared);
    auto f = effect->AddComponent<ardenvale::EffectRendererAlpha>();
    // Read after the component was added, since adding it already swaps in the copy.
    auto own = r->sharedMaterial();
    EXPECT_NE(own, shared) << "its own copy";

    // The argument is the fade's duration in seconds, not an alpha.
    f->SetAlpha(1);
    Frames(1, 0.25);
    // The fade scales the starting alpha: after a quarter of it, 0.8 * 0.75 = 0.6.
    EXPECT_NEAR(own->GetColor("_Color").a, 0.6f, 1e-5f);
    EXPECT_EQ(own->GetColor("_Color").g, 0.5f);
    // 1.25 s in all, beyond the fade's one second: alpha stops at exactly 0 and does not go
    // negative.
    Frames(4, 0.25);
    EXPECT_EQ(own->GetColor("_Color").a, 0);
    EXPECT_FALSE(f->isFading());
    EXPECT_EQ(shared->GetColor("_Color").a, 0.8f);

    // Disabling puts the starting colour back on the copy, with its alpha of 0.8 and not 1.
    f->SetEnabled(false);
    EXPECT_EQ(own->GetColor("_Color"), (Color{1, 0.5f, 0, 0.8f}));
}
