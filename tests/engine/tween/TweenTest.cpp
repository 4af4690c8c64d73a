/*
 * These tests step the engine by hand and check what tweens have written to plain variables,
 * transforms and canvas groups. A tween is made through Tweens::To or one of the DO shortcuts,
 * Frames(count, delta) then advances the clock, and the expectations read the value and the
 * returned handle. Many tweens write by reference into locals of the test, so a local has to
 * outlive the frames that drive it. Most steps are 0.25 seconds, which binary floats hold exactly,
 * so sums such as four steps to 1.0 carry no rounding error and end values can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/tween/CanvasGroupTween.h"
#include "engine/tween/TransformTweens.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

class TweenTest : public testing_support::EngineTest {};

// Compares axis by axis with a tolerance and without aborting, so one failure reports all the axes
// that are off.
void ExpectVec(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(TweenTest, PlainValueRunsFromStartToExactEndAndThenEnds) {
    float v = 2.0f;
    Tween t = Tweens::To(v, 6.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(t.IsPlaying());
    Frames(1, 0.25);
    // Linear from 2 to 6 over one second: a quarter of the way is 2 + 4 * 0.25 = 3.
    EXPECT_FLOAT_EQ(v, 3.0f);
    Frames(2, 0.25);
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_TRUE(t.IsActive());
    Frames(1, 0.25);
    // An exact comparison on purpose: the last step has to write the end value itself, not a
    // product that lands close to it.
    EXPECT_EQ(v, 6.0f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_TRUE(t.IsComplete());
    EXPECT_TRUE(t.valid());  // the handle outlives the tween
    // Overwriting the variable shows that an ended tween no longer writes to it; otherwise v would
    // jump back to 6.
    v = 0.0f;
    Frames(2, 0.25);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndGetterSetterValuesOfEveryKind) {
    float f = 0.0f;
    // No ease is set here, so this tween alone shows the default one.
    Tweens::To(f, 1.0f, 1.0f);
    Vector2 v2;
    Tweens::To<Vector2>([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2(4, -4), 1.0f)
        .SetEase(Ease::Linear);
    Color c = Color::black();
    Tweens::To(c, Color::white(), 1.0f).SetEase(Ease::Linear);
    Vector3 v3(1, 1, 1);
    Tweens::To(v3, Vector3(3, 5, 1), 1.0f).SetEase(Ease::InQuad);
    Frames(2, 0.25);
    // Out-quad at half time is 1 - (1 - 0.5)^2 = 0.75, where linear would give 0.5.
    EXPECT_FLOAT_EQ(f, 0.75f);
    EXPECT_FLOAT_EQ(v2.x, 2.0f);
    EXPECT_FLOAT_EQ(v2.y, -2.0f);
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    // Black and white are both opaque, so alpha goes from 1 to 1 and must not dip on the way.
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // In-quad at half time is 0.5^2 = 0.25, which gives 1 + 2 * 0.25 = 1.5 and 1 + 4 * 0.25 = 2;
    // the z axis has equal ends and stays.
    ExpectVec(v3, {1.5f, 2.0f, 1.0f});
}

TEST_F(TweenTest, CustomCurveDrivesTheValue) {
    float v = 0.0f;
    Tween t = Tweens::To(v, 10.0f, 1.0f).SetEase([](float x) { return x < 0.5f ? 0.0f : 1.0f; });
    Frames(1, 0.25);
    EXPECT_EQ(v, 0.0f);
    Frames(2, 0.25);
    EXPECT_EQ(v, 10.0f);
    // The curve has already put the value at its end at 0.75 seconds, but the end of a tween is
    // decided by time, not by the value reached.
    EXPECT_TRUE(t.IsActive());
}

TEST_F(TweenTest, DelayHoldsTheStartAndTheStartValueIsReadWhenTheDelayEnds) {
    float v = 0.0f;
    std::vector<std::string> events;
    Tween t = Tweens::To(v, 10.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f).OnStart([&] {
        events.push_back("start@" + std::to_string(Time::time));
    });
    Frames(1, 0.25);
    EXPECT_FALSE(t.IsStarted());
    EXPECT_TRUE(t.IsPlaying());
    v = 4.0f;  // changed during the delay: the tween starts from here
    Frames(1, 0.25);
    EXPECT_TRUE(t.IsStarted());
    ASSERT_EQ(events.size(), 1u);
    // The frame that ends the delay uses up its whole 0.5 seconds, so the tween starts with no
    // time run and leaves the value at 4.
    EXPECT_EQ(v, 4.0f);
    Frames(2, 0.25);
    // Half a second into the run from 4 to 10: 4 + 6 * 0.5 = 7. A start value read at creation
    // would give 5 instead.
    EXPECT_FLOAT_EQ(v, 7.0f);
    Frames(2, 0.25);
    EXPECT_EQ(v, 10.0f);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(TweenTest, RelativeEndIsAddedToTheStartValueOfEachKind) {
    float f = 3.0f;
    Tweens::To(f, 2.0f, 1.0f).SetRelative();
    auto go = GameObject::Create("Mover");
    go->transform()->SetPosition({1, 2, 3});
    go->transform()->SetLocalScale({2, 2, 2});
    DOMove(go->transform(), {10, 0, -1}, 1.0f).SetRelative();
    DOScaleY(go->transform(), 0.5f, 1.0f).SetRelative();
    DOLocalRotate(go->transform(), {0, 90, 0}, 1.0f).SetRelative();
    go->transform()->SetLocalEulerAngles({0, 30, 0});  // read when the tweens start, on the next frame
    Frames(4, 0.25);
    EXPECT_EQ(f, 5.0f);
    // The end is start plus offset on each axis: 1 + 10, 2 + 0 and 3 - 1.
    ExpectVec(go->transform()->position(), {11, 2, 2});
    ExpectVec(go->transform()->localScale(), {2, 2.5f, 2});
    // The 30 degrees set after the tween was created count as the start, so the end is 30 + 90 =
    // 120.
    EXPECT_NEAR(go->transform()->localEulerAngles().y, 120.0f, 1e-3f);
}

TEST_F(TweenTest, KillWithoutCompleteStopsWhereItStandsWithoutCallbacks) {
    float v = 0.0f;
    int completes = 0, updates = 0;
    Tween t = Tweens::To(v, 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { ++completes; }).OnUpdate([&] {
        ++updates;
    });
    Frames(2, 0.25);
    ASSERT_EQ(updates, 2);
    t.Kill();
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t.IsComplete());
    // Six more frames go well past the one second span, so a tween that was still running would
    // reach 1 and raise complete.
    Frames(6, 0.25);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(updates, 2);
    t.Kill(true);  // ended already: nothing
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(completes, 0);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEndAndRaisesCompleteOnce) {
    auto go = GameObject::Create("Panel");
    int completes = 0;
    Tween t = DOLocalMove(go->transform(), {4, 5, 6}, 2.0f).OnComplete([&] { ++completes; });
    Frames(2, 0.25);
    // Completes at once, without waiting for a frame; only 0.5 of the 2 seconds have run here.
    t.Kill(true);
    EXPECT_EQ(go->transform()->localPosition(), Vector3(4, 5, 6));
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_FALSE(t.IsActive());
    Frames(8, 0.25);
    EXPECT_EQ(completes, 1);

    // Before it even started: the start value is read, then the end value is written.
    float v = 1.0f;
    std::vector<std::string> order;
    Tween u = Tweens::To(v, 2.0f, 1.0f)
                  .SetRelative()
                  .SetDelay(5.0f)
                  .OnStart([&] { order.push_back("start"); })
                  .OnComplete([&] { order.push_back("complete"); });
    // A relative end can't be known before the start value is read, so completing early has to go
    // through the start first: 1 + 2 = 3, with "start" ahead of "complete" and the 5 second delay
    // skipped.
    u.Kill(true);
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"start", "complete"}));
}

TEST_F(TweenTest, CallbacksComeInOrderStartUpdatesComplete) {
    float v = 0.0f;
    std::vector<std::string> order;
    Tween t = Tweens::To(v, 1.0f, 0.5f).SetEase(Ease::Linear);
    t.OnStart([&] { order.push_back("start"); })
        .OnUpdate([&] { order.push_back("update " + std::to_string(v)); })
        .OnComplete([&] { order.push_back("complete active=" + std::to_string(t.IsActive())); });
    // Two frames fill the half second; the third shows that nothing more is raised after complete.
    Frames(3, 0.25);
    EXPECT_EQ(order,
              (std::vector<std::string>{"start", "update 0.500000", "update 1.000000", "complete active=0"}));

    // Setting a callback again replaces it.
    int a = 0, b = 0;
    // A second tween on the same variable, running back from the 1 that the first one left.
    Tween r = Tweens::To(v, 0.0f, 1.0f).OnUpdate([&] { ++a; }).OnUpdate([&] { ++b; });
    Frames(1, 0.25);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(TweenTest, ScaledTweensFollowTimeScaleAndUnscaledOnesDoNot) {
    float scaled = 0.0f, unscaled = 0.0f;
    Tween s = Tweens::To(scaled, 1.0f, 1.0f).SetEase(Ease::Linear);
    Tween u = Tweens::To(unscaled, 1.0f, 1.0f).SetEase(Ease::Linear).SetIgnoreTimeScale();
    Time::timeScale = 0.5f;
    Frames(2, 0.25);
    // Two frames of 0.25 at half scale add 0.25 seconds to the scaled clock, against 0.5 on the
    // unscaled one.
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    // At zero scale the scaled tween stands still but stays active, while the other reaches its
    // end in the same two frames.
    Time::timeScale = 0.0f;
    Frames(2, 0.25);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_EQ(unscaled, 1.0f);
    EXPECT_FALSE(u.IsActive());
    EXPECT_TRUE(s.IsActive());
}

TEST_F(TweenTest, DestroyedTargetEndsTheTweenSilently) {
    auto go = GameObject::Create("Doomed");
    int updates = 0, completes = 0;
    Tween t =
        DOMoveX(go->transform(), 10.0f, 1.0f).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
    Frames(1, 0.25);
    EXPECT_EQ(updates, 1);
    Object::Destroy(go);
    // Destroy takes effect late in the frame, so the target still counts as alive when tweens
    // advance.
    Frames(1, 0.25);  // destroyed at the end of this frame, after the tween moved once more
    EXPECT_EQ(updates, 2);
    // In this frame the tween finds its target destroyed and ends without an update or a complete,
    // which is why both counters stand still from here on.
    Frames(1, 0.25);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t.IsComplete());
    t.Kill(true);  // nothing to complete on a destroyed target
    Frames(2, 0.25);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(Logged(LogType::Error).empty());
    EXPECT_TRUE(Logged(LogType::Exception).empty());

    // A tween of an object that is already gone is ended from the start; a null one is an error.
    Tween late = DOScale(go->transform(), 2.0f, 1.0f);
    EXPECT_TRUE(late.valid());
    EXPECT_FALSE(late.IsActive());
    EXPECT_THROW(DOMove(nullptr, {}, 1.0f), std::invalid_argument);
}

TEST_F(TweenTest, FadeRunsTheGroupAlphaUntilTheGroupIsDestroyed) {
    auto go = GameObject::Create("Panel");
    auto group = go->AddComponent<CanvasGroup>();
    Tween t = DOFade(group.get(), 0.0f, 1.0f).SetEase(Ease::Linear);
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(group->alpha(), 0.75f);
    Object::Destroy(group);
    Frames(2, 0.25);
    // The pointer still held by the test lets the alpha be read after the destruction. The second
    // of the two frames writes nothing, or the value would be 0.25.
    EXPECT_FLOAT_EQ(group->alpha(), 0.5f);  // one more step in the frame of the destruction
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t.IsComplete());
    EXPECT_FALSE(DOFade(group.get(), 1.0f, 1.0f).IsActive());
    EXPECT_THROW(DOFade(nullptr, 1.0f, 1.0f), std::invalid_argument);
}

TEST_F(TweenTest, TargetTweensCanBeFoundAndKilledTogether) {
    auto a = GameObject::Create("A");
    auto b = GameObject::Create("B");
    DOMove(a->transform(), {1, 0, 0}, 1.0f);
    DOScale(a->transform(), 2.0f, 1.0f);
    Tween other = DOMove(b->transform(), {1, 0, 0}, 1.0f);
    EXPECT_TRUE(Tweens::IsTweening(a->transform()));
    // Returns how many tweens were ended, here the move and the scale of A, and completes them, so
    // the scale jumps to 2 without a frame having run.
    EXPECT_EQ(Tweens::Kill(a->transform(), true), 2);
    EXPECT_EQ(a->transform()->localScale(), Vector3(2, 2, 2));
    EXPECT_FALSE(Tweens::IsTweening(a->transform()));
    EXPECT_TRUE(other.IsActive());
    // Only the move of B is left to count.
    EXPECT_EQ(Tweens::KillAll(), 1);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, TransformShortcutsTouchOnlyTheirAxis) {
    auto parent = GameObject::Create("Parent");
    parent->transform()->SetPosition({100, 0, 0});
    auto go = GameObject::Create("Child");
    go->transform()->SetParent(parent->transform(), false);
    go->transform()->SetLocalPosition({1, 2, 3});
    go->transform()->SetLocalScale({1, 1, 1});
    // Three tweens run on one transform at the same time. Each has to leave the other axes as they
    // are, or it would overwrite the progress of its neighbours.
    DOLocalMoveY(go->transform(), 7.0f, 1.0f);
    DOMoveZ(go->transform(), -3.0f, 1.0f);
    DOScaleX(go->transform(), 4.0f, 1.0f);
    Frames(4, 0.25);
    ExpectVec(go->transform()->localPosition(), {1, 7, -3});
    // The parent is offset by 100 along x alone, so world z equals local z and world x is 100 + 1.
    ExpectVec(go->transform()->position(), {101, 7, -3});
    ExpectVec(go->transform()->localScale(), {4, 1, 1});
    DOMove(go->transform(), {0, 0, 0}, 1.0f);
    Frames(4, 0.25);
    // DOMove takes a world position: to stand at the world origin under a parent at x = 100, the
    // child needs a local x of -100.
    ExpectVec(go->transform()->localPosition(), {-100, 0, 0});
}

TEST_F(TweenTest, RotationTakesTheShortestWayUnlessAskedToGoBeyond360) {
    auto go = GameObject::Create("Spinner");
    go->transform()->SetEulerAngles({0, 350, 0});
    Tween t = DORotate(go->transform(), {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
    Frames(2, 0.25);
    float mid = go->transform()->eulerAngles().y;
    // Going from 350 to 10 covers 20 degrees, and half way is exactly 0. Rounding may leave the
    // angle just above 0 or just below 360, so both sides are accepted.
    EXPECT_TRUE(mid < 0.01f || mid > 359.99f) << mid;  // through 0, not through 180
    Frames(2, 0.25);
    EXPECT_NEAR(go->transform()->eulerAngles().y, 10.0f, 1e-3f);
    EXPECT_FALSE(t.IsActive());

    go->transform()->SetLocalEulerAngles({0, 0, 0});
    DOLocalRotate(go->transform(), {0, 540, 0}, 1.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    Frames(2, 0.25);
    // Half of 540 is 270, which a shortest-way rotation would not pass on its way to 180.
    EXPECT_NEAR(go->transform()->localEulerAngles().y, 270.0f, 1e-2f);
    Frames(2, 0.25);
    // 540 degrees is one full turn and 180 more, and the angle read back leaves out the full turn.
    EXPECT_NEAR(go->transform()->localEulerAngles().y, 180.0f, 1e-2f);
}

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
    float restart = 0.0f, yoyo = 0.0f, inc = 0.0f;
    int completes = 0;
    Tween a = Tweens::To(restart, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2);
    Tween b = Tweens::To(yoyo, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] {
        ++completes;
    });
    Tween c = Tweens::To(inc, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(3, LoopType::Incremental);
    // 1.25 seconds puts all three a quarter into the second loop: restart at 0.25, yoyo coming
    // back at 1 - 0.25 = 0.75, and incremental building on the first loop at 1 + 0.25.
    Frames(5, 0.25);
    EXPECT_FLOAT_EQ(restart, 0.25f);
    EXPECT_FLOAT_EQ(yoyo, 0.75f);
    EXPECT_FLOAT_EQ(inc, 1.25f);
    EXPECT_EQ(a.CompletedLoops(), 1);
    Frames(3, 0.25);
    EXPECT_EQ(restart, 1.0f);
    // Two yoyo loops end where they began, so the final value is the start. Complete is raised
    // once for the whole tween, not once per loop.
    EXPECT_EQ(yoyo, 0.0f);
    EXPECT_FALSE(b.IsActive());
    EXPECT_EQ(completes, 1);
    Frames(4, 0.25);
    // Each incremental loop adds the same distance, so three loops end at 3.
    EXPECT_EQ(inc, 3.0f);
    EXPECT_FALSE(c.IsActive());

    float forever = 0.0f;
    Tween d = Tweens::To(forever, 1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(-1);
    Frames(30, 0.25);
    EXPECT_TRUE(d.IsActive());
    // 7.5 seconds is seven full loops and a half.
    EXPECT_FLOAT_EQ(forever, 0.5f);
    // An endless tween has no last loop, so completing it writes the end value of a loop.
    d.Kill(true);
    EXPECT_EQ(forever, 1.0f);
}

TEST_F(TweenTest, SpeedBasedDurationComesFromTheDistance) {
    Vector3 p(0, 0, 0);
    // With SetSpeedBased the third argument is a speed in units per second: a distance of 10 at 5
    // per second takes 2 seconds.
    Tween t = Tweens::To(p, Vector3(0, 10, 0), 5.0f).SetSpeedBased().SetEase(Ease::Linear);
    EXPECT_EQ(t.Duration(), 0.0f);  // unknown until started
    Frames(4, 0.25);
    EXPECT_FLOAT_EQ(t.Duration(), 2.0f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    Frames(4, 0.25);
    EXPECT_EQ(p.y, 10.0f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, PauseStopsTheClockAndPlayContinues) {
    float v = 0.0f;
    Tween t = Tweens::To(v, 1.0f, 1.0f).SetEase(Ease::Linear);
    Frames(1, 0.25);
    t.Pause();
    EXPECT_TRUE(t.IsActive());
    EXPECT_FALSE(t.IsPlaying());
    // These four frames would finish the tween if it still ran. After Play it goes on from 0.25
    // and does not catch up on the paused time.
    Frames(4, 0.25);
    EXPECT_FLOAT_EQ(v, 0.25f);
    t.Play();
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

// A tween and a timed destruction of the same span end in the same frame, the tween first, on
// frame deltas that do not add up exactly in binary.
TEST_F(TweenTest, CompletesInTheFrameOfATimedDestructionOfTheSameSpan) {
    for (double dt : {0.1, 1.0 / 30.0, 0.07, 0.016}) {
        SCOPED_TRACE(dt);
        // Some frames go by first, so that the span begins at a clock value that already carries
        // rounding error.
        Frames(3, dt);
        auto go = GameObject::Create("Copy");
        const float span = 4 * 0.2f;
        // Starts as false so that a run where neither event happens still fails, even though both
        // frame numbers would then be equal at -1.
        bool aliveAtComplete = false;
        int64_t completedFrame = -1;
        DOScale(go->transform(), 2.0f, span).OnComplete([&] {
            aliveAtComplete = !go->IsDestroyed();
            completedFrame = Time::frameCount;
        });
        Object::Destroy(go, span);
        int64_t destroyedFrame = -1;
        // The cap keeps a failure from looping forever. The smallest delta, 0.016, needs about 50
        // steps for the 0.8 seconds, well under 200.
        for (int i = 0; i < 200 && destroyedFrame < 0; ++i) {
            engine().Step(dt);
            if (go->IsDestroyed()) destroyedFrame = Time::frameCount;
        }
        EXPECT_TRUE(aliveAtComplete);
        EXPECT_EQ(completedFrame, destroyedFrame);
    }
}

TEST_F(TweenTest, TweenMadeDuringAFrameFirstMovesInTheNextFrame) {
    struct Starter : Behaviour {
        float* v = nullptr;
        void Update() override {
            // Update runs in each frame, so the frame check makes sure that a single tween is
            // created.
            if (Time::frameCount == 2) Tweens::To(*v, 1.0f, 1.0f).SetEase(Ease::Linear);
        }
    };
    float v = 0.0f;
    auto go = GameObject::Create("Starter");
    go->AddComponent<Starter>()->v = &v;
    Frames(2, 0.25);
    // The tween was made during the second frame and must not take that frame's delta, in which it
    // existed for only a part.
    EXPECT_EQ(v, 0.0f);
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(v, 0.25f);
}

TEST_F(TweenTest, CallbackExceptionIsLoggedAndOtherTweensGoOn) {
    float a = 0.0f, b = 0.0f;
    Tweens::To(a, 1.0f, 1.0f).OnUpdate([] { throw std::runtime_error("callback failed"); });
    Tweens::To(b, 1.0f, 1.0f).SetEase(Ease::Linear);
    Frames(2, 0.25);
    // The value is written before the update callback runs, so a throwing callback does not hold
    // back the movement.
    EXPECT_GT(a, 0.0f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_FALSE(Logged(LogType::Exception).empty());
    EXPECT_NE(Logged(LogType::Exception)[0].find("callback failed"), std::string::npos);
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweens) {
    float v = 0.0f, w = 0.0f;
    Tween second;
    Tween first = Tweens::To(v, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
        second = Tweens::To(w, 1.0f, 0.5f).SetEase(Ease::Linear);
    });
    // Declared before it is assigned, because the callback needs a handle that it can capture by
    // reference.
    Tween self;
    self = Tweens::To(v, 5.0f, 10.0f).OnUpdate([&] { self.Kill(); });
    Frames(2, 0.25);
    EXPECT_FALSE(self.IsActive());
    // Both tweens write v in the first frame, but the second one kills itself in its first update,
    // so the other brings v to exactly 1.
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(second.IsActive());
    // Created while tweens were being advanced, so it waits for the next frame; a quarter second
    // of its half second span then gives 0.5.
    EXPECT_EQ(w, 0.0f);
    Frames(1, 0.25);
    EXPECT_FLOAT_EQ(w, 0.5f);
}

TEST_F(TweenTest, EngineResetDropsRunningTweens) {
    float v = 0.0f;
    int updates = 0;
    Tween t = Tweens::To(v, 1.0f, 10.0f).OnUpdate([&] { ++updates; });
    Frames(3, 0.25);
    ASSERT_EQ(updates, 3);
    Engine::Reset();
    Frames(1, 0.25);
    EXPECT_EQ(updates, 3);
    // The old handle can still be asked after the reset and reports an ended tween. Nothing calls
    // the update callback again, so it stays at 3.
    EXPECT_FALSE(t.IsActive());
    // The library keeps working after the reset.
    float w = 0.0f;
    Tweens::To(w, 1.0f, 1.0f).SetEase(Ease::Linear);
    Frames(2, 0.25);
    EXPECT_FLOAT_EQ(w, 0.5f);
}

TEST_F(TweenTest, SettersOnEmptyOrEndedHandlesDoNothing) {
    Tween empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_FALSE(empty.IsActive());
    // Each setter on an empty handle has to return something the chain can go on with, down to
    // Kill.
    empty.SetEase(Ease::InQuad).SetDelay(1).OnComplete([] {}).Kill(true);
    float v = 0.0f;
    int completes = 0;
    Tween t = Tweens::To(v, 1.0f, 0.25f);
    Frames(1, 0.25);
    ASSERT_FALSE(t.IsActive());
    // Setting loops or a callback after the end must not bring the tween back to life or raise a
    // complete that has already passed.
    t.OnComplete([&] { ++completes; }).SetLoops(3);
    Frames(3, 0.25);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(v, 1.0f);
}

}  // namespace
