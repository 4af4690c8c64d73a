// Weapon trails: the ribbon's layout, its recording by replaying the character's animation in
// fixed steps, the two-point trail's fade, the failures, and the controllers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "render/effects/AutoWeaponTrailController.h"
#include "render/effects/ProceduralSimple.h"
#include "render/effects/ProceduralSimpleNew.h"
#include "render/effects/WeaponTrailController.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using ardenvale::ProceduralSimple;
using ardenvale::ProceduralSimpleNew;
using ardenvale::WeaponTrailBase;
using ardenvale::WeaponTrailController;

namespace {

// Drives weapon trails frame by frame on a small built character and reads back their sections,
// mesh, colours and material. The recording tests follow one order: create a trail, hand it the
// hero with SetHostInfo, play a state, call StartTrail, then run Frames. The first frame after
// that only sets the base time, so sections appear from the second on. SectionPoint takes the
// section, newest first, and then the point within it. The controller tests leave SetHostInfo and
// StartTrail to the controllers and check what the trails received.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

// A character "Hero" whose "Blade" slides along x by one unit per second of its looping clip
// "swing"; the blade carries a tip (one unit up) and a hilt; "Front" sits one unit ahead of the root.
// The trail object stands at (0, 0, 5), so its vertices are the markers moved by (0, 0, -5).
class WeaponTrailTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hero_ = GameObject::Create("Hero");
        blade_ = Child(hero_, "Blade", {0, 0, 0});
        tip_ = Child(blade_, "Tip", {0, 1, 0});
        hilt_ = Child(blade_, "Hilt", {0, 0, 0});
        front_ = Child(hero_, "Front", {0, 0, 1});
        auto clip = std::make_shared<AnimationClip>("swing");
        clip->length = 1;
        clip->wrapMode = WrapMode::Loop;
        // x runs from 0 to 1 over the one-second clip, so within a loop the blade's x equals the
        // state's time, and a recorded x tells the moment it was sampled.
        clip->SetCurve("Blade", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 1));
        anim_ = hero_->AddComponent<Animation>();
        anim_->playAutomatically = false;
        anim_->AddClip(clip);
        // The same clip under a second name lets a test switch states without changing the motion.
        anim_->AddClip(clip, "other");
    }
    void TearDown() override {
        hero_.reset();
        EngineTest::TearDown();
    }
    static std::shared_ptr<GameObject> Child(const std::shared_ptr<GameObject>& parent, const char* name,
                                             Vector3 local) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->SetLocalPosition(local);
        return go;
    }
    // A trail object, inactive while `setUp` fills its fields, then activated (created).
    template <class T>
    std::shared_ptr<T> Trail(float time, const std::function<void(T&)>& setUp) {
        auto go = GameObject::Create("Trail");
        go->SetActive(false);
        go->transform()->SetPosition({0, 0, 5});
        go->AddComponent<MeshFilter>();
        auto r = go->AddComponent<MeshRenderer>();
        auto m = std::make_shared<Material>("trail");
        m->SetColor("_Color", {1, 0.5f, 0.25f, 1});
        m->SetFloat("_Brightness", 2);
        r->SetSharedMaterial(m);
        auto t = go->AddComponent<T>();
        t->_time = time;
        setUp(*t);
        go->SetActive(true);
        trails_.push_back(go);
        return t;
    }
    std::shared_ptr<ProceduralSimple> Simple(float time, std::vector<Color> colors = {}) {
        return Trail<ProceduralSimple>(time, [&](ProceduralSimple& t) {
            // Three points make three vertices per column, and their order is the point index in
            // SectionPoint: 0 tip, 1 hilt, 2 front.
            t._shapePoints = {tip_, hilt_, front_};
            t._colors = colors;
        });
    }
    std::shared_ptr<ProceduralSimpleNew> TwoPoint(float time) {
        return Trail<ProceduralSimpleNew>(time, [&](ProceduralSimpleNew& t) {
            t._outerPoint = tip_;
            t._innerPoint = hilt_;
        });
    }
    // Plain subtraction is enough only because the trail object is moved but neither turned nor
    // scaled.
    Vector3 Local(Vector3 world) const { return world - Vector3{0, 0, 5}; }

    std::shared_ptr<GameObject> hero_, blade_, tip_, hilt_, front_;
    std::vector<std::shared_ptr<GameObject>> trails_;
    std::shared_ptr<Animation> anim_;
};

TEST_F(WeaponTrailTest, ColumnsFollowTheLengthAndTheMeshIsLaidOutColumnByColumn) {
    struct Case {
        float time;
        int columns;
    };
    // A column stands for 0.003 s and fractions are dropped: 0.3 / 0.003 gives 100, while 0.0059 /
    // 0.003 is 1.97 and gives 1. Zero and negative times give no columns.
    for (Case c : {Case{1, 333}, Case{0.3f, 100}, Case{0.0059f, 1}, Case{0, 0}, Case{-1, 0}})
        EXPECT_EQ(WeaponTrailBase::MaxSectionsFor(c.time), c.columns) << c.time;

    auto t = TwoPoint(0.3f);
    ASSERT_TRUE(t->mesh());
    EXPECT_EQ(t->mesh(), t->gameObject()->GetComponent<MeshFilter>()->sharedMesh);
    EXPECT_TRUE(t->mesh()->isDynamic());
    // 100 columns of 2 points make 200 vertices; each of the 99 gaps between neighbouring columns
    // takes two triangles, or 6 indices.
    EXPECT_EQ(t->mesh()->vertexCount(), 200);
    const auto tris = t->mesh()->triangles();
    ASSERT_EQ(tris.size(), 6u * 99u);
    EXPECT_EQ(std::vector<uint32_t>(tris.begin(), tris.begin() + 6),
              (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    const auto& uv = t->mesh()->uv();
    EXPECT_EQ(uv[0].x, 0);
    EXPECT_EQ(uv[1].y, 1) << "v = 1 at the inner point";
    EXPECT_FLOAT_EQ(uv[199].x, 1);
    EXPECT_TRUE(t->mesh()->colors().empty());

    auto single = TwoPoint(0.0059f);
    EXPECT_EQ(single->mesh()->vertexCount(), 2);
    EXPECT_TRUE(single->mesh()->triangles().empty());
}

TEST_F(WeaponTrailTest, ColoursRunAlongTheRampFromAWhiteNewestColumn) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    auto t = Simple(0.03f, {red, blue});  // 10 columns of 3 vertices
    const auto& colors = t->mesh()->colors();
    ASSERT_EQ(colors.size(), 30u);
    EXPECT_EQ(colors[0], (Color{1, 1, 1, 1}));
    EXPECT_EQ(colors[27], blue);
    // Column 3 starts at vertex 9 and lies 3/9 along the ramp: red 0.667, blue 0.333. Only column
    // 0 departs from the ramp, being white where the ramp would give red.
    EXPECT_NEAR(colors[3 * 3].r, 1 - 3.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(colors[3 * 3].b, 3.0f / 9.0f, 1e-5f);

    auto plain = Simple(0.03f);
    for (const auto& c : plain->mesh()->colors())
        EXPECT_EQ(c, (Color{1, 1, 1, 1}));
}

TEST_F(WeaponTrailTest, RecordsOneSectionPerStepOfAnimationAndStretchesThemOverAllColumns) {
    auto t = Simple(0.03f);  // 10 columns
    t->SetHostInfo(hero_->transform(), anim_);
    anim_->Play("swing");
    t->StartTrail();
    Frames(1, 0.01);
    EXPECT_EQ(t->sectionCount(), 0) << "the first frame only takes the state's time";

    Frames(1, 0.0125);  // 0.01 -> 0.0225: steps at 0.013, 0.016, 0.019, 0.022, 0.025
    // Steps of 0.003 s run from the base 0.01 until one passes 0.0225, which makes five.
    ASSERT_EQ(t->sectionCount(), 5);
    EXPECT_NEAR(t->SectionPoint(0, 0).x, 0.025f, 1e-4f) << "the last step passes the frame's time";
    EXPECT_NEAR(t->SectionPoint(4, 0).x, 0.013f, 1e-4f);
    // The replay moves the state's time and the blade up to 0.025. Both must be back at the
    // frame's own values afterwards, or the visible character would run ahead of its animation.
    auto state = anim_->GetState("swing");
    EXPECT_NEAR(state->time, 0.0225f, 1e-6f) << "the state's time is restored";
    EXPECT_NEAR(blade_->transform()->localPosition().x, 0.0225f, 1e-4f) << "and its pose";

    // 5 sections over 10 columns: step 2, the last segment 4 columns.
    const auto& v = t->mesh()->vertices();
    for (int k = 0; k < 4; ++k)
        ExpectNear(v[static_cast<size_t>(2 * k * 3)], Local(t->SectionPoint(k, 0)));
    // Section 3 sits on column 6. The last segment counts four columns from there, so column 9 is
    // 3/4 of the way to section 4.
    ExpectNear(v[9 * 3], Local(Vector3::Lerp(t->SectionPoint(3, 0), t->SectionPoint(4, 0), 3.0f / 4.0f)));
    ExpectNear(v[1 * 3 + 1], Local(Vector3::Lerp(t->SectionPoint(0, 1), t->SectionPoint(1, 1), 0.5f)));

    // Older sections fall off the end: never more than the columns.
    Frames(3, 1.0 / 30);
    EXPECT_EQ(t->sectionCount(), 10);
    EXPECT_NEAR(t->SectionPoint(0, 0).x, state->time, 0.003f);

    t->EndTrail();
    EXPECT_FALSE(t->IsUpdating());
    EXPECT_EQ(t->sectionCount(), 0);
    EXPECT_FALSE(t->gameObject()->GetComponent<MeshRenderer>()->enabled());
    for (const auto& p : t->mesh()->vertices())
        ExpectNear(p, {0, 0, 0});
}

TEST_F(WeaponTrailTest, AStateSwitchOrARestartRecordsNothing) {
    auto t = Simple(0.03f);
    t->SetHostInfo(hero_->transform(), anim_);
    anim_->Play("swing");
    t->StartTrail();
    Frames(2, 0.01);
    const int before = t->sectionCount();
    EXPECT_GT(before, 0);
    anim_->Play("other");
    Frames(1, 0.01);
    EXPECT_EQ(t->sectionCount(), before) << "the new state re-bases the replay";
    // The state stands at 0.01 by now. Set to 0, it reaches only 0.001 in the next frame, so its
    // time has run backwards and there is no span to replay.
    anim_->GetState("other")->time = 0;  // restarted
    Frames(1, 0.001);
    EXPECT_EQ(t->sectionCount(), before);
}

TEST_F(WeaponTrailTest, ALongJumpReplaysOnlyWhatTheRibbonHolds) {
    auto t = Simple(0.03f);  // 10 columns
    t->SetHostInfo(hero_->transform(), anim_);
    anim_->Play("swing");
    t->StartTrail();
    Frames(1, 0.01);
    auto state = anim_->GetState("swing");
    // Replaying the whole jump would take over 33 million steps of 0.003 s. Neighbouring floats
    // near 100000 are also about 0.008 apart, wider than one step, so a float advanced step by
    // step from there would not move at all.
    state->time = 100000;  // a looping state's time after a day of play
    Frames(1, 0.01);
    EXPECT_EQ(t->sectionCount(), 10) << "one step per column, the newest";
    EXPECT_NEAR(state->time, 100000.01f, 0.01f);
    state->time += 1;
    Frames(1, 0.01);
    EXPECT_EQ(t->sectionCount(), 10);
}

TEST_F(WeaponTrailTest, TheRootTurnsTheShortWayBetweenFrames) {
    auto t = Simple(0.3f);
    // From 350 to 10 degrees is a turn of 20 degrees through 0. The long way would pass 180, where
    // Front has z = -1; on the short way z stays at or above cos 10°, about 0.985.
    hero_->transform()->SetEulerAngles({0, 350, 0});
    t->SetHostInfo(hero_->transform(), anim_);
    anim_->Play("swing");
    t->StartTrail();
    Frames(1, 0.01);
    hero_->transform()->SetEulerAngles({0, 10, 0});
    Frames(1, 0.03);
    ASSERT_GE(t->sectionCount(), 9);
    for (int k = 0; k < t->sectionCount(); ++k)
        EXPECT_GT(t->SectionPoint(k, 2).z, 0.98f) << "through 0 degrees, never facing back: " << k;
    EXPECT_LT(t->SectionPoint(t->sectionCount() - 1, 2).x, 0) << "the first steps are still short of 0";
    EXPECT_NEAR(t->SectionPoint(0, 2).x, std::sin(10 * Mathf::Deg2Rad), 1e-3f);
    EXPECT_NEAR(hero_->transform()->eulerAngles().y, 10, 1e-3f) << "the root is put back";
}

TEST_F(WeaponTrailTest, TheTwoPointTrailSpreadsAndFadesThenDrawsAgainWhenRestarted) {
    auto t = TwoPoint(0.3f);
    auto mat = t->material();
    ASSERT_TRUE(mat);
    EXPECT_EQ(t->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial(), mat) << "its own copy";
    t->SetHostInfo(hero_->transform(), anim_);
    anim_->Play("swing");
    t->StartTrail();
    Frames(2, 0.0625);
    ASSERT_GT(t->sectionCount(), 2);
    const Vector3 outerBefore = t->SectionPoint(0, 0), innerBefore = t->SectionPoint(0, 1);

    t->EndTrail();
    EXPECT_TRUE(t->isFading());
    const int sections = t->sectionCount();
    // Each frame takes 4 * 0.0625 = 0.25 off alpha. Brightness starts at 2 and shrinks by the same
    // factor, to 1.5, 1, 0.5 and 0, while green has to stay at 0.5.
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (float alpha : expected) {
        Frames(1, 0.0625);
        EXPECT_TRUE(t->IsUpdating());
        EXPECT_NEAR(mat->GetColor("_Color").a, alpha, 1e-5f) << "4 units of alpha a second";
        EXPECT_NEAR(mat->GetFloat("_Brightness"), 2 * alpha, 1e-5f);
        EXPECT_EQ(mat->GetColor("_Color").g, 0.5f);
    }
    EXPECT_EQ(t->sectionCount(), sections) << "no recording while fading";
    // Spread 2 units a second along inner -> outer (up) for 0.25 s.
    ExpectNear(t->SectionPoint(0, 0), outerBefore + Vector3{0, 0.5f, 0});
    ExpectNear(t->SectionPoint(0, 1), innerBefore + Vector3{0, 0.5f, 0});

    Frames(1, 0.0625);
    EXPECT_FALSE(t->IsUpdating()) << "stops at the first frame after the fade";
    for (const auto& p : t->mesh()->vertices())
        ExpectNear(p, {0, 0, 0});
    // Unlike ProceduralSimple, whose EndTrail switches the renderer off, this trail leaves it on
    // and keeps its triangles. With every vertex at the origin they cover no area.
    EXPECT_TRUE(t->gameObject()->GetComponent<MeshRenderer>()->enabled());
    EXPECT_FALSE(t->mesh()->triangles().empty());

    t->StartTrail();
    EXPECT_EQ(mat->GetColor("_Color").a, 1);
    EXPECT_EQ(mat->GetFloat("_Brightness"), 2);
    EXPECT_EQ(t->sectionCount(), 0);
    Frames(2, 0.0625);
    EXPECT_GT(t->sectionCount(), 2);
    EXPECT_NE(t->mesh()->vertices()[0].y, 0) << "a new ribbon";
}

TEST_F(WeaponTrailTest, MissingPointsOrLengthAreReportedAndRecordNothing) {
    auto one = Trail<ProceduralSimple>(1, [&](ProceduralSimple& t) { t._shapePoints = {tip_}; });
    EXPECT_FALSE(one->mesh());
    auto noInner = Trail<ProceduralSimpleNew>(1, [&](ProceduralSimpleNew& t) { t._outerPoint = tip_; });
    EXPECT_FALSE(noInner->enabled());
    auto zero = Simple(0);
    EXPECT_FALSE(zero->enabled());
    EXPECT_FALSE(zero->mesh());

    // With a host and a playing state given, the missing second point is what keeps the count at
    // 0. The log compared next holds one error per trail, so running these frames added none.
    one->SetHostInfo(hero_->transform(), anim_);
    anim_->Play("swing");
    one->StartTrail();
    Frames(3, 0.03);
    EXPECT_EQ(one->sectionCount(), 0);
    EXPECT_EQ(Logged(LogType::Error),
              (std::vector<std::string>{"two shap points at least!", "must specify all shape points!",
                                        "[ProceduralSimple.Awake] time MUST be bigger than 0!"}));

    // No host, or no playing state: nothing recorded.
    auto idle = Simple(0.03f);
    // The hero is still playing "swing" here, but this trail was never given a host, so StartTrail
    // alone must not make it record.
    idle->StartTrail();
    Frames(2, 0.03);
    EXPECT_EQ(idle->sectionCount(), 0);
}

TEST_F(WeaponTrailTest, TheControllerChecksItsFramesAndDrivesTheTrailsThroughTheClip) {
    auto trail = TwoPoint(0.3f);
    trail->gameObject()->SetName("Sword");
    auto holder = Child(hero_, "Controller", {0, 0, 0});
    holder->SetActive(false);
    auto c = holder->AddComponent<WeaponTrailController>();
    c->_animationClip = anim_->GetState("swing")->clip();
    WeaponTrailController::TrailSet set;
    set.trailObject = trail;
    // In seconds these are 0.1 to 0.5, then 1.333 to 1.5, past the end of the clip, and last 0.667
    // to 0.667, an empty span.
    set.triggerFrames = {{3, 15}, {40, 45}, {20, 20}};  // 30 frames a second, one second long
    c->_trailSets = {set};
    holder->SetActive(true);

    // TrailReader lists the ranges in the order given, the faulty ones too, each as start time
    // (开始时间) and end time (结束时间) in seconds.
    EXPECT_EQ(c->TrailReader,
              "Sword: 开始时间:0.1, 结束时间:0.5; Sword: 开始时间:1.3333334, 结束时间:1.5; "
              "Sword: 开始时间:0.6666667, 结束时间:0.6666667; ");
    // The number in brackets is the range's index. Range 1 is reported twice, as both its start
    // and its end lie past the clip; range 2 because its end is not later than its start.
    EXPECT_EQ(Logged(LogType::Error),
              (std::vector<std::string>{"Sword[1]: 开始时间超时", "Sword[1]: 结束时间超时",
                                        "Sword[2]: 结束时间不能小于或等于开始时间"}));
    EXPECT_EQ(c->state()->wrapMode, WrapMode::Once);
    EXPECT_EQ(trail->CurrentPlayingAnimationState(), nullptr);

    // The first frame only starts the clip, so its time counts from there: two more frames reach
    // 0.1 s and eight more 0.5 s. Start and end each act on the frame that reaches their time.
    Frames(1, 0.05);  // the clip starts
    EXPECT_TRUE(anim_->IsPlaying("swing"));
    EXPECT_FALSE(trail->IsUpdating());
    Frames(2, 0.05);  // 0.1 s: the first start
    EXPECT_TRUE(trail->IsUpdating());
    EXPECT_FALSE(trail->isFading());
    Frames(8, 0.05);  // 0.5 s: its end
    EXPECT_TRUE(trail->isFading());
}

TEST_F(WeaponTrailTest, TheAutomaticControllerHandsTheHostToItsTrails) {
    auto a = hero_->AddComponent<ardenvale::AutoWeaponTrailController>();
    // The trail is made and parented after the controller was added, and the test never calls
    // SetHostInfo, so a state found after the frame must have come through the controller.
    auto t = Simple(0.03f);
    t->gameObject()->transform()->SetParent(hero_->transform());
    EXPECT_EQ(t->CurrentPlayingAnimationState(), nullptr);
    anim_->Play("swing");
    Frames(1, 0.01);
    EXPECT_EQ(t->CurrentPlayingAnimationState(), anim_->GetState("swing"));
    EXPECT_FALSE(t->IsUpdating()) << "it starts nothing";
}
