/*
 * Checks the Animation component frame by frame: the pose it writes to a hips and spine pair, the
 * weights of its states, the events it sends and its trip through an object template. A typical
 * test puts an Animation on hero, gives it clips, plays one by name, advances time with
 * engine().Step and then reads the bone transforms. Expected numbers follow from the running total
 * of those steps, so adding or resizing a step shifts the later expectations in the same test.
 * Walk lasts one second, carrying the hips from x 0 to 2 and turning the spine from 0 to 90
 * degrees about y.
 */
#include "engine/anim/Animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnimFixture.h"
#include "engine/anim/AnimComponents.h"
#include "engine/anim/IAnimationEventReceiver.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Time.h"

using namespace kestrel;
using anim_test::ExpectNear;

namespace {

struct Heard {
    std::string function;
    float time;
    std::string text;
    float f;
    int i;
    int64_t frame;
};

class EventLog : public Behaviour, public IAnimationEventReceiver {
public:
    // An event without a state is stored with time -1 instead of being dereferenced. The frame
    // number lets a test tell two events in one frame from events in neighbouring frames.
    void OnAnimationEvent(const AnimationEvent& e) override {
        heard.push_back({e.functionName, e.animationState ? e.animationState->time : -1, e.stringParameter,
                         e.floatParameter, e.intParameter, Time::frameCount});
    }
    std::vector<Heard> heard;
};

// Reads the hips' position in its late update: what code after the animation step sees.
class LateReader : public Behaviour {
public:
    // Must be set before the next frame runs, because LateUpdate dereferences it without a check.
    Transform* target = nullptr;
    std::vector<float> seen;
    void LateUpdate() override { seen.push_back(target->localPosition().x); }
};

class AnimationTest : public anim_test::Rig {};

}  // namespace

TEST_F(AnimationTest, PosesATwoBoneHierarchyAtGivenTimes) {
    auto anim = hero->AddComponent<Animation>();
    anim->AddClip(Walk());
    ASSERT_TRUE(anim->Play("Walk"));
    EXPECT_TRUE(anim->IsPlaying("Walk"));

    engine().Step(0.25);
    ExpectNear(Hips()->localPosition(), {0.5f, 0, 0});
    ExpectNear(Spine()->localRotation(), Quaternion::AngleAxis(22.5f, Vector3::up()));
    // The spine's tip in world space follows both bones.
    const float r = 22.5f * Mathf::Deg2Rad;
    // The hips are at x 0.5, the spine sits 1 above them, and its local z axis is turned by 22.5
    // degrees: the tip lands near (0.883, 1, 0.924).
    ExpectNear(Spine()->TransformPoint({0, 0, 1}), {0.5f + std::sin(r), 1, std::cos(r)});

    engine().Step(0.25);
    ExpectNear(Hips()->localPosition(), {1, 0, 0});
    ExpectNear(Spine()->rotation(), Quaternion::AngleAxis(45, Vector3::up()));
    EXPECT_FLOAT_EQ((*anim)["Walk"]->normalizedTime(), 0.5f);

    // Played once: past the end the last pose stays, the state stops and rewinds.
    engine().Step(0.75);  // capped at the maximum frame time, 1/3 s: still inside the clip
    // The total is now 0.5 + 0.333 + 0.25 = 1.083 s, past the one-second end.
    engine().Step(0.25);
    ExpectNear(Hips()->localPosition(), {2, 0, 0});
    ExpectNear(Spine()->localRotation(), Quaternion::AngleAxis(90, Vector3::up()));
    EXPECT_FALSE(anim->isPlaying());
    // An exact zero: the rewind sets the time and does not wrap 1.083 round to 0.083.
    EXPECT_EQ(anim->GetState("Walk")->time, 0.0f);
}

TEST_F(AnimationTest, WrapModesDecideThePoseAfterTheEnd) {
    struct Case {
        WrapMode mode;
        float hipsX;
        bool playing;
    } cases[] = {
        {WrapMode::Once, 2.0f, false},
        {WrapMode::Loop, 0.5f, true},
        {WrapMode::PingPong, 1.5f, true},
        {WrapMode::ClampForever, 2.0f, true},
    };
    // Five steps make 1.25 s on a one-second clip. Loop wraps to 0.25 s and x 0.5, PingPong runs
    // back to 0.75 s and x 1.5, while Once and ClampForever both show the end pose and differ only
    // in whether the state still counts as playing.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto anim = hero->AddComponent<Animation>();
        auto state = anim->AddClip(Walk());
        state->wrapMode = c.mode;
        anim->Play("Walk");
        for (int i = 0; i < 5; ++i)
            engine().Step(0.25);  // 1.25 s
        EXPECT_NEAR(Hips()->localPosition().x, c.hipsX, 1e-4f);
        EXPECT_EQ(anim->isPlaying(), c.playing);
        // Removed at once so that the next case's component is the only one writing to the hips.
        Object::DestroyImmediate(anim);
    }
    // Without a mode of its own a state takes the component's, then the clip's.
    auto anim = hero->AddComponent<Animation>();
    auto clip = Walk();
    clip->wrapMode = WrapMode::Loop;
    anim->AddClip(clip);
    // The component's mode has to win here: under the clip's own Loop the hips would be at 0.5
    // after 1.25 s, not at 2.
    anim->wrapMode = WrapMode::ClampForever;
    anim->Play("Walk");
    for (int i = 0; i < 5; ++i)
        engine().Step(0.25);
    EXPECT_NEAR(Hips()->localPosition().x, 2.0f, 1e-4f);
    // Default hands the choice back to the clip. The result also shows that the state's time kept
    // counting while the pose was clamped: 1.25 + 0.25 = 1.5 s, which loops to 0.5 s and x 1.
    anim->wrapMode = WrapMode::Default;
    engine().Step(0.25);  // 1.5 s looped
    EXPECT_NEAR(Hips()->localPosition().x, 1.0f, 1e-4f);
}

TEST_F(AnimationTest, CrossFadeMovesTheWeightsOverTheFade) {
    auto anim = hero->AddComponent<Animation>();
    anim->AddClip(anim_test::Pose("A", 1, 0, WrapMode::Loop));
    anim->AddClip(anim_test::Pose("B", 3, 90, WrapMode::Loop));
    anim->Play("A");
    engine().Step(0.25);
    ExpectNear(Hips()->localPosition(), {1, 0, 0});

    ASSERT_TRUE(anim->CrossFade("B", 1.0f));
    struct Frame {
        float a, b;
    } frames[] = {{0.75f, 0.25f}, {0.5f, 0.5f}, {0.25f, 0.75f}};
    // Each step is a quarter of the one-second fade, so weight moves from A to B by 0.25 a frame.
    // The first row gives x = 0.75 * 1 + 0.25 * 3 = 1.5. A counts as playing until the fourth step
    // takes its weight to zero.
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.b);
        engine().Step(0.25);
        EXPECT_NEAR(anim->GetState("A")->weight, f.a, 1e-5f);
        EXPECT_NEAR(anim->GetState("B")->weight, f.b, 1e-5f);
        EXPECT_NEAR(Hips()->localPosition().x, f.a * 1 + f.b * 3, 1e-4f);
        // Rotations blend along the arc: the spine turns b × 90°, not a shortened lerp.
        ExpectNear(Spine()->localRotation(), Quaternion::AngleAxis(f.b * 90, Vector3::up()));
        EXPECT_TRUE(anim->IsPlaying("A"));
    }
    engine().Step(0.25);
    EXPECT_FALSE(anim->IsPlaying("A"));
    EXPECT_TRUE(anim->IsPlaying("B"));
    EXPECT_FLOAT_EQ(anim->GetState("B")->weight, 1.0f);
    ExpectNear(Hips()->localPosition(), {3, 0, 0});

    // Weights that do not sum to one are normalised.
    anim->GetState("A")->enabled = true;
    anim->GetState("A")->weight = 3;
    anim->Sample();
    EXPECT_NEAR(Hips()->localPosition().x, (3 * 1 + 1 * 3) / 4.0f, 1e-4f);
}

TEST_F(AnimationTest, EventsFireOncePerPassWhileLooping) {
    auto clip = std::make_shared<AnimationClip>("Loop");
    clip->length = 1;
    clip->wrapMode = WrapMode::Loop;
    // Added out of time order on purpose: the expected sequence below is by time, not by
    // insertion.
    clip->AddEvent({0.5f, "Hit", "left", 0.5f, 7});
    clip->AddEvent({0.0f, "Start", ""});
    clip->AddEvent({0.75f, "Nobody", ""});
    auto log = hero->AddComponent<EventLog>();
    std::vector<std::string> messages;
    // A second way for an event to arrive: a handler registered under the function name, which
    // gets the string parameter. Only "Hit" has one, so "Nobody" is left without a listener once
    // the log is gone.
    auto other = hero->AddComponent<Behaviour>();
    other->RegisterMessage("Hit", [&](const std::string& s) { messages.push_back(s); });
    auto anim = hero->AddComponent<Animation>();
    anim->AddClip(clip);
    anim->Play("Loop");

    // Frames over [0, .25) [.25, .5) [.5, .75) [.75, 1.0625) [1.0625, 1.3125) ... [1.5625, 1.8125).
    const double steps[] = {0.25, 0.25, 0.25, 0.3125, 0.25, 0.25, 0.25};
    for (double dt : steps)
        engine().Step(dt);
    std::vector<std::string> got;
    for (const Heard& h : log->heard)
        got.push_back(h.function);
    // The receiver hears every event, "Nobody" included.
    ASSERT_EQ(got, std::vector<std::string>({"Start", "Hit", "Nobody", "Start", "Hit", "Nobody"}));
    EXPECT_EQ(log->heard[0].frame, 1);
    EXPECT_EQ(log->heard[1].frame, 3);
    EXPECT_EQ(log->heard[2].frame, 4);
    EXPECT_EQ(log->heard[3].frame, 4);  // the wrap inside one frame, after the event before it
    EXPECT_EQ(log->heard[5].frame, 7);
    EXPECT_EQ(log->heard[1].text, "left");
    EXPECT_FLOAT_EQ(log->heard[1].f, 0.5f);
    EXPECT_EQ(log->heard[1].i, 7);
    EXPECT_EQ(messages, std::vector<std::string>({"left", "left"}));

    // An event with no receiver at all is reported once, though it fires on two more passes.
    Object::DestroyImmediate(log);
    // Time runs from 1.8125 to 3.8125 s, passing "Hit" at 2.5 and 3.5 (two more messages, four in
    // all) and "Nobody" at 2.75 and 3.75.
    for (int i = 0; i < 8; ++i)
        engine().Step(0.25);
    EXPECT_EQ(messages.size(), 4u);
    int warnings = 0;
    for (const auto& w : Logged(LogType::Warning))
        warnings += w.find("\"Nobody\"") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(AnimationTest, SampleWritesThePoseAtOnceAndLateUpdateSeesThisFramesPose) {
    auto anim = hero->AddComponent<Animation>();
    anim->AddClip(Walk());
    anim->Play("Walk");
    anim->GetState("Walk")->time = 0.5f;
    anim->Sample();  // no frame has run
    ExpectNear(Hips()->localPosition(), {1, 0, 0});
    EXPECT_FLOAT_EQ(anim->GetState("Walk")->time, 0.5f);

    auto reader = hero->AddComponent<LateReader>();
    reader->target = Hips();
    engine().Step(0.25);
    ASSERT_EQ(reader->seen.size(), 1u);
    // The frame moved the time from 0.5 to 0.75 s. A late update that ran before the animation
    // step would have recorded the sampled 1.0.
    EXPECT_NEAR(reader->seen[0], 1.5f, 1e-4f);
}

TEST_F(AnimationTest, PlaysTheDefaultClipAutomaticallyAndStops) {
    auto anim = hero->AddComponent<Animation>();
    // Setting the default clip also adds it to the component's clips, so no AddClip call is needed
    // before playing it by name.
    anim->SetClip(Walk());
    EXPECT_EQ(anim->GetClipCount(), 1);
    engine().Step(0.25);  // Start plays it; the first frame advances it
    EXPECT_TRUE(anim->IsPlaying("Walk"));
    ExpectNear(Hips()->localPosition(), {0.5f, 0, 0});
    anim->Stop();
    engine().Step(0.25);
    EXPECT_FALSE(anim->isPlaying());
    ExpectNear(Hips()->localPosition(), {0.5f, 0, 0});  // stopping leaves the pose
    EXPECT_FALSE(anim->Play("Missing"));
    EXPECT_EQ(anim->GetState("Missing"), nullptr);

    auto quiet = GameObject::Create("Quiet");
    auto other = quiet->AddComponent<Animation>();
    // Has to be cleared before the first frame, since that is when the default clip would be
    // started.
    other->playAutomatically = false;
    other->SetClip(Walk());
    engine().Step(0.25);
    EXPECT_FALSE(other->isPlaying());
}

TEST_F(AnimationTest, TemplatesCarryPlayAutomaticallyAndWrapMode) {
    // Registered before parsing, so that the type name "Animation" and its fields can be found.
    RegisterAnimComponents();
    auto t = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Hero", "components": [
        {"type": "Animation", "fields": {"playAutomatically": false, "wrapMode": 2}}]}})",
                                   "hero.json");
    auto made = Instantiate(t);
    auto anim = made->GetComponent<Animation>();
    ASSERT_NE(anim, nullptr);
    EXPECT_FALSE(anim->playAutomatically);
    EXPECT_EQ(anim->wrapMode, WrapMode::Loop);
    // Compact output has no spaces after colons, and the searched fragments rely on that.
    std::string json = ObjectTemplate::FromObject(*made)->ToJson(false);
    EXPECT_NE(json.find(R"("type":"Animation")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("wrapMode":2)"), std::string::npos) << json;
}
