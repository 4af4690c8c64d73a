// The SDL device output, on SDL's "dummy" driver: a device that consumes sound at real-time speed
// without a sound card.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SdlAudioOutput.h"
#include "engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

class SdlAudioOutputTest : public testing_support::EngineTest {
protected:
    void TearDown() override {
        AudioSystem::SetOutput(nullptr);  // closes the device
        EngineTest::TearDown();
    }
    // The clip lasts 4800 / 48000 = 0.1 s and loops, so the source keeps playing however long a
    // test waits.
    std::shared_ptr<AudioSource> LoopingSource() {
        auto clip = AudioClip::Create("tone", 4800, 1, 48000, false);
        std::vector<float> samples(4800, 0.1f);
        clip->SetData(samples, 0);
        auto source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->loop = true;
        return source;
    }
};

TEST_F(SdlAudioOutputTest, TheDeviceOpensWithTheFirstSoundAndItsCallbackAdvancesPlayback) {
    // Set before the output opens its device, because SDL picks its driver from this variable at
    // that point.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto output = std::make_shared<SdlAudioOutput>();
    AudioSystem::SetOutput(output);
    auto source = LoopingSource();
    EXPECT_FALSE(output->isOpen());  // lazily
    source->Play();
    ASSERT_TRUE(output->isOpen());
    EXPECT_STREQ(output->driver(), "dummy");
    EXPECT_GT(output->sampleRate(), 0);
    const int start = source->timeSamples();
    // The play position is polled over frames, since the device takes sound at its own pace and no
    // fixed number of frames is sure to move it.
    ASSERT_TRUE(FramesUntil([&] { return source->timeSamples() != start; }));
    EXPECT_TRUE(source->isPlaying());

    // Voices come and go, and clip samples change, while the device thread mixes them.
    auto clip = source->clip();
    std::vector<float> samples(4800, 0.2f);
    int frames = 0;
    frameWait_.pause = std::chrono::milliseconds(1);  // real time for the device between frames
    ASSERT_TRUE(FramesUntil([&] {
        // After 200 rounds no more sounds are added, and the wait goes on until only the looping
        // source's voice is left.
        if (frames == 200) return AudioSystem::mixer().activeVoices() == 1;  // the one-shots played out
        // Lengths run from 64 to 70 samples and channels from 1 to 3, at a rate other than the
        // looping clip's. The local pointer goes out of scope at the end of the round, while the
        // sound may still be playing.
        auto shot = AudioClip::Create("shot", 64 + frames % 7, 1 + frames % 3, 22050, false);
        source->PlayOneShot(shot, 0.5f);
        // The comma puts both calls under the if: every fifth round the looping voice is stopped
        // and started again.
        if (frames % 5 == 0) source->Stop(), source->Play();
        samples[0] = static_cast<float>(frames % 10) / 10.0f;
        clip->SetData(samples, 0);
        ++frames;
        return false;
    }));
    EXPECT_TRUE(Logged(LogType::Warning).empty());
    source->Stop();
    AudioSystem::SetOutput(nullptr);
    EXPECT_FALSE(output->isOpen());
}

TEST_F(SdlAudioOutputTest, ADeviceThatCannotOpenFallsBackToSilence) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioSystem::SetOutput(std::make_shared<SdlAudioOutput>());
    auto source = LoopingSource();
    // Opening happens with the first sound, so the failure shows up here and not in SetOutput.
    source->Play();
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_THAT(Logged(LogType::Error)[0], HasSubstr("the sdl output cannot open"));
    EXPECT_STREQ(AudioSystem::output().name(), "silent");
    engine().Step(0.01);
    // One step of 0.01 s at 48000 Hz is 480 samples, an exact count because no real-time device is
    // involved any more.
    EXPECT_EQ(source->timeSamples(), 480);  // on the engine's clock now
}

}  // namespace
