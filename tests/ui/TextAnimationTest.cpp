// TextAnimation: the hop wave over the children, its restart on enable and its stop.

#include <gtest/gtest.h>

#include <vector>

#include "FieldWriter.h"
#include "UiFixture.h"
#include "engine/tween/Tween.h"
#include "ui/TextAnimation.h"

using namespace kestrel;
using ardenvale::TextAnimation;

namespace {

class TextAnimationTest : public ui_test::UiTest {
protected:
    // Letters at rest at local y 5, under an inactive parent so that the fields are set before the
    // component is enabled (as a template does).
    std::shared_ptr<TextAnimation> MakeWave(int letters, float duration, int hop) {
        parent_ = MakeRect("Loading", {640, 360}, {200, 40});
        parent_->SetActive(false);
        for (int i = 0; i < letters; ++i) {
            auto c = MakeRect("L" + std::to_string(i), {600.0f + 20 * i, 365}, {20, 20}, parent_.get());
            c->transform()->SetLocalPosition({-40.0f + 20 * i, 5, 0});
            letters_.push_back(c->transform());
        }
        auto a = parent_->AddComponent<TextAnimation>();
        ui_test::FieldWriter().Set("duration", duration).Set("doLocalMoveY", hop).Into(*a);
        return a;
    }
    std::vector<float> Heights() const {
        std::vector<float> out;
        for (auto* t : letters_)
            out.push_back(t->localPosition().y);
        return out;
    }

    std::shared_ptr<GameObject> parent_;
    std::vector<Transform*> letters_;
};

TEST_F(TextAnimationTest, ChildrenRiseOneAfterAnotherWhileThePreviousSinksAndTheWaveWraps) {
    auto a = MakeWave(3, 0.25f, 10);
    parent_->SetActive(true);
    EXPECT_TRUE(a->playing());
    EXPECT_EQ(a->playIndex(), 0);
    EXPECT_EQ(a->startYPos(), 5);
    EXPECT_EQ(a->endYPos(), 15);
    Run(0.25);
    EXPECT_EQ(Heights(), (std::vector<float>{15, 5, 5}));
    Run(0.25);  // the second rose, the first sank back; the third starts
    EXPECT_EQ(a->playIndex(), 2);
    EXPECT_EQ(a->lastIndex(), 1);
    EXPECT_EQ(Heights(), (std::vector<float>{5, 15, 5}));
    Run(0.25);
    EXPECT_EQ(Heights(), (std::vector<float>{5, 5, 15}));
    Run(0.25);  // wraps to the first
    EXPECT_EQ(Heights(), (std::vector<float>{15, 5, 5}));
    Run(0.1);  // half way: the first sinking, the second rising
    auto h = Heights();
    EXPECT_GT(h[0], 5);
    EXPECT_LT(h[0], 15);
    EXPECT_GT(h[1], 5);
    EXPECT_LT(h[1], 15);
}

TEST_F(TextAnimationTest, DisablingPutsEveryChildAtRestAndEnablingStartsOver) {
    auto a = MakeWave(3, 0.25f, 10);
    parent_->SetActive(true);
    Run(0.35);
    a->SetEnabled(false);
    EXPECT_FALSE(a->playing());
    EXPECT_EQ(a->playIndex(), -1);
    EXPECT_EQ(a->lastIndex(), -1);
    EXPECT_EQ(Heights(), (std::vector<float>{5, 5, 5}));
    Run(1.0);  // the tweens were killed: nothing moves any more
    EXPECT_EQ(Heights(), (std::vector<float>{5, 5, 5}));
    a->SetEnabled(true);
    Run(0.25);
    EXPECT_EQ(Heights(), (std::vector<float>{15, 5, 5}));  // from the first child again
}

TEST_F(TextAnimationTest, AnObjectWithoutChildrenDoesNothingAndAZeroDurationHopsOncePerFrame) {
    auto empty = MakeRect("Empty", {100, 100});
    auto a = empty->AddComponent<TextAnimation>();
    Run(0.5);
    EXPECT_FALSE(a->playing());
    EXPECT_EQ(a->playIndex(), -1);

    auto b = MakeWave(2, 0.0f, 4);
    parent_->SetActive(true);
    Run(0.1);  // no endless loop within a frame
    EXPECT_TRUE(b->playing());
}

}  // namespace
