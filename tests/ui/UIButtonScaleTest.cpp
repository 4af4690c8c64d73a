/*
 * Drives a button's press and click feedback with pointer events and stepped frames, then checks
 * the scales that result. Pointer calls are followed by steps of kDt, so a scale is read only
 * after enough frames have run for its tween. The cases cover the stored defaults, the shrink and
 * return of a chosen target, the growing copy that a click leaves on the canvas, and the
 * difference between the component's own flag and the behaviour's enabled state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FieldWriter.h"
#include "UiFixture.h"
#include "engine/core/Time.h"
#include "ui/UIButtonScale.h"

using namespace kestrel;
using ardenvale::Brisk::UI::UIButtonScale;
using ui_test::FieldReader;

namespace {

class UIButtonScaleTest : public ui_test::UiTest {
protected:
    // Both the element's place and the pointer position, so every press lands on the element.
    Vector2 centre_{640, 360};
};

TEST_F(UIButtonScaleTest, FieldsHaveTheirDefaults) {
    auto s = MakeImage("Element", centre_)->AddComponent<UIButtonScale>();
    FieldReader r;
    s->Serialize(r);
    EXPECT_EQ(r.Get<std::shared_ptr<Component>>("tweenTarget"), nullptr);
    EXPECT_EQ(r.Get<bool>("showPressed"), false);
    EXPECT_EQ(r.Get<Vector3>("pressed"), Vector3(0.97f, 0.97f, 0.97f));
    EXPECT_EQ(r.Get<float>("pressedDuration"), 0.2f);
    EXPECT_EQ(r.Get<bool>("showDiverge"), false);
    EXPECT_EQ(r.Get<Vector3>("diverge"), Vector3(1.15f, 1.4f, 1.1f));
    EXPECT_EQ(r.Get<float>("divergeDuration"), 0.2f);
    // Equals the seven names read above, so a field added to Serialize fails here until its
    // default is checked too.
    EXPECT_EQ(r.values.size(), 7u);
    EXPECT_FALSE(s->Enabled());
}

TEST_F(UIButtonScaleTest, PressFeelOnAChosenTarget) {
    auto element = MakeImage("Element", centre_);
    auto icon = MakeRect("Icon", centre_, {20, 20}, element.get());
    auto s = element->AddComponent<UIButtonScale>();
    s->showPressed = true;
    s->tweenTarget = std::static_pointer_cast<RectTransform>(icon->transformRef());
    // A resting scale other than 1 shows that the pressed scale is absolute (0.97, not 2 x 0.97 =
    // 1.94) and that release restores the scale found before the press.
    icon->transform()->SetLocalScale({2, 2, 2});
    engine().Step(kDt);
    Down(centre_);
    engine().Step(kDt);
    Run(0.1);
    // Released about half way through the 0.2 s shrink, which still runs to its end before the
    // return starts.
    Up(centre_);
    Run(0.2);
    EXPECT_EQ(element->transform()->localScale(), Vector3::one());
    Vector3 mid = icon->transform()->localScale();
    EXPECT_GT(mid.x, 0.97f);  // on its way back to 2 after reaching 0.97
    EXPECT_LT(mid.x, 2.0f);
    Run(0.2);
    EXPECT_EQ(icon->transform()->localScale(), Vector3(2, 2, 2));
}

// The shrink outlives a component removed mid-press: it ends at the pressed scale and nothing
// springs back for a component that is gone.
TEST_F(UIButtonScaleTest, ARemovedComponentLeavesItsTargetPressed) {
    auto element = MakeImage("Element", centre_);
    auto icon = MakeRect("Icon", centre_, {20, 20}, element.get());
    auto s = element->AddComponent<UIButtonScale>();
    s->showPressed = true;
    s->tweenTarget = std::static_pointer_cast<RectTransform>(icon->transformRef());
    engine().Step(kDt);
    Down(centre_);
    engine().Step(kDt);
    Up(centre_);
    engine().Step(kDt);  // released before the shrink has finished
    Object::DestroyImmediate(s);
    s.reset();
    // Longer than the 0.2 s shrink, leaving time for a wrong spring back to show.
    Run(0.5);
    EXPECT_EQ(icon->transform()->localScale(), Vector3(0.97f, 0.97f, 0.97f));
}

TEST_F(UIButtonScaleTest, DelayClickComesWhenTheCopyHasGrownInTheFrameItGoes) {
    auto element = MakeImage("Element", centre_);
    auto s = element->AddComponent<UIButtonScale>();
    s->showDiverge = true;
    std::vector<double> delayed;
    std::vector<bool> copyAliveThen;
    s->onDelayClick().AddListener([&] {
        delayed.push_back(Time::time);
        // Two children are the element and its copy.
        copyAliveThen.push_back(canvasObject_->transform()->childCount() == 2);
    });
    engine().Step(kDt);
    Click(centre_);
    engine().Step(kDt);
    const double clickedAt = Time::time;
    ASSERT_EQ(canvasObject_->transform()->childCount(), 2);
    // Holding a reference lets the loop ask IsDestroyed after the copy has left the canvas.
    auto copy = canvasObject_->transform()->GetChild(1)->gameObject()->ref();
    EXPECT_EQ(copy->GetComponent<UIButtonScale>(), nullptr);
    double goneAt = -1;
    for (int i = 0; i < 100 && goneAt < 0; ++i) {
        engine().Step(kDt);
        if (copy->IsDestroyed()) goneAt = Time::time;
    }
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_TRUE(copyAliveThen[0]);
    EXPECT_EQ(delayed[0], goneAt);
    // The call belongs to the first frame at least 0.8 s after the click; the small tolerance
    // absorbs rounding of summed steps.
    EXPECT_GE(delayed[0] - clickedAt, 0.8 - 1e-6);
    EXPECT_LT(delayed[0] - clickedAt, 0.8 + kDt);
}

TEST_F(UIButtonScaleTest, EnabledFlagIsOnlyAFlag) {
    auto element = MakeImage("Element", centre_);
    auto s = element->AddComponent<UIButtonScale>();
    s->showPressed = true;
    s->SetEnabled(true);
    EXPECT_TRUE(s->Enabled());
    s->SetEnabled(false);
    EXPECT_FALSE(s->Enabled());
    EXPECT_TRUE(static_cast<Behaviour&>(*s).enabled());
    engine().Step(kDt);
    Down(centre_);
    engine().Step(kDt);
    Run(0.3);
    EXPECT_EQ(element->transform()->localScale(), Vector3(0.97f, 0.97f, 0.97f));
    // Switching the behaviour off does stop it.
    Up(centre_);
    Run(0.3);
    // The cast reaches the base's SetEnabled, which the component's own function of that name
    // hides.
    static_cast<Behaviour&>(*s).SetEnabled(false);
    Down(centre_);
    Run(0.3);
    EXPECT_EQ(element->transform()->localScale(), Vector3::one());
}

}  // namespace
