/*
 * Drives a button with simulated pointer input and single frame steps, and checks when its click,
 * double-click and delay events fire and how its scale moves. MakeButton sets the serialized
 * fields through FieldWriter and adds listeners that note Time::time in the fixture's vectors,
 * which the tests then count and compare. Down, Up and Click take effect on the next frame, so a
 * Step or Run has to follow before anything is checked. Durations are tested as windows one frame
 * wide, because a change can be seen only at a frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FieldWriter.h"
#include "UiFixture.h"
#include "engine/core/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "ui/BriskButton.h"

using namespace kestrel;
using ardenvale::Brisk::UI::BriskButton;
using ui_test::FieldReader;
using ui_test::FieldWriter;

namespace {

class BriskButtonTest : public ui_test::UiTest {
protected:
    // A button with an image at the screen centre; the fields are set like a template sets them.
    std::shared_ptr<BriskButton> MakeButton(FieldWriter fields = {}) {
        auto go = MakeImage("Button", centre_);
        auto b = go->AddComponent<BriskButton>();
        // The fields are written before the first engine step, so start-up already sees them.
        fields.Into(*b);
        b->OnClick()->AddListener([this](std::shared_ptr<BriskButton> s) {
            clicks_.push_back(Time::time);
            sender_ = s;
        });
        b->OnDoubleClick()->AddListener(
            [this](std::shared_ptr<BriskButton>) { doubles_.push_back(Time::time); });
        b->OnDelay()->AddListener([this](std::shared_ptr<BriskButton>) { delays_.push_back(Time::time); });
        return b;
    }
    Vector3 ScaleOf(const std::shared_ptr<BriskButton>& b) { return b->transform()->localScale(); }

    Vector2 centre_{640, 360};
    // Times are kept instead of counters, so a test can check how many events came and also when.
    std::vector<double> clicks_, doubles_, delays_;
    std::shared_ptr<BriskButton> sender_;
};

// The button is made without MakeButton, so no field has been written. Reading goes through
// Serialize() and shows the defaults as a template would meet them.
TEST_F(BriskButtonTest, FieldsHaveTheirDefaults) {
    auto b = MakeImage("Button", centre_)->AddComponent<BriskButton>();
    FieldReader r;
    b->Serialize(r);
    EXPECT_EQ(r.Get<bool>("isActive"), true);
    // The stored type has to match exactly, so the target is asked for as a Component pointer even
    // though it later refers to a transform.
    EXPECT_EQ(r.Get<std::shared_ptr<Component>>("_tweenTarget"), nullptr);
    EXPECT_EQ(r.Get<bool>("_showPressed"), false);
    EXPECT_EQ(r.Get<Vector3>("_pressed"), Vector3(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(r.Get<float>("_pressedDuration"), 0.2f);
    EXPECT_EQ(r.Get<bool>("_showDiverge"), false);
    EXPECT_EQ(r.Get<Vector3>("_diverge"), Vector3(1.15f, 1.4f, 1.1f));
    EXPECT_EQ(r.Get<float>("_divergeDuration"), 0.2f);
    EXPECT_EQ(r.Get<float>("_clickDelay"), 0.1f);
    // Matches the nine fields checked above, so a newly serialized field fails here until its
    // default is added.
    EXPECT_EQ(r.values.size(), 9u);
    // The target is the button's own rectangle once started.
    engine().Step(kDt);
    EXPECT_EQ(b->tweenTarget().get(), b->transform());
}

// Press, hold for `hold` seconds, release: the pressed scale is reached after the press duration
// however short the hold, and the spring-back starts at the later of the two.
TEST_F(BriskButtonTest, PressReachesThePressedScaleThenSpringsBack) {
    // One hold is shorter than the 0.2 s press and one is longer. After 0.06 s the button is still
    // shrinking, so the spring-back waits for the pressed scale. After 0.5 s it has long been
    // reached, so the release starts the spring-back.
    for (double hold : {0.06, 0.5}) {
        SCOPED_TRACE(hold);
        auto b = MakeButton(FieldWriter().Set("_showPressed", true));
        engine().Step(kDt);  // start-up records the scale
        Down(centre_);
        engine().Step(kDt);
        const double pressedAt = Time::time;
        // -1 means "not seen yet". If the button never springs back, the loop ends after 100
        // frames and the negative time fails the checks below.
        double reachedAt = -1, backAt = -1, releasedAt = -1;
        float lowest = 1.0f;
        for (int i = 0; i < 100 && backAt < 0; ++i) {
            // The small slack covers rounding in the summed frame times, which could otherwise
            // delay the release by a whole frame.
            if (releasedAt < 0 && Time::time - pressedAt >= hold - 1e-9) {
                Up(centre_);
                releasedAt = Time::time + kDt;  // delivered on the next frame
            }
            engine().Step(kDt);
            Vector3 s = ScaleOf(b);
            lowest = std::min(lowest, s.x);
            if (reachedAt < 0 && s == Vector3(0.9f, 0.9f, 0.9f)) reachedAt = Time::time;
            // Full size counts as "back" only after the pressed scale and the release, because the
            // button also has that size before the press shows.
            if (reachedAt >= 0 && releasedAt >= 0 && s == Vector3::one()) backAt = Time::time;
        }
        EXPECT_FLOAT_EQ(lowest, 0.9f);
        // The end may come up to one frame late but not early. The 1e-6 allows for rounding.
        EXPECT_GE(reachedAt - pressedAt, 0.2 - 1e-6);
        EXPECT_LT(reachedAt - pressedAt, 0.2 + kDt);
        double springStart = std::max(reachedAt, releasedAt);
        EXPECT_GE(backAt - springStart, 0.2 - 1e-6);
        EXPECT_LT(backAt - springStart, 0.2 + kDt);
        // The next round puts a new button at the same spot, so the old one has to be gone before
        // it is pressed.
        Object::DestroyImmediate(b->gameObjectRef());
    }
}

TEST_F(BriskButtonTest, ANewPressStopsTheSpringBackWhereItStands) {
    auto b = MakeButton(FieldWriter().Set("_showPressed", true));
    engine().Step(kDt);
    Down(centre_);
    Up(centre_);
    // Of the 0.3 s, the press takes 0.2 s even though the release came at once, which leaves the
    // 0.2 s spring-back about half done.
    Run(0.3);  // pressed scale reached, spring-back under way
    float during = ScaleOf(b).x;
    ASSERT_GT(during, 0.9f);
    ASSERT_LT(during, 1.0f);
    Down(centre_);
    engine().Step(kDt);
    // Half a press duration is enough to tell the directions apart: a spring-back still running
    // would have raised the scale above the value noted before.
    Run(0.1);
    EXPECT_LT(ScaleOf(b).x, during);  // going down again, not fighting the spring-back
    Run(0.3);
    EXPECT_EQ(ScaleOf(b), Vector3(0.9f, 0.9f, 0.9f));  // held
}

TEST_F(BriskButtonTest, TwoQuickClicksRaiseOneClickAndOneDoubleClick) {
    auto b = MakeButton();
    Click(centre_);
    engine().Step(kDt);
    Click(centre_);
    engine().Step(0.05);
    // The second click comes one frame after the first, inside the 0.1 s cool-down, so it raises
    // no click. It still completes the double-click, which the cool-down does not hold back.
    EXPECT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(doubles_.size(), 1u);
    EXPECT_EQ(sender_, b);

    // Past the double-click time and the cool-down: a plain click again.
    Run(0.5);
    Click(centre_);
    engine().Step(kDt);
    EXPECT_EQ(clicks_.size(), 2u);
    EXPECT_EQ(doubles_.size(), 1u);

    // Two clicks 0.15 s apart: past the cool-down, within the double-click time.
    Run(0.5);
    Click(centre_);
    engine().Step(kDt);
    Run(0.14);
    Click(centre_);
    engine().Step(kDt);
    // Both clicks count this time, from 2 to 4, and the second also raises a double-click, from 1
    // to 2.
    EXPECT_EQ(clicks_.size(), 4u);
    EXPECT_EQ(doubles_.size(), 2u);
}

TEST_F(BriskButtonTest, InactiveButtonNeitherScalesNorRaisesEvents) {
    auto b =
        MakeButton(FieldWriter().Set("isActive", false).Set("_showPressed", true).Set("_showDiverge", true));
    engine().Step(kDt);
    // The diverge effect adds its copy under the canvas, so a changed child count would give it
    // away.
    int children = canvasObject_->transform()->childCount();
    Down(centre_);
    engine().Step(kDt);
    Run(0.1);
    Up(centre_);
    // Checked on each frame, because an effect that starts and ends in between would not show in a
    // single check at the end.
    for (int i = 0; i < 60; ++i) {
        engine().Step(kDt);
        ASSERT_EQ(ScaleOf(b), Vector3::one());
        ASSERT_EQ(canvasObject_->transform()->childCount(), children);
    }
    Click(centre_);
    Click(centre_);
    // Longer than the 0.8 s after which OnDelay would come with the default diverge duration.
    Run(1.0);
    EXPECT_TRUE(clicks_.empty());
    EXPECT_TRUE(doubles_.empty());
    EXPECT_TRUE(delays_.empty());
    EXPECT_EQ(ScaleOf(b), Vector3::one());
}

TEST_F(BriskButtonTest, DivergeCopyFadesGrowsAndGoesWithOnDelayAfterFourDurations) {
    auto b = MakeButton(FieldWriter().Set("_showDiverge", true));
    b->transform()->SetLocalScale({1, 1, 1});
    Vector3 at = b->transform()->localPosition();
    engine().Step(kDt);
    Click(centre_);
    engine().Step(kDt);
    ASSERT_EQ(clicks_.size(), 1u);
    const double clickedAt = clicks_[0];

    auto* parent = canvasObject_->transform();
    // The button and its copy. The copy is the last child, which is why it is found at index 1.
    ASSERT_EQ(parent->childCount(), 2);
    // The reference is held so that IsDestroyed() can still be asked after the copy has left the
    // canvas.
    auto copy = parent->GetChild(1)->gameObject()->ref();
    EXPECT_EQ(copy->transform()->localPosition(), at);
    EXPECT_EQ(copy->layer(), canvasObject_->layer());
    EXPECT_EQ(copy->GetComponent<BriskButton>(), nullptr);  // removed at the end of the click frame
    auto group = copy->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);

    float lastAlpha = 1.0f, lastScaleY = 1.0f;
    double goneAt = -1;
    for (int i = 0; i < 100 && goneAt < 0; ++i) {
        engine().Step(kDt);
        // Asked first, because the group and transform read below belong to the copy. The loop
        // ends on the frame in which it goes.
        if (copy->IsDestroyed()) {
            goneAt = Time::time;
            break;
        }
        // Strictly lower on each frame, so a fade that pauses or starts late fails as well.
        EXPECT_LT(group->alpha(), lastAlpha);
        EXPECT_GT(copy->transform()->localScale().y, lastScaleY);
        lastAlpha = group->alpha();
        lastScaleY = copy->transform()->localScale().y;
    }
    ASSERT_EQ(delays_.size(), 1u);
    // Four times the default diverge duration of 0.2 s gives 0.8 s, counted from the click event.
    EXPECT_GE(delays_[0] - clickedAt, 0.8 - 1e-6);
    EXPECT_LT(delays_[0] - clickedAt, 0.8 + kDt);
    EXPECT_EQ(goneAt, delays_[0]);
    EXPECT_EQ(parent->childCount(), 1);
    EXPECT_EQ(ScaleOf(b), Vector3::one());  // the original is not scaled by the effect
}

TEST_F(BriskButtonTest, ClicksDuringTheDivergeEffectReachTheButtonUnderTheCopy) {
    auto b = MakeButton(FieldWriter().Set("_showDiverge", true));
    Click(centre_);
    engine().Step(kDt);
    // Half of the effect's 0.8 s. The copy covers the button at this point, so the click gets
    // through only if the copy takes no pointer input.
    Run(0.4);  // the copy is large and on top now
    ASSERT_EQ(canvasObject_->transform()->childCount(), 2);
    Click(centre_);
    engine().Step(kDt);
    EXPECT_EQ(clicks_.size(), 2u);
}

// A component that templates do not know: the object cannot be copied.
struct Unregistered : Behaviour {};

// A failed copy must not swallow the events: the click is raised, one exception is logged, no
// partial copy stays under the canvas, and OnDelay still arrives for listeners that wait for it.
TEST_F(BriskButtonTest, AFailedDivergeCopyIsLoggedAndTheClickStillCounts) {
    auto b = MakeButton(FieldWriter().Set("_showDiverge", true));
    b->gameObject()->AddComponent<Unregistered>();
    Click(centre_);
    engine().Step(kDt);
    EXPECT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(canvasObject_->transform()->childCount(), 1);
    EXPECT_EQ(Logged(LogType::Exception).size(), 1u);
    Run(1.0);
    EXPECT_EQ(delays_.size(), 1u);
}

TEST_F(BriskButtonTest, CoolDownBlocksClicksAndIsLiftedWhenEnabledAgain) {
    auto b = MakeButton();
    Click(centre_);
    engine().Step(kDt);
    Run(0.4);  // out of the double-click time
    Click(centre_);
    engine().Step(kDt);
    ASSERT_EQ(clicks_.size(), 2u);
    Click(centre_);  // 0.02 s later: inside the cool-down
    engine().Step(kDt);
    EXPECT_EQ(clicks_.size(), 2u);

    Run(0.4);
    Click(centre_);
    engine().Step(kDt);
    ASSERT_EQ(clicks_.size(), 3u);
    // Switching the button off and on clears the cool-down. The next click comes as soon as the
    // blocked one above did, yet it counts.
    b->SetEnabled(false);
    b->SetEnabled(true);
    Click(centre_);
    engine().Step(kDt);
    EXPECT_EQ(clicks_.size(), 4u);
}

TEST_F(BriskButtonTest, EventsCanBeReplacedAndCleared) {
    auto b = MakeButton();
    auto shared = std::make_shared<ardenvale::Brisk::UI::BriskButtonEvent>();
    int sharedCalls = 0;
    shared->AddListener([&](std::shared_ptr<BriskButton>) { ++sharedCalls; });
    // The button uses the given event object itself, not a copy of its listeners, so the same
    // event comes back from OnClick().
    b->SetOnClick(shared);
    EXPECT_EQ(b->OnClick(), shared);
    Click(centre_);
    engine().Step(kDt);
    EXPECT_EQ(sharedCalls, 1);
    EXPECT_TRUE(clicks_.empty());  // the listener of the replaced event is not called

    b->RemoveAllListeners();
    EXPECT_EQ(b->OnClick()->GetListenerCount(), 0);
    EXPECT_EQ(b->OnDoubleClick()->GetListenerCount(), 0);
    EXPECT_EQ(b->OnDelay()->GetListenerCount(), 0);
    // Setting null still leaves an event in place, so callers can add listeners without checking
    // first.
    b->SetOnDelay(nullptr);
    ASSERT_NE(b->OnDelay(), nullptr);
}

}  // namespace
