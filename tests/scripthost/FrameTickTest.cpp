/*
 * Drives FrameTick timers by calling FrameManager::Update by hand, one call standing for one
 * frame, and compares what the callbacks recorded. The manager is a singleton shared by the tests,
 * so the fixture disposes of it after each one. The cases cover when a timer fires, what callbacks
 * may do to timers during a pass, and how a throwing callback is handled. They also hold the
 * difference between Destroy, which ends a timer for good, and RemoveTimer, which merely
 * unregisters it and leaves its count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "scripthost/FrameManager.h"

namespace {

using ardenvale::FrameManager;
using ardenvale::FrameTick;

class FrameTickTest : public ::testing::Test {
protected:
    // Callbacks capture the fixture and locals of the test body, so no timer may stay registered
    // once the test is over.
    void TearDown() override { FrameManager::GetInstance()->Dispose(); }
    void Update(int n = 1) {
        for (int i = 0; i < n; ++i)
            FrameManager::GetInstance()->Update();
    }
    // What the callbacks append, in the order they ran.
    std::vector<std::string> calls;
};

TEST_F(FrameTickTest, FiresDuringTheNthUpdate) {
    for (int frames : {1, 3}) {
        calls.clear();
        auto tick = FrameTick::Create(frames, [this] { calls.push_back("fired"); });
        // With frames 1 this runs no update and the next one fires; with 3, two updates pass
        // quietly and the third fires.
        Update(frames - 1);
        EXPECT_TRUE(calls.empty()) << frames;
        Update();
        EXPECT_EQ(calls.size(), 1u) << frames;
        EXPECT_TRUE(tick->isDestroyed());
        Update(3);
        EXPECT_EQ(calls.size(), 1u) << "fires once";
    }
    EXPECT_EQ(FrameManager::GetInstance()->count(), 0u);
}

TEST_F(FrameTickTest, ZeroOrNegativeFramesFireDuringConstruction) {
    for (int frames : {0, -5}) {
        calls.clear();
        // The callback runs inside Create, before tick is assigned, so a callback given a count of
        // 0 or less can't use the returned pointer.
        auto tick = FrameTick::Create(frames, [this] { calls.push_back("fired"); });
        EXPECT_EQ(calls.size(), 1u) << frames;
        EXPECT_TRUE(tick->isDestroyed());
        EXPECT_EQ(FrameManager::GetInstance()->count(), 0u) << "never registered";
    }
}

TEST_F(FrameTickTest, TimersAddedOrRemovedByCallbacksCountFromTheNextUpdate) {
    std::shared_ptr<FrameTick> later;
    auto first = FrameTick::Create(1, [&] {
        calls.push_back("first");
        // Had the new timer been counted in the pass that created it, its count of 1 would run out
        // at once and "later" would be recorded in the first update.
        later = FrameTick::Create(1, [&] { calls.push_back("later"); });
    });
    Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "later"}));

    // A callback that cancels a timer due in the same pass: the cancelled one never fires.
    calls.clear();
    // Declared before killer, whose callback captures it by reference, but created after it, so
    // killer's turn comes first in the pass.
    std::shared_ptr<FrameTick> victim;
    auto killer = FrameTick::Create(1, [&] {
        calls.push_back("killer");
        victim->Destroy();
    });
    victim = FrameTick::Create(1, [&] { calls.push_back("victim"); });
    // The first update is the one both timers are due in; the second shows that victim isn't
    // merely delayed.
    Update(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"killer"}));
    EXPECT_EQ(FrameManager::GetInstance()->count(), 0u);
}

TEST_F(FrameTickTest, DestroyCancelsAndAThrowingCallbackRepeatsUntilDestroyed) {
    auto cancelled = FrameTick::Create(2, [this] { calls.push_back("cancelled"); });
    Update();
    // One of the two frames has been counted, so the timer would have fired in the next update.
    cancelled->Destroy();
    Update(3);
    EXPECT_TRUE(calls.empty());

    // What a callback throws is logged and stops there: the timers after it still run.
    std::vector<std::string> logged;
    // The receiver writes to a local of this test and is therefore removed before the test ends.
    int receiver = kestrel::Debug::AddReceiver(
        [&](const std::string& message, const std::string&, kestrel::LogType) { logged.push_back(message); });
    int attempts = 0;
    // The count runs out in the first update, but a callback that throws doesn't finish its timer.
    // It stays registered and is called again in each update, so three updates make three
    // attempts.
    auto failing = FrameTick::Create(1, [&] {
        ++attempts;
        throw std::runtime_error("script failed");
    });
    std::shared_ptr<FrameTick> after;
    // A std::function, because the callback passes itself to the next timer. Each timer has a
    // count of 1, so one "after" is recorded per update, behind the failing timer.
    std::function<void()> rearm = [&] {
        calls.push_back("after");
        after = FrameTick::Create(1, rearm);
    };
    after = FrameTick::Create(1, rearm);
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(Update());
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(calls, (std::vector<std::string>(3, "after")));
    EXPECT_EQ(logged, (std::vector<std::string>(3, "FrameManager.Update: script failed")));
    EXPECT_LE(failing->framesLeft(), 0);
    // Both timers would otherwise go on running in the updates below and add to calls.
    failing->Destroy();
    after->Destroy();
    Update();
    EXPECT_EQ(attempts, 3);
    kestrel::Debug::RemoveReceiver(receiver);
    calls.clear();

    // A callback that destroys its own timer while it runs (the callback is let go of on Destroy).
    std::shared_ptr<FrameTick> self;
    // Captured by value, so the text lives inside the callback. It is read after Destroy, which
    // would fail if Destroy freed the callback while it was running.
    std::string captured = "kept alive while running";
    self = FrameTick::Create(1, [&self, captured, this] {
        self->Destroy();
        calls.push_back(captured);
    });
    Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"kept alive while running"}));
}

TEST_F(FrameTickTest, RemovalsKeepTheOthersCountsAndOrder) {
    // Timers i = 0..9 due after 3 frames; most are cancelled or unregistered after the first frame,
    // which closes up the manager's slots, and the rest still fire together in creation order.
    std::vector<std::shared_ptr<FrameTick>> ticks;
    for (int i = 0; i < 10; ++i)
        ticks.push_back(FrameTick::Create(3, [this, i] { calls.push_back(std::to_string(i)); }));
    Update();
    // Five are destroyed here and number 6 is unregistered below, so of the ten timers 1, 4, 7 and
    // 9 remain.
    for (int i : {0, 2, 3, 5, 8})
        ticks[i]->Destroy();
    FrameManager::GetInstance()->RemoveTimer(ticks[6].get());  // unregistered, not cancelled
    FrameManager::GetInstance()->RemoveTimer(ticks[6].get());  // a second removal does nothing
    EXPECT_EQ(FrameManager::GetInstance()->count(), 4u);
    EXPECT_EQ(ticks[6]->framesLeft(), 2);
    EXPECT_EQ(ticks[9]->framesLeft(), 2);
    // If it were registered twice, the next update would take its count from 2 to 0 instead of 1.
    FrameManager::GetInstance()->AddTimer(ticks[9]);  // registered already: still one count a frame
    Update();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ticks[9]->framesLeft(), 1);
    Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "4", "7", "9"}));
    EXPECT_EQ(ticks[6]->framesLeft(), 2) << "an unregistered timer keeps its count";
    EXPECT_FALSE(ticks[6]->isDestroyed());

    // Registered again, it counts on from where it stopped; a destroyed timer is never registered.
    calls.clear();
    // Number 6 stopped with 2 frames left, so it fires in the second of the two updates. Number 0
    // was destroyed, so adding it changes nothing and the count is 1.
    FrameManager::GetInstance()->AddTimer(ticks[6]);
    FrameManager::GetInstance()->AddTimer(ticks[0]);
    EXPECT_EQ(FrameManager::GetInstance()->count(), 1u);
    Update(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"6"}));
    EXPECT_EQ(FrameManager::GetInstance()->count(), 0u);
}

TEST_F(FrameTickTest, ATimerUnregisteredDuringAPassIsStillUpdatedInThatPass) {
    std::shared_ptr<FrameTick> second;
    auto first = FrameTick::Create(1, [&] {
        calls.push_back("first");
        // RemoveTimer takes effect from the next pass, so second still fires in this one. To stop
        // a timer that is due in the same pass, a callback has to call Destroy.
        FrameManager::GetInstance()->RemoveTimer(second.get());
    });
    second = FrameTick::Create(1, [this] { calls.push_back("second"); });
    Update();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(FrameManager::GetInstance()->count(), 0u);
}

TEST_F(FrameTickTest, SecondManagerIsASingletonError) {
    // Makes sure the first manager exists, since it is its presence that makes the second
    // constructor throw.
    FrameManager::GetInstance();
    try {
        FrameManager second;
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
}

}  // namespace
