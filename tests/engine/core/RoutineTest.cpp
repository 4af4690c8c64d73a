/*
 * Coroutines are started on a host behaviour and resumed by the engine as frames pass. Each one
 * appends text to a shared trace, usually stamped with the frame number, so the expected lists
 * show both the order and the exact frame of each resumption. The lambdas that create routines are
 * kept in named variables because captures live in the closure, not in the coroutine's own frame,
 * and must outlast every resumption.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::ElementsAre;

namespace {

class Host : public Behaviour {};

class RoutineTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        // Must come first: the host object is created in the engine that the base class sets up.
        EngineTest::SetUp();
        host = GameObject::Create("Host")->AddComponent<Host>();
    }
    std::shared_ptr<Host> host;
    std::vector<std::string> trace;
    // Stamps an entry with the current frame. Code that runs before the first frame gets 0.
    std::string At(const std::string& what) { return what + "@" + std::to_string(Time::frameCount); }
};

TEST_F(RoutineTest, EachWaitResumesOnItsFrame) {
    auto body = [this]() -> Routine {
        trace.push_back(At("start"));
        co_await WaitForNextFrame{};
        trace.push_back(At("next"));
        co_await WaitForSeconds{0.25f};  // frames are 0.1 s: due in the 3rd frame after
        trace.push_back(At("seconds"));
        co_await WaitForEndOfFrame{};
        trace.push_back(At("endOfFrame"));
        co_await WaitForNextFrame{};
        trace.push_back(At("next2"));
    };
    host->StartCoroutine(body());
    // StartCoroutine runs the body up to its first wait immediately, without waiting for a frame.
    EXPECT_THAT(trace, ElementsAre("start@0"));
    Frames(6, 0.1);
    // The 0.25 s wait begins in frame 1; 0.1 and 0.2 are too short and 0.3 is enough, hence frame
    // 4. The end-of-frame wait resumes within that same frame.
    EXPECT_THAT(trace, ElementsAre("start@0", "next@1", "seconds@4", "endOfFrame@4", "next2@5"));
}

TEST_F(RoutineTest, ScaledAndRealTimeWaitsDiffer) {
    Time::timeScale = 0.5f;
    auto scaled = [this]() -> Routine {
        co_await WaitForSeconds{1.0f};
        trace.push_back(At("scaled"));
    };
    auto real = [this]() -> Routine {
        co_await WaitForSecondsRealtime{1.0f};
        trace.push_back(At("real"));
    };
    host->StartCoroutine(scaled());
    host->StartCoroutine(real());
    // Each frame adds 0.125 s of real time but only 0.0625 s of scaled time, so one second takes 8
    // and 16 frames. These values are exact in binary, so rounding cannot shift a frame.
    Frames(16, 0.125);
    EXPECT_THAT(trace, ElementsAre("real@8", "scaled@16"));
}

TEST_F(RoutineTest, AwaitsOperationsAndOtherRoutines) {
    auto op = std::make_shared<ManualOperation>();
    auto child = [this, op]() -> Routine {
        trace.push_back(At("child-start"));
        co_await op;
        trace.push_back(At("child-op-done"));
    };
    auto parent = [this, child]() -> Routine {
        // The child starts running at once, as part of the parent's start, and the parent stays
        // suspended until the child has finished.
        co_await child();
        trace.push_back(At("parent-after-child"));
    };
    auto started = host->StartCoroutine(parent());
    Frames(3);
    EXPECT_THAT(trace, ElementsAre("child-start@0"));
    op->Complete();
    Frames(1);
    // Completion is noticed in the next frame, and the parent continues in the same frame as the
    // child, with no extra frame for the nesting.
    EXPECT_THAT(trace, ElementsAre("child-start@0", "child-op-done@4", "parent-after-child@4"));
    EXPECT_TRUE(started->isDone());
}

TEST_F(RoutineTest, StopsWithItsObjectAndReleasesLocals) {
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> watch = token;
    // The pointer is a parameter, which is stored in the coroutine's frame. It is released only
    // when that frame is destroyed, and this loop never ends by itself.
    auto body = [this](std::shared_ptr<int> held) -> Routine {
        while (true) {
            co_await WaitForNextFrame{};
            trace.push_back(At("tick"));
        }
    };
    // Moving the token in leaves the routine as sole owner, so the weak pointer expires exactly
    // when the routine's frame is freed.
    host->StartCoroutine(body(std::move(token)));
    Frames(2);
    Object::Destroy(host->gameObjectRef());
    Frames(3);
    EXPECT_THAT(trace, ElementsAre("tick@1", "tick@2", "tick@3"));  // destroyed at the end of frame 3
    EXPECT_TRUE(watch.expired());
}

TEST_F(RoutineTest, ExceptionEndsTheRoutineAndIsLogged) {
    auto body = [this]() -> Routine {
        co_await WaitForNextFrame{};
        throw std::runtime_error("routine failed");
        trace.push_back("unreachable");
    };
    auto r = host->StartCoroutine(body());
    Frames(2);
    // A routine that throws counts as finished, so code waiting on it is not left hanging.
    EXPECT_TRUE(r->isDone());
    EXPECT_TRUE(trace.empty());
    EXPECT_THAT(Logged(LogType::Exception), ElementsAre("routine failed"));
}

TEST_F(RoutineTest, StopCoroutineAndWaitUntil) {
    bool flag = false;
    auto waiting = [&]() -> Routine {
        // The condition is a local of the coroutine and so stays alive across the suspension while
        // it is checked frame after frame.
        WaitUntil raised{[&] { return flag; }};
        co_await raised;
        trace.push_back(At("flag"));
    };
    auto forever = [this]() -> Routine {
        for (;;) {
            co_await WaitForNextFrame{};
            trace.push_back(At("forever"));
        }
    };
    host->StartCoroutine(waiting());
    auto f = host->StartCoroutine(forever());
    Frames(1);
    host->StopCoroutine(f);
    flag = true;
    Frames(2);
    // Stopping after frame 1 prevents a second "forever" entry, while the other routine on the
    // same host goes on and sees the flag in frame 2.
    EXPECT_THAT(trace, ElementsAre("forever@1", "flag@2"));
}

}  // namespace

namespace {

struct Watched {
    bool ready = false;
    int resumed = 0;
};

// Holds its target weakly, so waiting does not keep it alive. The predicate also returns true once
// the target is gone; otherwise the routine would wait for ever.
Routine WaitForWatched(std::weak_ptr<Watched> weak) {
    WaitUntil ready{[weak] {
        auto w = weak.lock();
        return !w || w->ready;
    }};
    co_await ready;
    if (auto w = weak.lock()) ++w->resumed;
}

TEST_F(RoutineTest, AWaitUntilPredicateMayHoldWhatItCaptures) {
    auto watched = std::make_shared<Watched>();
    host->StartCoroutine(WaitForWatched(watched));
    Frames(2);
    EXPECT_EQ(watched->resumed, 0);
    watched->ready = true;
    // The second frame checks that a finished routine is not resumed again.
    Frames(2);
    EXPECT_EQ(watched->resumed, 1);
    // Only the test's own pointer is left: neither the predicate nor the routine has kept a strong
    // reference.
    EXPECT_EQ(watched.use_count(), 1);
}

}  // namespace
