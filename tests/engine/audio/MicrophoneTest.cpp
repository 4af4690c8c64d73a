// Recording into clips from a capture the test drives: samples land at the recording position,
// wrap when looping and stop a full clip otherwise; and from SDL's dummy capture device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "engine/audio/Microphone.h"
#include "engine/audio/SdlAudioCapture.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

// One device, "Test Mic"; what the test feeds arrives from another thread, as a device's would.
class DrivenCapture : public AudioCapture {
public:
    // The destructor clears the owner's open pointer, so a test sees the release of the device as
    // capture->open turning null. The stream holds its owner by reference, so the capture has to
    // outlive it.
    struct Stream : AudioCaptureStream {
        Stream(DrivenCapture& owner, int frequency) : owner(owner), rate(frequency) {}
        ~Stream() override { owner.open = nullptr; }
        int frequency() const override { return rate; }
        DrivenCapture& owner;
        int rate;
    };
    std::vector<std::string> Devices() override { return {"Test Mic"}; }
    void GetDeviceCaps(const std::string&, int& minFrequency, int& maxFrequency) override {
        minFrequency = 8000;
        maxFrequency = 48000;
    }
    // Keeps the sink in the capture rather than in the stream, so Feed can call it from the test.
    // The caller owns the returned stream and open only borrows it. This device opens at whatever
    // rate it is asked for and leaves the error text untouched.
    std::unique_ptr<AudioCaptureStream> Open(const std::string& device, int frequency, Sink s,
                                             std::string&) override {
        openedDevice = device;
        sink = std::move(s);
        auto stream = std::make_unique<Stream>(*this, frequency);
        open = stream.get();
        return stream;
    }
    const char* name() const override { return "driven"; }

    // Calls the sink on a new thread and joins it before returning. The join makes the hand-over
    // complete by the next line of the test and keeps the by-reference capture of samples valid.
    // Open must have run first, since it sets the sink.
    void Feed(std::vector<float> samples) {
        std::thread([&] { sink(samples.data(), static_cast<int>(samples.size())); }).join();
    }

    Sink sink;
    Stream* open = nullptr;
    std::string openedDevice;
};

// Each value tells its place in the feed: Counting(6, 5) gives 6, 7, 8, 9, 10, so the clip's
// contents show which samples were written, dropped or overwritten.
std::vector<float> Counting(float from, int count) {
    std::vector<float> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Sized by samples() without the channel count, which is enough for the mono clips recorded here.
std::vector<float> Samples(const AudioClip& clip) {
    std::vector<float> v(static_cast<size_t>(clip.samples()));
    clip.GetData(v, 0);
    return v;
}

class MicrophoneTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        capture = std::make_shared<DrivenCapture>();
        // The capture is replaced for the whole Microphone class, so TearDown has to take it out
        // again before the next test.
        Microphone::SetCapture(capture);
    }
    void TearDown() override {
        Microphone::SetCapture(nullptr);
        EngineTest::TearDown();
    }
    std::shared_ptr<DrivenCapture> capture;
};

TEST_F(MicrophoneTest, SamplesLandAtThePositionAndAFullClipStopsRecording) {
    EXPECT_THAT(Microphone::devices(), ElementsAre("Test Mic"));
    int lo = 0, hi = 0;
    Microphone::GetDeviceCaps("Test Mic", lo, hi);
    EXPECT_EQ(lo, 8000);
    EXPECT_EQ(hi, 48000);
    // One second at 8 Hz makes a clip of 8 samples, short enough to compare whole. The rate lies
    // below the 8000 Hz the device reports as its minimum, and the start is accepted all the same.
    auto clip = Microphone::Start("Test Mic", false, 1, 8);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 8);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 8);
    EXPECT_EQ(capture->openedDevice, "Test Mic");
    EXPECT_TRUE(Microphone::IsRecording("Test Mic"));

    capture->Feed(Counting(1, 5));
    EXPECT_EQ(Microphone::GetPosition("Test Mic"), 0);  // written at the next frame's start
    Frames(1);
    EXPECT_EQ(Microphone::GetPosition("Test Mic"), 5);
    EXPECT_THAT(Samples(*clip), ElementsAre(1, 2, 3, 4, 5, 0, 0, 0));

    // Five samples are already in, so only 6, 7 and 8 still fit; 9 and 10 are dropped because the
    // clip does not loop.
    capture->Feed(Counting(6, 5));
    Frames(1);
    EXPECT_THAT(Samples(*clip), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    // The position stays at the clip's length instead of wrapping to 0.
    EXPECT_EQ(Microphone::GetPosition("Test Mic"), 8);
    EXPECT_FALSE(Microphone::IsRecording("Test Mic"));
    // The stream was destroyed when the clip filled up, without a call to End.
    EXPECT_EQ(capture->open, nullptr) << "a full recording keeps capturing";
}

TEST_F(MicrophoneTest, ALoopingRecordingWrapsAndEndStopsIt) {
    auto clip = Microphone::Start("Test Mic", true, 1, 8);
    ASSERT_TRUE(clip);
    capture->Feed(Counting(1, 5));
    Frames(1);
    // From position 5, the values 6, 7 and 8 fill the last three places, then 9 and 10 overwrite
    // places 0 and 1, which leaves the position at (5 + 5) % 8 = 2.
    capture->Feed(Counting(6, 5));
    Frames(1);
    EXPECT_THAT(Samples(*clip), ElementsAre(9, 10, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(Microphone::GetPosition("Test Mic"), 2);
    EXPECT_TRUE(Microphone::IsRecording("Test Mic"));

    // More than a clip's length in one frame: the oldest are skipped, the position moves as if
    // every sample had been written.
    capture->Feed(Counting(11, 20));
    Frames(1);
    EXPECT_EQ(Microphone::GetPosition("Test Mic"), (2 + 20) % 8);
    // Of the values 11 to 30 only the last eight, 23 to 30, remain. Skipping twelve from position
    // 2 leads to (2 + 12) % 8 = 6, so 23 and 24 land in places 6 and 7, and 25 to 30 in places 0
    // to 5.
    EXPECT_THAT(Samples(*clip), ElementsAre(25, 26, 27, 28, 29, 30, 23, 24));

    Microphone::End("Test Mic");
    EXPECT_FALSE(Microphone::IsRecording("Test Mic"));
    // End resets the position, unlike a recording that stops because its clip is full.
    EXPECT_EQ(Microphone::GetPosition("Test Mic"), 0);
    EXPECT_EQ(capture->open, nullptr);
    EXPECT_THAT(Samples(*clip), ElementsAre(25, 26, 27, 28, 29, 30, 23, 24));  // kept
}

TEST_F(MicrophoneTest, UnsoundStartsAreRefusedWithAnError) {
    struct Case {
        const char* device;
        int lengthSec, frequency;
        const char* error;
    };
    // The lengths 0 and 3601 lie just outside the two ends of the accepted range.
    const Case cases[] = {{"Other Mic", 1, 8000, "no such capture device"},
                          {"Test Mic", 0, 8000, "length must be 1 to 3600"},
                          {"Test Mic", 3601, 8000, "length must be 1 to 3600"},
                          {"Test Mic", 1, 0, "frequency must be"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // Cleared for each case, so that ElementsAre sees exactly one error and it belongs to this
        // case.
        log_.clear();
        EXPECT_EQ(Microphone::Start(c.device, false, c.lengthSec, c.frequency), nullptr);
        EXPECT_THAT(Logged(LogType::Error), ElementsAre(HasSubstr(c.error)));
        EXPECT_FALSE(Microphone::IsRecording(c.device));
    }
    // Without sound hardware there is no device at all, the default one included.
    Microphone::SetCapture(nullptr);
    log_.clear();
    EXPECT_TRUE(Microphone::devices().empty());
    EXPECT_EQ(Microphone::Start("", true, 1, 8000), nullptr);
    EXPECT_THAT(Logged(LogType::Error), ElementsAre(HasSubstr("the default device")));
}

TEST_F(MicrophoneTest, SdlsDummyDeviceRecordsSilenceInRealTime) {
    // SDL reads the variable when its audio driver starts, so it is set before anything opens a
    // device. The last argument replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Microphone::SetCapture(std::make_shared<SdlAudioCapture>());
    // Looping keeps the recording from ending by itself, so IsRecording below holds however long
    // the wait for the first samples takes.
    auto clip = Microphone::Start("", true, 1, 8000);
    if (!clip) GTEST_SKIP() << "SDL's dummy driver offers no capture here: " << log_.back().message;
    // Captured samples are written at the start of a frame, so the wait has to run frames;
    // sleeping alone would leave the position at 0.
    ASSERT_TRUE(FramesUntil([] { return Microphone::GetPosition("") > 0; }));
    EXPECT_TRUE(Microphone::IsRecording(""));
    Microphone::End("");
    EXPECT_FALSE(Microphone::IsRecording(""));
}

}  // namespace
