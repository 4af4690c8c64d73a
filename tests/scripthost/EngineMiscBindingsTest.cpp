// The profiler, ping, microphone and agent avoidance as scripts use them: samples read back after
// the frame, a ping that fails between frames, a recording from a capture the test drives, and
// unsound values refused with a Lua error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/core/GameObject.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/video/VideoPlayer.h"
#include "scripthost/bindings/Bindings.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"

namespace {

using namespace kestrel;
using testing::HasSubstr;

// One device, "Desk Mic", fed by the test on the main thread.
class FedCapture : public AudioCapture {
public:
    // Reports 8000 Hz whatever rate was asked for, as Open ignores that argument; the test also
    // asks for 8000, so the two agree.
    struct Stream : AudioCaptureStream {
        int frequency() const override { return 8000; }
    };
    std::vector<std::string> Devices() override { return {"Desk Mic"}; }
    void GetDeviceCaps(const std::string&, int& lo, int& hi) override {
        lo = 16000;
        hi = 44100;
    }
    // Keeps the sink so that the test can deliver samples itself, at a moment it chooses and on
    // its own thread. Opening always succeeds, so the error text is left untouched.
    std::unique_ptr<AudioCaptureStream> Open(const std::string& device, int, Sink s, std::string&) override {
        opened = device;
        sink = std::move(s);
        return std::make_unique<Stream>();
    }
    const char* name() const override { return "fed"; }
    // Empty until Open has run, so a test must start a recording before it feeds samples.
    Sink sink;
    // The initial text tells "not opened yet" from the empty name, which is what a request for the
    // default device passes.
    std::string opened = "(none)";
};

// Joins the engine fixture with the Lua helpers. testing::Test has a Run of its own, so without
// the using declaration the name would be ambiguous between the two bases.
class EngineMiscBindingsTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    using LuaScript::Run;
    void SetUp() override {
        EngineTest::SetUp();
        RegisterNavComponents();
        RegisterVideoComponents();
        ardenvale::bindings::ExportAll(env.L());
    }
    void TearDown() override {
        // The capture is installed through a static call and not held by the fixture, so it is
        // taken out here after every test, including those that set none.
        Microphone::SetCapture(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(EngineMiscBindingsTest, ProfilerSamplesAreReadAfterTheFrame) {
    Run(R"(
        for i = 1, 2 do
            Profiler.BeginSample('ai')
            Profiler.BeginSample('path')
            Profiler.EndSample()
            Profiler.EndSample()
        end
    )");
    // The samples are closed but no frame has ended yet, so the count still reads 0; the Step
    // below makes it 2 for both names, one per loop pass.
    EXPECT_EQ(Text("return Profiler.GetLastFrameCalls('ai')"), "0");
    engine().Step(0.02);
    EXPECT_EQ(Text("return Profiler.GetLastFrameCalls('ai') .. ' ' .. Profiler.GetLastFrameCalls('path')"),
              "2 2");
    // 'path' runs inside 'ai', so the outer time includes the inner one; equality is allowed
    // because both may be too short to measure.
    EXPECT_EQ(Text("return Profiler.GetLastFrameMs('ai') >= Profiler.GetLastFrameMs('path')"), "true");
    Run("Profiler.enabled = false; Profiler.BeginSample('off'); Profiler.EndSample()");
    engine().Step(0.02);
    EXPECT_EQ(Text("return Profiler.GetLastFrameCalls('off')"), "0");
}

// time is -1 both while the ping is pending and after it has failed, so isDone is what tells the
// two apart. p is a global because later chunks go on using it.
TEST_F(EngineMiscBindingsTest, APingFailsBetweenFrames) {
    Run("p = Ping('no.such.address')");
    EXPECT_EQ(Text("return tostring(p.isDone) .. ' ' .. p.time .. ' ' .. p.ip"), "false -1 no.such.address");
    engine().Step(0.02);
    EXPECT_EQ(Text("return tostring(p.isDone) .. ' ' .. p.time"), "true -1");
    // ElementsAre with one matcher also requires that exactly one warning was logged.
    EXPECT_THAT(Logged(LogType::Warning), testing::ElementsAre(HasSubstr("not an IPv4 address")));
    Run("p:DestroyPing()");
    EXPECT_NE(ErrorOf("Ping()"), "");
}

TEST_F(EngineMiscBindingsTest, ScriptsRecordFromTheMicrophone) {
    // The test keeps its own reference, so it can still reach sink and opened after handing the
    // capture over.
    auto capture = std::make_shared<FedCapture>();
    Microphone::SetCapture(capture);
    Run(R"(
        names = Microphone.devices
        lo, hi = Microphone.GetDeviceCaps('Desk Mic')
        clip = Microphone.Start(nil, true, 1, 8000)   -- nil: the default device
    )");
    EXPECT_EQ(Text("return #names .. ' ' .. names[1] .. ' ' .. lo .. ' ' .. hi"), "1 Desk Mic 16000 44100");
    // nil in the script arrives at Open as an empty name, not as "Desk Mic".
    EXPECT_EQ(capture->opened, "");
    EXPECT_EQ(
        Text("return clip.samples .. ' ' .. clip.frequency .. ' ' .. tostring(Microphone.IsRecording(nil))"),
        "8000 8000 true");
    // One second at 8000 Hz gives a clip of 8000 samples, so 300 samples stay well short of the
    // point where the looping recording would wrap, and the position reads exactly 300 after the
    // frame.
    const std::vector<float> voice(300, 0.25f);
    capture->sink(voice.data(), static_cast<int>(voice.size()));
    engine().Step(0.02);
    EXPECT_EQ(Text("return Microphone.GetPosition('')"), "300");
    Run("Microphone.End(nil)");
    // nil and '' both name the default device, and the checks mix them to show that they reach the
    // same recording.
    EXPECT_EQ(Text("return tostring(Microphone.IsRecording('')) .. ' ' .. Microphone.GetPosition(nil)"),
              "false 0");
    // An unknown device does not raise: the script gets nil and the reason goes to the error log.
    EXPECT_EQ(Text("return Microphone.Start('Nobody', false, 1, 8000)"), "nil");
    EXPECT_THAT(Logged(LogType::Error), testing::ElementsAre(HasSubstr("no such capture device")));
}

TEST_F(EngineMiscBindingsTest, AgentsTakeAnAvoidanceType) {
    GameObject::Create("walker")->AddComponent<NavMeshAgent>();
    Run(R"(
        agent = GameObject.Find('walker'):GetComponent('NavMeshAgent')
        before = agent.obstacleAvoidanceType
        agent.obstacleAvoidanceType = ObstacleAvoidanceType.GoodQualityObstacleAvoidance
        agent.radius = 0.3
    )");
    // None and NoObstacleAvoidance are two names for one value, which is also the value of a fresh
    // agent.
    EXPECT_EQ(Text("return before == ObstacleAvoidanceType.None and before == "
                   "ObstacleAvoidanceType.NoObstacleAvoidance"),
              "true");
    // Read from the C++ side, to prove that the script's writes reached the component itself.
    auto agent = GameObject::Find("walker")->GetComponent<NavMeshAgent>();
    EXPECT_EQ(agent->obstacleAvoidanceType, ObstacleAvoidanceType::GoodQualityObstacleAvoidance);
    EXPECT_FLOAT_EQ(agent->radius, 0.3f);
    // The text is 0.0 and not 0, so the component arrives as a Lua float.
    EXPECT_EQ(Text("return agent.velocity.x"), "0.0");
    EXPECT_THAT(ErrorOf("agent.obstacleAvoidanceType = 9"), HasSubstr("must be 0 to 4, not 9"));
    EXPECT_THAT(ErrorOf("agent.radius = -1"),
                HasSubstr("NavMeshAgent.radius: must be finite and not negative"));
}

TEST_F(EngineMiscBindingsTest, ScriptsSetUpAVideoPlayer) {
    Run(R"(
        video = GameObject('screen'):AddComponent('VideoPlayer')
        video.playOnAwake = false
        video.url = 'no/such/film.mp4'
        video.renderMode = VideoRenderMode.APIOnly
        prepared = video:Prepare()
    )");
    EXPECT_EQ(Text("return tostring(prepared) .. ' ' .. tostring(video.isPrepared) .. ' ' .. video.url"),
              "false false no/such/film.mp4");
    // A film that cannot be opened makes Prepare return false and logs one error naming the url;
    // it does not raise.
    EXPECT_THAT(Logged(LogType::Error), testing::ElementsAre(HasSubstr("VideoPlayer \"no/such/film.mp4\"")));
    auto player = GameObject::Find("screen")->GetComponent<VideoPlayer>();
    EXPECT_EQ(player->renderMode, VideoRenderMode::APIOnly);
    EXPECT_FALSE(player->playOnAwake);
    // 6 is one past the top of its range, and -1 below is one under the bottom, so both ends are
    // covered.
    EXPECT_THAT(ErrorOf("video.aspectRatio = 6"),
                HasSubstr("VideoPlayer.aspectRatio: must be 0 to 5, not 6"));
    EXPECT_THAT(ErrorOf("video.renderMode = -1"), HasSubstr("must be 0 to 4"));
}

}  // namespace
