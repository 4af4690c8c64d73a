/*
 * Drives the loopback voice service through rooms, roles and device switches, checking return
 * codes, completion events and the recorded calls. A request returns its code at once; an accepted
 * join, quit or role change finishes in a later Poll, once the engine clock has passed its latency
 * or time-out. The fixture turns each completion event into one line of text in a shared list, so
 * a test can compare order, code and arguments together. Rooms can be joined only after app info,
 * Init and a mode have been set, in that order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/audio/LoopbackVoiceEngine.h"
#include "support/EngineFixture.h"

using kestrel::LoopbackVoiceEngine;
using kestrel::VoiceCode;
using kestrel::VoiceEngine;
using testing::ElementsAre;

namespace {

class LoopbackVoiceTest : public testing_support::EngineTest {
protected:
    // These recorders subscribe before any handler a test adds, so a completion is already in the
    // list when a later handler throws.
    void SetUp() override {
        EngineTest::SetUp();
        voice.OnJoinRoomComplete.Add([this](int code, const std::string& room, int64_t member) {
            heard.push_back("join " + std::to_string(code) + " " + room + " " + std::to_string(member));
        });
        voice.OnQuitRoomComplete.Add([this](int code, const std::string& room, int64_t member) {
            heard.push_back("quit " + std::to_string(code) + " " + room + " " + std::to_string(member));
        });
        voice.OnChangeRoleComplete.Add([this](int code, const std::string& room, int64_t member, int role) {
            heard.push_back("role " + std::to_string(code) + " " + room + " " + std::to_string(member) + " " +
                            std::to_string(role));
        });
    }
    // Brings the service to the point where rooms can be joined. A numeric `openId` comes back as
    // the member id in the events. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void Ready(const std::string& openId = "20001") {
        ASSERT_EQ(voice.SetAppInfo("app", "key", openId), VoiceCode::kOk);
        ASSERT_EQ(voice.Init(), VoiceCode::kOk);
        ASSERT_EQ(voice.SetMode(VoiceEngine::kRealTimeMode), VoiceCode::kOk);
    }
    /// One frame of `dt` seconds, then the client's per-frame poll.
    void Frame(double dt = 0.1) {
        // The clock moves before the poll, so a completion that falls due within this frame is
        // delivered in it.
        engine().Step(dt);
        voice.Poll();
    }

    LoopbackVoiceEngine voice;
    // Completions in the order they were delivered; tests clear it between phases.
    std::vector<std::string> heard;
};

TEST_F(LoopbackVoiceTest, RefusesRoomsUntilInitialisedAndInAMode) {
    // Each call is tried before the step it depends on, with otherwise valid arguments, so the
    // code returned names the missing step.
    EXPECT_EQ(voice.JoinTeamRoom("t", 1000), VoiceCode::kNotInitialised);
    EXPECT_EQ(voice.OpenMic(), VoiceCode::kNotInitialised);
    EXPECT_EQ(voice.Init(), VoiceCode::kNoAppInfo);
    EXPECT_EQ(voice.SetAppInfo("", "key", "1"), VoiceCode::kInvalidArgument);
    ASSERT_EQ(voice.SetAppInfo("app", "key", "20001"), VoiceCode::kOk);
    ASSERT_EQ(voice.Init(), VoiceCode::kOk);
    EXPECT_EQ(voice.JoinTeamRoom("t", 1000), VoiceCode::kNoMode);
    EXPECT_EQ(voice.SetMode(7), VoiceCode::kInvalidArgument);
    ASSERT_EQ(voice.SetMode(VoiceEngine::kRealTimeMode), VoiceCode::kOk);
    EXPECT_EQ(voice.JoinNationalRoom("n", 3, 1000), VoiceCode::kInvalidArgument);
    EXPECT_EQ(voice.JoinTeamRoom("", 1000), VoiceCode::kInvalidArgument);
    Frame();
    EXPECT_TRUE(heard.empty());  // refused calls complete nothing
    // The key is a secret and is never recorded.
    for (const auto& c : voice.calls())
        EXPECT_EQ(c.find("key"), std::string::npos) << c;
}

TEST_F(LoopbackVoiceTest, JoinQuitAndRoleChangeCompleteDuringPollWithTheServiceCodes) {
    Ready("20001");
    ASSERT_EQ(voice.JoinNationalRoom("n1", VoiceEngine::kRoleAudience, 5000), VoiceCode::kOk);
    ASSERT_EQ(voice.JoinTeamRoom("t1", 5000), VoiceCode::kOk);
    EXPECT_TRUE(heard.empty());                                    // never inside the call
    EXPECT_EQ(voice.QuitRoom("n1", 1000), VoiceCode::kNotInRoom);  // still joining
    Frame();
    // Both joins complete in one poll, in the order they were requested.
    EXPECT_THAT(heard, ElementsAre("join 8193 n1 20001", "join 8193 t1 20001"));
    EXPECT_EQ(voice.JoinTeamRoom("t1", 5000), VoiceCode::kAlreadyInRoom);

    heard.clear();
    // A team room has no role to change, so being in `t1` does not help; a room never joined gives
    // a different code.
    EXPECT_EQ(voice.ChangeRole(VoiceEngine::kRoleAnchor, "t1"), VoiceCode::kWrongRoomType);
    EXPECT_EQ(voice.ChangeRole(VoiceEngine::kRoleAnchor, "elsewhere"), VoiceCode::kNotInRoom);
    ASSERT_EQ(voice.ChangeRole(VoiceEngine::kRoleAnchor, "n1"), VoiceCode::kOk);
    ASSERT_EQ(voice.QuitRoom("t1", 1000), VoiceCode::kOk);
    EXPECT_EQ(voice.rooms().at("n1").role, VoiceEngine::kRoleAudience);  // until the completion
    Frame();
    // The last number of a role line is the requested role, here the anchor's 1.
    EXPECT_THAT(heard, ElementsAre("role 8200 n1 20001 1", "quit 8198 t1 20001"));
    EXPECT_EQ(voice.rooms().at("n1").role, VoiceEngine::kRoleAnchor);
    EXPECT_EQ(voice.rooms().count("t1"), 0u);
}

TEST_F(LoopbackVoiceTest, LatencyAndTimeOutsFollowTheEngineClock) {
    Ready();
    voice.SetLatency(0.5);
    // The latency is taken when the call is made: raising it to 3 s afterwards does not delay this
    // join.
    ASSERT_EQ(voice.JoinTeamRoom("slow", 1000), VoiceCode::kOk);
    voice.SetLatency(3.0);
    ASSERT_EQ(voice.JoinTeamRoom("late", 1000), VoiceCode::kOk);
    // Quarter seconds add up exactly in binary, so the clock reaches 0.5 and 1.0 without rounding.
    // The second join would need 3 s, but its limit of 1000 ms comes first.
    Frame(0.25);
    EXPECT_TRUE(heard.empty());
    Frame(0.25);  // 0.5 s
    EXPECT_THAT(heard, ElementsAre("join 8193 slow 20001"));
    Frame(0.25);
    EXPECT_EQ(heard.size(), 1u);
    Frame(0.25);  // 1.0 s: the second join's time-out
    EXPECT_THAT(heard, ElementsAre("join 8193 slow 20001", "join 8210 late 20001"));
    EXPECT_EQ(voice.rooms().count("late"), 0u);  // a timed-out join leaves no room
    EXPECT_EQ(voice.pendingCompletions(), 0u);
}

TEST_F(LoopbackVoiceTest, FailedCompletionsLeaveTheRoomsAsTheyWere) {
    Ready();
    // Applies to one completion only: `refused` uses it up and the join of `n` right after it
    // succeeds.
    voice.FailNext(LoopbackVoiceEngine::Completion::Join, VoiceCode::kJoinRoomFail);
    voice.JoinNationalRoom("refused", VoiceEngine::kRoleAnchor, 1000);
    voice.JoinNationalRoom("n", VoiceEngine::kRoleAudience, 1000);
    Frame();
    voice.FailNext(LoopbackVoiceEngine::Completion::Quit, VoiceCode::kQuitRoomFail);
    voice.FailNext(LoopbackVoiceEngine::Completion::ChangeRole, VoiceCode::kChangeRoleFail);
    voice.QuitRoom("n", 1000);
    voice.ChangeRole(VoiceEngine::kRoleAnchor, "n");
    Frame();
    // A failed role change still reports the role that was asked for, while the room keeps the
    // audience role. The failed quit likewise leaves `n` joined, so its microphone can still be
    // switched.
    EXPECT_THAT(heard, ElementsAre("join 8194 refused 20001", "join 8193 n 20001", "quit 8199 n 20001",
                                   "role 8201 n 20001 1"));
    EXPECT_EQ(voice.rooms().count("refused"), 0u);
    ASSERT_EQ(voice.rooms().count("n"), 1u);
    EXPECT_EQ(voice.rooms().at("n").role, VoiceEngine::kRoleAudience);
    EXPECT_EQ(voice.EnableRoomMic("n", false), VoiceCode::kOk);
    EXPECT_EQ(voice.EnableRoomMic("refused", false), VoiceCode::kNotInRoom);
}

TEST_F(LoopbackVoiceTest, HandlersMayThrowOrCallBackIntoTheService) {
    Ready("player-7");  // not a number: the service gives out a member id
    // Runs after the recorder. The nested join is queued before the throw, and the exception ends
    // up in the log without leaving Poll.
    voice.OnJoinRoomComplete.Add([this](int, const std::string& room, int64_t) {
        if (room == "a") voice.JoinTeamRoom("b", 1000);  // completes at the next poll
        throw std::runtime_error("script error");
    });
    voice.JoinTeamRoom("a", 1000);
    Frame();
    // Only `a` is listed: a join requested from inside a handler waits for the next poll.
    EXPECT_THAT(heard, ElementsAre("join 8193 a 1"));
    EXPECT_EQ(Logged(kestrel::LogType::Exception).size(), 1u);
    Frame();
    EXPECT_THAT(heard, ElementsAre("join 8193 a 1", "join 8193 b 1"));
}

TEST_F(LoopbackVoiceTest, MicrophoneSpeakerAndVolumes) {
    Ready();
    EXPECT_EQ(voice.GetMicState(), 0);
    voice.OpenMic();
    voice.OpenSpeaker();
    EXPECT_EQ(voice.GetMicState(), 1);
    EXPECT_EQ(voice.GetSpeakerState(), 1);
    voice.CloseMic();
    EXPECT_EQ(voice.GetMicState(), 0);
    struct Case {
        bool mic;
        int value;
        int code;
    };
    // The microphone takes -1000 to 1000 with both ends included. The speaker takes 0 and 5000 but
    // nothing negative; no upper limit is tried.
    for (Case c : {Case{true, -1000, 0}, Case{true, 1000, 0}, Case{true, 1001, VoiceCode::kInvalidArgument},
                   Case{false, 0, 0}, Case{false, 5000, 0}, Case{false, -1, VoiceCode::kInvalidArgument}}) {
        EXPECT_EQ(c.mic ? voice.SetMicVolume(c.value) : voice.SetSpeakerVolume(c.value), c.code)
            << c.mic << " " << c.value;
    }
    // The refused 1001 and -1 came last in their groups and did not replace the last accepted
    // values.
    EXPECT_EQ(voice.micVolume(), 1000);
    EXPECT_EQ(voice.speakerVolume(), 5000);
}

TEST_F(LoopbackVoiceTest, SwitchesNeedInitAndAreRecordedAsCalled) {
    EXPECT_EQ(voice.Pause(), VoiceCode::kNotInitialised);
    EXPECT_EQ(voice.SetSpeakerVolume(5), VoiceCode::kNotInitialised);
    // Refused calls change nothing: the service is not paused and the speaker keeps its starting
    // volume of 100.
    EXPECT_FALSE(voice.paused());
    EXPECT_EQ(voice.speakerVolume(), 100);
    Ready();
    // Drops the calls made by Ready, so the list checked at the end starts with Pause.
    voice.ClearCalls();
    EXPECT_EQ(voice.Pause(), VoiceCode::kOk);
    EXPECT_TRUE(voice.paused());
    EXPECT_EQ(voice.Resume(), VoiceCode::kOk);
    EXPECT_FALSE(voice.paused());
    voice.OpenSpeaker();
    voice.CloseSpeaker();
    EXPECT_EQ(voice.GetSpeakerState(), 0);
    voice.SetMicVolume(-3);
    voice.JoinTeamRoom("t", 1000);
    EXPECT_EQ(voice.EnableRoomSpeaker("t", false), VoiceCode::kNotInRoom);  // the join is still pending
    Frame();
    EXPECT_EQ(voice.EnableRoomSpeaker("t", false), VoiceCode::kOk);
    EXPECT_FALSE(voice.rooms().at("t").speakerOn);
    EXPECT_TRUE(voice.rooms().at("t").micOn);
    // Refused calls are recorded too, which is why EnableRoomSpeaker appears twice, its flag
    // written as 0. GetSpeakerState is recorded as well, while Poll and plain accessors such as
    // paused() and rooms() are not.
    EXPECT_THAT(voice.calls(), ElementsAre("Pause()", "Resume()", "OpenSpeaker()", "CloseSpeaker()",
                                           "GetSpeakerState()", "SetMicVolume(-3)", "JoinTeamRoom(t,1000)",
                                           "EnableRoomSpeaker(t,0)", "EnableRoomSpeaker(t,0)"));
}

TEST(VoiceEngineInstance, IsOneLoopbackServiceUntilReplaced) {
    auto first = VoiceEngine::GetInstance();
    // The cast gives null for any other kind of engine, so this checks the type of the default
    // instance.
    EXPECT_NE(dynamic_cast<LoopbackVoiceEngine*>(first.get()), nullptr);
    EXPECT_EQ(VoiceEngine::GetInstance(), first);
    auto mine = std::make_shared<LoopbackVoiceEngine>();
    VoiceEngine::SetInstance(mine);
    EXPECT_EQ(VoiceEngine::GetInstance(), mine);
}

}  // namespace
