/*
 * Checks the Animator component and its AnimatorController: conditions, triggers, exit times,
 * fades, direct play calls and decoding from JSON. Tests build a controller in code or from text,
 * set it on an Animator, change parameters and step the engine, then look at the current or next
 * state and at the hips. Each pose clip holds the hips at a fixed x, so the measured x tells which
 * states are blended and by how much. Parameters are set after the controller and take effect in
 * the next step.
 */
#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include "AnimFixture.h"
#include "engine/assets/AssetError.h"

using namespace kestrel;
using anim_test::ExpectNear;
using anim_test::Pose;
using Mode = AnimatorConditionMode;
using Type = AnimatorControllerParameterType;

namespace {

class AnimatorTest : public anim_test::Rig {
protected:
    // Idle (hips at 0, loops) ⇄ Run (hips at 4, loops) on Speed; Jump from anywhere fades into Land
    // (hips at 8, once), which goes back to Idle at its end.
    std::shared_ptr<AnimatorController> Controller() {
        // Idle is added first and no default is named, which makes it the starting state. Speed
        // starts at 0, and both Speed conditions are strict, so at exactly 0.5 neither state
        // leaves for the other.
        auto c = std::make_shared<AnimatorController>("Hero");
        c->AddParameter("Speed", Type::Float);
        c->AddParameter("Jump", Type::Trigger);
        c->AddState("Idle", Pose("Idle", 0, 0, WrapMode::Loop));
        c->AddState("Run", Pose("Run", 4, 0, WrapMode::Loop));
        c->AddState("Land", Pose("Land", 8, 0, WrapMode::Once));
        c->AddTransition("Idle", "Run").AddCondition(Mode::Greater, "Speed", 0.5f);
        c->AddTransition("Run", "Idle").AddCondition(Mode::Less, "Speed", 0.5f);
        // This fade lasts 0.5 s, whereas the Speed transitions keep the default duration and
        // switch within a single step.
        auto& jump = c->AddAnyStateTransition("Land").AddCondition(Mode::If, "Jump");
        jump.duration = 0.5f;
        jump.canTransitionToSelf = true;  // a trigger left set would restart Land every frame
        // Has no condition, so the exit time alone decides. An exit time of 1 means one full play
        // of the clip.
        auto& back = c->AddTransition("Land", "Idle");
        back.hasExitTime = true;
        back.exitTime = 1;
        return c;
    }
    float HipsX() { return Hips()->localPosition().x; }
};

}  // namespace

TEST_F(AnimatorTest, TriggerFadesIntoAStateThatLeavesAtItsExitTime) {
    auto animator = hero->AddComponent<Animator>();
    animator->SetController(Controller());
    engine().Step(0.25);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Idle"));
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);

    animator->SetTrigger("Jump");
    // The transition starts during this step, so Land enters at time 0 with no weight yet and the
    // hips still read 0. The next two steps bring the fade to 0.25 / 0.5 and then to its end.
    engine().Step(0.25);
    ASSERT_TRUE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("Land"));
    EXPECT_NEAR(HipsX(), 0, 1e-4f);
    engine().Step(0.25);
    EXPECT_NEAR(HipsX(), 4, 1e-4f);  // half-way through the 0.5 s fade
    engine().Step(0.25);
    EXPECT_FALSE(animator->IsInTransition(0));
    AnimatorStateInfo land = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(land.IsName("Land"));
    EXPECT_EQ(land.shortNameHash, Animator::StringToHash("Land"));
    // Land has had two steps of 0.25 s since it was entered. Its time runs during the fade and
    // does not restart when the fade completes.
    EXPECT_FLOAT_EQ(land.normalizedTime, 0.5f);
    EXPECT_FLOAT_EQ(land.length, 1.0f);
    EXPECT_FALSE(land.loop);
    EXPECT_NEAR(HipsX(), 8, 1e-4f);

    // Since Land may transition to itself, a trigger that survived its first use would put the
    // state back to the start, and the time would not reach 0.75.
    engine().Step(0.25);  // the trigger was used up: Land goes on
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f);
    engine().Step(0.25);  // exit time 1 reached
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_NEAR(HipsX(), 0, 1e-4f);

    animator->SetTrigger("Jump");
    // Both calls come before the step, so the controller is never evaluated with the trigger set.
    animator->ResetTrigger("Jump");
    engine().Step(0.25);
    EXPECT_FALSE(animator->IsInTransition(0));
}

// Runs each row on a fresh controller with one parameter and one transition from A to B. The
// transition has no fade, so a single step is enough for B to be the current state when the
// condition holds. Rows with the value equal to the threshold pin down that Greater and Less are
// strict.
TEST_F(AnimatorTest, ConditionsTable) {
    struct Case {
        Type type;
        Mode mode;
        float threshold;
        float value;  // bools and triggers: 0 or 1
        bool fires;
    } cases[] = {
        {Type::Float, Mode::Greater, 0.5f, 0.6f, true},
        {Type::Float, Mode::Greater, 0.5f, 0.5f, false},
        {Type::Float, Mode::Less, 0.5f, 0.4f, true},
        {Type::Float, Mode::Less, 0.5f, 0.5f, false},
        {Type::Int, Mode::Equals, 3, 3, true},
        {Type::Int, Mode::Equals, 3, 2, false},
        {Type::Int, Mode::NotEqual, 3, 2, true},
        {Type::Int, Mode::NotEqual, 3, 3, false},
        {Type::Bool, Mode::If, 0, 1, true},
        {Type::Bool, Mode::If, 0, 0, false},
        {Type::Bool, Mode::IfNot, 0, 0, true},
        {Type::Bool, Mode::IfNot, 0, 1, false},
        {Type::Trigger, Mode::If, 0, 1, true},
        {Type::Trigger, Mode::If, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(k.type) << " mode "
                                        << static_cast<int>(k.mode) << " value " << k.value);
        auto c = std::make_shared<AnimatorController>();
        c->AddParameter("p", k.type);
        c->AddState("A", Pose("A", 0, 0, WrapMode::Loop));
        c->AddState("B", Pose("B", 1, 0, WrapMode::Loop));
        c->AddTransition("A", "B").AddCondition(k.mode, "p", k.threshold);
        auto animator = hero->AddComponent<Animator>();
        animator->SetController(c);
        // The setter has to match the declared type: a mismatched call only warns and leaves the
        // parameter as it was.
        switch (k.type) {
            case Type::Float:
                animator->SetFloat("p", k.value);
                break;
            case Type::Int:
                animator->SetInteger("p", static_cast<int>(k.value));
                break;
            case Type::Bool:
                animator->SetBool("p", k.value != 0);
                break;
            case Type::Trigger:
                // SetTrigger takes no value, so a row with value 0 just leaves the trigger unset.
                if (k.value != 0) animator->SetTrigger("p");
                break;
        }
        engine().Step(0.25);
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).IsName("B"), k.fires);
        // Taken off before the next row, so that two animators never pose the same bones.
        Object::DestroyImmediate(animator);
    }
}

TEST_F(AnimatorTest, ExitTimeOfALoopingStateIsPassedOncePerLoop) {
    auto c = Controller();
    // A second way from Idle to Run beside the one on Speed above 0.5. With Speed at 0.1 the older
    // transition stays shut, so a change to Run can come only from this one.
    auto& t = c->AddTransition("Idle", "Run");
    t.hasExitTime = true;
    t.exitTime = 0.5f;
    t.AddCondition(Mode::Greater, "Speed", -1);  // always true: only the exit time decides
    auto animator = hero->AddComponent<Animator>();
    animator->SetController(c);
    animator->SetFloat("Speed", 0.1f);
    engine().Step(0.25);
    engine().Step(0.25);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Run"));  // reached 0.5

    // A state entered past the mark waits for the next loop's pass.
    animator->Play("Idle", 0, 0.75f);
    engine().Step(0.25);  // 1.0
    engine().Step(0.25);  // 1.25
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    engine().Step(0.25);  // 1.5: the second loop passes 0.5
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Run"));
}

TEST_F(AnimatorTest, PlayCrossFadeAndParameterMistakes) {
    auto animator = hero->AddComponent<Animator>();
    animator->SetController(Controller());
    animator->SetFloat("Speed", 1);  // keeps Run from going back to Idle
    ASSERT_TRUE(animator->Play("Run"));
    engine().Step(0.25);
    EXPECT_NEAR(HipsX(), 4, 1e-4f);
    ASSERT_TRUE(animator->CrossFade("Land", 1.0f));
    // The fade was requested before the step, so the whole step counts: a quarter of the way from
    // 4 to 8 is 5. The trigger-driven fade above began inside its step and showed no movement in
    // that frame.
    engine().Step(0.25);
    EXPECT_NEAR(HipsX(), 4 + 0.25f * 4, 1e-4f);
    // Writes the pose again without advancing the fade, so x stays at 5.
    animator->Sample();
    EXPECT_NEAR(HipsX(), 5, 1e-4f);

    EXPECT_FALSE(animator->Play("Fly"));
    animator->SetFloat("Missing", 1);
    animator->SetBool("Speed", true);  // wrong type
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1.0f);
    // One warning for each mistake: the unknown state, the unknown parameter and the setter of the
    // wrong type. The count covers the whole test, so the calls before them must not have warned.
    EXPECT_EQ(Logged(LogType::Warning).size(), 3u);

    auto bad = std::make_shared<AnimatorController>();
    bad->AddState("A", nullptr);
    // The parameter was never declared. Building the controller accepts that; the check comes when
    // it is set on an animator.
    bad->AddTransition("A", "A").AddCondition(Mode::If, "nothing");
    EXPECT_THROW(animator->SetController(bad), std::invalid_argument);
}

TEST_F(AnimatorTest, ControllerFromJson) {
    std::map<std::string, std::shared_ptr<AnimationClip>> clips = {
        {"Idle", Pose("Idle", 0, 0, WrapMode::Loop)}, {"Run", Pose("Run", 4, 0, WrapMode::Loop)}};
    // Counts first because operator[] on the map would insert an empty entry for an unknown name.
    // A null result is what makes Decode reject the state's clip.
    auto lookup = [&](const std::string& n) { return clips.count(n) ? clips[n] : nullptr; };
    auto c = AnimatorController::Decode(R"({"format": 1, "name": "Hero",
      "parameters": [{"name": "Speed", "type": "float", "default": 0.25}, {"name": "Go", "type": "trigger"}],
      "defaultState": "Idle",
      "states": [
        {"name": "Run", "clip": "Run", "speed": 2},
        {"name": "Idle", "clip": "Idle",
         "transitions": [{"to": "Run", "duration": 0.5, "conditions": [{"mode": "greater", "parameter": "Speed", "threshold": 0.5}]}]}
      ],
      "anyStateTransitions": [{"to": "Idle", "conditions": [{"mode": "if", "parameter": "Go"}]}]})",
                                        "hero.controller", lookup);
    ASSERT_EQ(c->states().size(), 2u);
    // Idle is second in the list, so the index has to come from "defaultState" and not from the
    // order of the states.
    EXPECT_EQ(c->defaultStateIndex(), 1);
    EXPECT_FLOAT_EQ(c->states()[0].speed, 2);
    EXPECT_FLOAT_EQ(c->states()[1].transitions[0].duration, 0.5f);
    auto animator = hero->AddComponent<Animator>();
    animator->SetController(c);
    // The animator takes the parameter's default from the controller before any setter is called.
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.25f);
    animator->SetFloat("Speed", 1);
    engine().Step(0.25);
    // The transition lasts 0.5 s and has only just begun, so Run is still the next state and not
    // the current one.
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("Run"));

    // Pairs a faulty text with the JSON path the error has to name. An undeclared parameter, or a
    // mode that does not suit its type, is reported at the whole "conditions" array, while an
    // unknown mode word is reported at its own element. In that row "x" is undeclared too, so the
    // mode has to be checked first.
    struct Case {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"format": 1, "states": []})", "$.states"},
        {R"({"format": 1, "states": [{"name": "A", "clip": "Walk"}]})", "$.states[0].clip"},
        {R"({"format": 1, "states": [{"name": "A"}, {"name": "A"}]})", "$.states[1].name"},
        {R"({"format": 1, "states": [{"name": "A", "transitions": [{"to": "B"}]}]})",
         "$.states[0].transitions[0].to"},
        {R"({"format": 1, "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"mode": "if", "parameter": "x"}]}]}]})",
         "$.states[0].transitions[0].conditions"},
        {R"({"format": 1, "parameters": [{"name": "x", "type": "float"}],
             "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"mode": "if", "parameter": "x"}]}]}]})",
         "$.states[0].transitions[0].conditions"},
        {R"({"format": 1, "states": [{"name": "A"}], "anyStateTransitions": [{"to": "A", "conditions": [{"mode": "above", "parameter": "x"}]}]})",
         "$.anyStateTransitions[0].conditions[0].mode"},
        {R"({"format": 1, "parameters": [{"name": "x", "type": "double"}], "states": [{"name": "A"}]})",
         "$.parameters[0].type"},
        {R"({"format": 1, "states": [{"name": "A"}], "defaultState": "B"})", "$.defaultState"},
        {R"({"format": 1, "states": [{"name": "A", "transitions": [{"to": "A", "duration": -1}]}]})",
         "$.states[0].transitions[0].duration"},
        {R"({"format": 3, "states": [{"name": "A"}]})", "$.format"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        try {
            AnimatorController::Decode(k.json, "bad.controller", lookup);
            // Reached only if Decode returns normally; without it, accepted bad input would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            EXPECT_EQ(e.jsonPath(), k.path) << e.what();
        }
    }
}
