/*
 * Drives the voice manager against a loopback service that records each call and holds completions
 * back. A request answers at once with true or false, and its outcome follows later as a
 * comma-joined text through the callback given to `Login`. The manager collects outcomes in
 * `Update`, so a test runs `Frame` between a request and the check of its result text. The service
 * must be installed and the channel chosen before the manager is first fetched, because the
 * channel decides which implementation it holds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/AssetDataPath.h"
#include "common/SingletonError.h"
#include "engine/audio/LoopbackVoiceEngine.h"
#include "platform/NimbraVoiceManager.h"
#include "platform/RealTimeForNimbra.h"
#include "platform/RealTimeForYouMi.h"
#include "support/EngineFixture.h"

using namespace ardenvale;
using kestrel::LoopbackVoiceEngine;
using kestrel::VoiceCode;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class VoiceChatTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Installed before any test fetches the manager, so its calls land in the recording
        // service.
        kestrel::VoiceEngine::SetInstance(service);
    }
    // Fetched on demand and not in `SetUp`, which lets a test choose the channel first.
    NimbraVoiceManager* Manager() { return NimbraVoiceManager::GetInstance(); }
    /// Logs in with the scripts' callback collecting the result texts.
    NimbraVoiceManager* LoggedIn() {
        // The init text arrives inside `Login`, so `heard` already holds "InitSuccess," when this
        // returns.
        auto* m = Manager();
        EXPECT_TRUE(m->Login(
            "app", "key", "30007", [this](const std::string& s) { heard.push_back(s); }, 0));
        return m;
    }
    /// One frame as the script host runs it: the engine step, then the voice manager's Update.
    void Frame(double dt = 1.0 / 30.0) {
        engine().Step(dt);
        // Completions are collected here; without it they stay queued in the service and no result
        // text appears.
        Manager()->Update();
    }
    size_t CallsOf(const std::string& prefix) const {
        // Counts by prefix, so a room name needs what follows it: "JoinTeamRoom(t,5000)" leaves
        // out t2, while "JoinTeamRoom(t" would count both.
        return std::count_if(service->calls().begin(), service->calls().end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }

    std::shared_ptr<LoopbackVoiceEngine> service = std::make_shared<LoopbackVoiceEngine>();
    std::vector<std::string> heard;
};

TEST_F(VoiceChatTest, LoginReportsInitSuccessOnceAndASecondLoginChangesNothing) {
    auto* m = LoggedIn();
    EXPECT_THAT(heard, ElementsAre("InitSuccess,"));
    EXPECT_TRUE(m->isInited());
    std::vector<std::string> other;
    EXPECT_FALSE(m->Login(
        "app", "key", "30007", [&](const std::string& s) { other.push_back(s); }, 0));
    m->OnJoinRoom("Team", "t", false, 1000);
    Frame();
    EXPECT_THAT(heard, ElementsAre("InitSuccess,", "JoinRoomSuccess,t,30007"));  // the first callback stays
    EXPECT_THAT(other, IsEmpty());
    EXPECT_THROW(NimbraVoiceManager(), SingletonError);
    // `EXPECT_THROW` checks only the type, so a second attempt catches the error to compare its
    // text.
    try {
        NimbraVoiceManager again;
    } catch (const SingletonError& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
}

TEST_F(VoiceChatTest, LoginOutStopsCompletionsAndALaterLoginSubscribesOnce) {
    auto* m = LoggedIn();
    m->OnJoinRoom("Team", "t", false, 1000);
    // The join is still pending at this point. Its completion stays in the service and goes to the
    // callback of the next login.
    m->LoginOut();
    EXPECT_FALSE(m->isInited());
    Frame();  // not logged in: no poll
    EXPECT_EQ(service->pendingCompletions(), 1u);
    m->Pause();
    // Without brackets the prefix matches any call that starts with Pause, so nothing of the kind
    // was sent while logged out.
    EXPECT_EQ(CallsOf("Pause"), 0u);

    heard.clear();
    ASSERT_TRUE(m->Login(
        "app", "key", "30007", [this](const std::string& s) { heard.push_back(s); }, 0));
    Frame();
    // A subscription left over from the first login would deliver the join text twice.
    EXPECT_THAT(heard, ElementsAre("InitSuccess,", "JoinRoomSuccess,t,30007"));  // once, not twice
    m->Pause();
    m->Resume();
    EXPECT_EQ(CallsOf("Pause()"), 1u);
    EXPECT_EQ(CallsOf("Resume()"), 1u);
}

TEST_F(VoiceChatTest, RefusedVoiceLoginStillLogsTheManagerInWithoutInitSuccess) {
    auto* m = Manager();
    // The service refuses the empty first argument, yet the manager counts as logged in. Callers
    // learn of the refusal only from the missing "InitSuccess," and from later requests that
    // return false.
    EXPECT_TRUE(m->Login(
        "", "key", "30007", [this](const std::string& s) { heard.push_back(s); }, 0));
    EXPECT_TRUE(m->isInited());
    EXPECT_THAT(heard, IsEmpty());
    EXPECT_FALSE(m->OnJoinRoom("Team", "t", false, 1000));  // the service is not initialised
}

TEST_F(VoiceChatTest, JoinsPickTheRoleAndSwitchTheModeOnlyOnce) {
    auto* m = LoggedIn();
    EXPECT_TRUE(m->OnJoinRoom("Nation", "n-audience", false, 5000));
    EXPECT_TRUE(m->OnJoinRoom("Nation", "n-anchor", true, 5000));
    EXPECT_TRUE(m->OnJoinRoom("Team", "t", false, 5000));
    EXPECT_TRUE(m->OnJoinRoom("Team", "t2", true, 5000));
    // An unknown room type is turned down before the service is called, as the count of 0 for room
    // g shows.
    EXPECT_FALSE(m->OnJoinRoom("Guild", "g", true, 5000));
    // Four accepted joins share a single mode switch; the second and later ones find the mode
    // already set.
    EXPECT_EQ(CallsOf("SetMode(0)"), 1u);
    // The role follows the flag in national rooms: false sends 2, true sends 1. Team rooms take no
    // role, so the true given for t2 has no effect on its call.
    EXPECT_EQ(CallsOf("JoinNationalRoom(n-audience,2,5000)"), 1u);
    EXPECT_EQ(CallsOf("JoinNationalRoom(n-anchor,1,5000)"), 1u);
    EXPECT_EQ(CallsOf("JoinTeamRoom(t,5000)"), 1u);
    EXPECT_EQ(CallsOf("JoinTeamRoom(g"), 0u);
    EXPECT_EQ(dynamic_cast<RealTimeForNimbra&>(*m->RealTimeBase).voiceMode(), 0);
    // No frame has run since the join, so the room counts as joined from the request on, not from
    // its completion.
    EXPECT_FALSE(m->OnJoinRoom("Team", "t", false, 5000));  // already there
}

TEST_F(VoiceChatTest, CompletionsBecomeResultTexts) {
    auto* m = LoggedIn();
    m->OnJoinRoom("Nation", "n", false, 5000);
    // Set between the two joins, the failure hits only the second: n succeeds and "gone" times
    // out, though both complete in the same frame.
    service->FailNext(LoopbackVoiceEngine::Completion::Join, VoiceCode::kTimeout);
    m->OnJoinRoom("Team", "gone", false, 5000);
    Frame();
    // The last number of the result text is the requested role, 1 for true and 2 for false, on
    // success and on failure alike.
    EXPECT_TRUE(m->OnChangeRole("n", true));
    Frame();
    service->FailNext(LoopbackVoiceEngine::Completion::ChangeRole, VoiceCode::kChangeRoleFail);
    EXPECT_TRUE(m->OnChangeRole("n", false));
    Frame();
    // A failed quit leaves the room joined, so the same request can be repeated and then succeeds.
    // The failure text carries no room name.
    service->FailNext(LoopbackVoiceEngine::Completion::Quit, VoiceCode::kQuitRoomFail);
    EXPECT_TRUE(m->OnQuitRoom("n", 1000));
    Frame();
    EXPECT_TRUE(m->OnQuitRoom("n", 1000));
    Frame();
    EXPECT_FALSE(m->OnQuitRoom("n", 1000));  // no longer in it
    EXPECT_THAT(heard, ElementsAre("InitSuccess,", "JoinRoomSuccess,n,30007", "JoinRoomFail,gone,30007",
                                   "OnChangeRoleSuccess,n,30007,1", "OnChangeRoleFail,n,30007,2",
                                   "QuitRoomFail,30007", "QuitRoomSuccess,n,30007"));
}

TEST_F(VoiceChatTest, VolumesAreLimitedByPlatform) {
    auto* m = LoggedIn();
    using OS = AssetDataPath::OperatingSystem;
    struct Case {
        OS os;
        bool mic;
        int value;
        const char* sent;
    };
    // The microphone is held to -150..150 on Windows and -1000..1000 on Android. The speaker has a
    // floor of 0 on both and is cut to 100 on Windows, while Android lets 500 through.
    for (Case c : {Case{OS::WINDOWS, true, 500, "SetMicVolume(150)"},
                   Case{OS::WINDOWS, true, -500, "SetMicVolume(-150)"},
                   Case{OS::ANDROID, true, 500, "SetMicVolume(500)"},
                   Case{OS::ANDROID, true, 5000, "SetMicVolume(1000)"},
                   Case{OS::ANDROID, true, -5000, "SetMicVolume(-1000)"},
                   Case{OS::WINDOWS, false, 500, "SetSpeakerVolume(100)"},
                   Case{OS::ANDROID, false, 500, "SetSpeakerVolume(500)"},
                   Case{OS::ANDROID, false, -5, "SetSpeakerVolume(0)"},
                   Case{OS::WINDOWS, false, -5, "SetSpeakerVolume(0)"}}) {
        // The platform changes after the login, so the limit has to be chosen at each call and not
        // stored at the start.
        AssetDataPath::OS = c.os;
        service->ClearCalls();
        EXPECT_TRUE(c.mic ? m->OnSetMicVolume(c.value) : m->OnSetSpeakerVolume(c.value)) << c.sent;
        EXPECT_THAT(service->calls(), ElementsAre(c.sent));
    }
}

TEST_F(VoiceChatTest, MicrophoneSpeakerAndServerInfoGoToTheService) {
    auto* m = Manager();
    EXPECT_FALSE(m->OnOpenMic());  // before any login the service refuses
    // The server address is accepted before any login, unlike the microphone.
    EXPECT_TRUE(m->SetServerInfo("udp://voice.example:8000"));
    EXPECT_EQ(service->serverUrl(), "udp://voice.example:8000");
    LoggedIn();
    EXPECT_TRUE(m->OnOpenMic());
    EXPECT_TRUE(m->GetMicState());
    EXPECT_TRUE(m->OnCloseMic());
    EXPECT_FALSE(m->GetMicState());
    EXPECT_TRUE(m->OnOpeSpeake());
    EXPECT_TRUE(m->GetSpeakerState());
    EXPECT_TRUE(m->OnCloseSpeake());
    EXPECT_FALSE(m->GetSpeakerState());
    EXPECT_FALSE(m->RealTimeBase->OnEnableRoomMic("n", false));  // not in that room
    m->OnJoinRoom("Nation", "n", true, 1000);
    Frame();
    EXPECT_TRUE(m->RealTimeBase->OnEnableRoomMic("n", false));
    EXPECT_TRUE(m->RealTimeBase->OnEnableRoomSpeak("n", false));
    // Read from the service's own room record, so the switch is known to have reached that room
    // and not just returned true.
    EXPECT_FALSE(service->rooms().at("n").micOn);
    EXPECT_FALSE(service->rooms().at("n").speakerOn);
    // Features the voice service does not offer keep the default answer.
    EXPECT_FALSE(m->OnQuitAllRoom());
    EXPECT_FALSE(m->PlayBackgroundMusic("music.mp3", true));
    EXPECT_TRUE(m->AddRequsetEvent([](const std::string&) {}));
}

/// The channels without voice: every case runs in its own process, with a fresh manager.
class VoicelessChannelTest : public VoiceChatTest, public testing::WithParamInterface<int> {};

TEST_P(VoicelessChannelTest, NothingReachesTheService) {
    // Set before `Manager()` is called for the first time, since the implementation is picked when
    // the manager is created.
    AssetDataPath::ChannelStatus = GetParam();
    auto* m = Manager();
    EXPECT_NE(dynamic_cast<RealTimeForYouMi*>(m->RealTimeBase.get()), nullptr);
    // The login succeeds without "InitSuccess,", so scripts on these channels see a logged-in
    // manager whose voice requests all return false here.
    EXPECT_TRUE(m->Login(
        "app", "key", "30007", [this](const std::string& s) { heard.push_back(s); }, 0));
    EXPECT_FALSE(m->OnJoinRoom("Nation", "n", true, 1000));
    EXPECT_FALSE(m->OnOpenMic());
    EXPECT_FALSE(m->SetServerInfo("udp://voice.example:8000"));
    EXPECT_TRUE(m->AddRequsetEvent([](const std::string&) {}));  // the manager's own answer
    Frame();
    EXPECT_THAT(heard, IsEmpty());
    // The recording service was installed as usual, so an empty list shows that no call got past
    // the silent implementation.
    EXPECT_THAT(service->calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Channels, VoicelessChannelTest, testing::Values(2, 3, 5));

}  // namespace
