// Playback through the silent output: what comes out of the mixer, read back frame by frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SilentAudioOutput.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/EngineFixture.h"

using namespace kestrel;

namespace {

// Clips default to the output's own rate, so at pitch 1 one output frame uses up one clip frame
// and sample positions can be compared without resampling.
constexpr int kRate = 48000;

// `samples` is interleaved, and its length should be a multiple of `channels` because the frame
// count comes from an integer division: 6 samples in 6 channels make one frame.
std::shared_ptr<AudioClip> Clip(const std::vector<float>& samples, int channels = 1, int frequency = kRate) {
    auto clip =
        AudioClip::Create("clip", static_cast<int>(samples.size()) / channels, channels, frequency, false);
    EXPECT_TRUE(clip->SetData(samples, 0));
    return clip;
}

std::shared_ptr<AudioClip> Constant(float value, int frames, int frequency = kRate) {
    return Clip(std::vector<float>(static_cast<size_t>(frames), value), 1, frequency);
}

// Each test starts with an open system and an empty capture, so a capture index is the number of
// output frames rendered before it. It matches the clip position only until a pause, a seek or a
// late start separates the two.
class AudioPlaybackTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AudioSystem::Install();
        output = std::make_shared<SilentAudioOutput>(kRate);
        // Capturing is switched on before the output is handed over and opened, so the first frame
        // rendered lands at index 0.
        output->Capture(static_cast<size_t>(kRate) * 20);
        AudioSystem::SetOutput(output);
        ASSERT_TRUE(AudioSystem::Open());
    }
    /// A 2D source on a new object.
    std::shared_ptr<AudioSource> Source(const std::shared_ptr<AudioClip>& clip,
                                        const char* name = "Speaker") {
        auto go = GameObject::Create(name);
        auto source = go->AddComponent<AudioSource>();
        source->SetClip(clip);
        return source;
    }
    /// Runs one frame rendering exactly `frames` output frames.
    void Render(int frames) { engine().Step(static_cast<double>(frames) / kRate); }
    // The capture is interleaved stereo: frame 3 is at elements 6 and 7. `at` throws when a test
    // reads past what was rendered, where plain indexing would be undefined.
    float Left(size_t frame) const { return output->captured().at(frame * 2); }
    float Right(size_t frame) const { return output->captured().at(frame * 2 + 1); }
    size_t CapturedFrames() const { return output->captured().size() / 2; }
    /// Frames with any sound in the capture.
    size_t SoundingFrames() const {
        size_t n = 0;
        // The comparison adds 0 or 1, so a frame that sounds on both sides counts once. A clip
        // sample of exactly zero looks like silence here, which is why the tests that count frames
        // use non-zero constant clips.
        for (size_t f = 0; f < CapturedFrames(); ++f)
            n += Left(f) != 0.0f || Right(f) != 0.0f;
        return n;
    }

    // Shared with AudioSystem; the fixture keeps its own pointer to read back the capture.
    std::shared_ptr<SilentAudioOutput> output;
};

TEST_F(AudioPlaybackTest, ClipSamplesComeOutAtTheSourceVolumeThenPlaybackEnds) {
    std::vector<float> ramp;
    // Runs from -1 to just under 1 with every sample different, so playback shifted by even one
    // frame would fail the comparison.
    for (int i = 0; i < 300; ++i)
        ramp.push_back(static_cast<float>(i - 150) / 150.0f);
    auto source = Source(Clip(ramp));
    source->volume = 0.5f;
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Render(200);
    EXPECT_NEAR(source->time(), 200.0f / kRate, 1e-6);
    EXPECT_EQ(source->timeSamples(), 200);
    // The second render takes the last 100 clip frames and then runs 100 frames past the end. It
    // also shows that playback carries on across two renders without a gap or a repeat.
    Render(200);
    ASSERT_EQ(CapturedFrames(), 400u);
    for (size_t f = 0; f < 300; ++f) {
        ASSERT_FLOAT_EQ(Left(f), 0.5f * ramp[f]) << f;
        ASSERT_FLOAT_EQ(Right(f), 0.5f * ramp[f]) << f;
    }
    for (size_t f = 300; f < 400; ++f)
        ASSERT_EQ(Left(f), 0.0f) << f;
    EXPECT_FALSE(source->isPlaying());
    // Reaching the end rewinds the source; the position does not stay at 300.
    EXPECT_EQ(source->timeSamples(), 0);
}

TEST_F(AudioPlaybackTest, StereoKeepsItsSidesAndLoudSumsAreClamped) {
    // Two frames of left/right pairs each. Frame 0 sums to 1.6 on the left and 0.1 - 0.9 = -0.8 on
    // the right; frame 1 reaches -0.1 - 0.9 = -1.0 on the right, the limit itself.
    auto left = Source(Clip({0.8f, 0.1f, 0.8f, -0.1f}, 2));
    auto right = Source(Clip({0.8f, -0.9f, 0.8f, -0.9f}, 2));
    left->Play();
    right->Play();
    Render(2);
    EXPECT_FLOAT_EQ(Left(0), 1.0f);  // 1.6 clamped
    EXPECT_FLOAT_EQ(Right(0), -0.8f);
    EXPECT_FLOAT_EQ(Right(1), -1.0f);  // -1.0 exactly
}

TEST_F(AudioPlaybackTest, SurroundClipsFoldToStereo) {
    // 5.1: FL FR C LFE BL BR, each channel a different constant.
    auto source = Source(Clip({0.1f, 0.2f, 0.3f, 0.9f, 0.05f, 0.15f}, 6));
    source->Play();
    Render(1);
    // Centre and back channels are weighted by about 0.7071, so the left is 0.1 + 0.2121 + 0.0354
    // = 0.3475. The LFE channel is absent from both sums, and its large 0.9 would show at once if
    // it were mixed in.
    const float side = std::sqrt(0.5f);
    EXPECT_NEAR(Left(0), 0.1f + 0.3f * side + 0.05f * side, 1e-6);
    EXPECT_NEAR(Right(0), 0.2f + 0.3f * side + 0.15f * side, 1e-6);
}

TEST_F(AudioPlaybackTest, PitchChangesHowLongAClipLasts) {
    struct Case {
        float pitch;
        size_t frames;
    };
    // The expected length is 4800 / pitch: 2400 frames at double speed, 9600 at half. Rendering
    // 12000 frames outlasts the longest case.
    for (Case c : {Case{2.0f, 2400}, Case{0.5f, 9600}, Case{1.0f, 4800}}) {
        // SoundingFrames counts the whole capture, so the previous case has to be dropped first.
        output->ClearCaptured();
        auto source = Source(Constant(0.5f, 4800));
        source->pitch = c.pitch;
        source->Play();
        Render(12000);
        EXPECT_EQ(SoundingFrames(), c.frames) << "pitch " << c.pitch;
        EXPECT_FALSE(source->isPlaying()) << "pitch " << c.pitch;
        Object::DestroyImmediate(source->gameObjectRef());
    }
}

TEST_F(AudioPlaybackTest, LoopingWrapsToTheStart) {
    std::vector<float> ramp;
    // Starts at 0.001 and ends at 1, so the wrap is a large jump from the last sample to the
    // first.
    for (int i = 0; i < 1000; ++i)
        ramp.push_back(static_cast<float>(i + 1) / 1000.0f);
    auto source = Source(Clip(ramp));
    source->loop = true;
    source->Play();
    // The wraps at frames 1000 and 2000 fall inside the two renders, and the boundary between the
    // renders falls in mid-clip, so both kinds of join are covered. 2500 frames into a 1000-frame
    // loop leave the position at 500.
    Render(1250);
    Render(1250);
    ASSERT_EQ(CapturedFrames(), 2500u);
    for (size_t f = 0; f < 2500; ++f)
        ASSERT_FLOAT_EQ(Left(f), ramp[f % 1000]) << f;
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->timeSamples(), 500);
}

TEST_F(AudioPlaybackTest, PauseHoldsThePositionAndStopRewinds) {
    auto source = Source(Constant(0.25f, kRate));
    source->Play();
    Render(12000);
    EXPECT_EQ(source->timeSamples(), 12000);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    Render(6000);
    EXPECT_EQ(source->timeSamples(), 12000);
    // The output keeps rendering during the pause, so from here on the capture is 6000 frames
    // ahead of the clip: capture frame 18000 holds clip frame 12000.
    for (size_t f = 12000; f < 18000; ++f)
        ASSERT_EQ(Left(f), 0.0f) << f;
    source->UnPause();
    Render(6000);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->timeSamples(), 18000);
    EXPECT_FLOAT_EQ(Left(18000), 0.25f);
    source->Pause();
    source->Play();  // a paused source resumes rather than restarts
    Render(100);
    EXPECT_EQ(source->timeSamples(), 18100);

    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    // 12000 + 6000 paused + 6000 + 100 = 24100 frames so far; everything rendered after this index
    // must be silent.
    const size_t stoppedAt = CapturedFrames();
    Render(100);
    for (size_t f = stoppedAt; f < CapturedFrames(); ++f)
        ASSERT_EQ(Left(f), 0.0f) << f;

    source->SetTime(0.75f);  // while stopped: where the next Play starts
    EXPECT_FLOAT_EQ(source->time(), 0.75f);
    source->Play();
    // 0.75 s is clip frame 36000, so 12000 frames remain and this render of 24000 runs past the
    // end.
    Render(kRate / 2);
    EXPECT_FALSE(source->isPlaying());  // the last quarter second played out
    // 12000 + 6000 + 100 frames sounded before the stop and 12000 after the seek, 30100 in all.
    // The paused and stopped stretches add nothing.
    EXPECT_EQ(SoundingFrames(), 18100u + kRate / 4);
}

TEST_F(AudioPlaybackTest, SeekingWhilePlayingMovesThePlayback) {
    std::vector<float> ramp;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back(static_cast<float>(i) / 1000.0f);
    auto source = Source(Clip(ramp));
    source->Play();
    Render(10);
    // Only the clip position jumps. The capture continues at index 10, which is therefore where
    // sample 700 is expected.
    source->SetTimeSamples(700);
    EXPECT_EQ(source->timeSamples(), 700);
    Render(10);
    EXPECT_FLOAT_EQ(Left(10), ramp[700]);
    EXPECT_EQ(source->timeSamples(), 710);
}

TEST_F(AudioPlaybackTest, OneShotsPlayOverTheClipAtTheirScale) {
    auto source = Source(Constant(0.2f, 1000));
    source->volume = 0.5f;
    source->Play();
    Render(100);
    // A one-shot is scaled by its own factor and by the source's volume: 0.4 * 0.5 * 0.5 = 0.1
    // here and 0.4 * 1.0 * 0.5 = 0.2 for the next. Both start at capture frame 100, so they end at
    // 300 and 150.
    source->PlayOneShot(Constant(0.4f, 200), 0.5f);
    source->PlayOneShot(Constant(0.4f, 50), 1.0f);
    Render(400);
    // The four frames checked cover each mix in turn: the clip alone, the clip with both
    // one-shots, the clip with the longer one, and the clip alone again.
    EXPECT_FLOAT_EQ(Left(50), 0.1f);
    EXPECT_FLOAT_EQ(Left(120), 0.1f + 0.1f + 0.2f);
    EXPECT_FLOAT_EQ(Left(200), 0.1f + 0.1f);
    EXPECT_FLOAT_EQ(Left(350), 0.1f);
    EXPECT_EQ(source->timeSamples(), 500);  // one-shots do not move the clip

    // Stop silences one-shots too; a one-shot alone does not count as playing.
    source->Stop();
    source->PlayOneShot(Constant(0.4f, 1000), 1.0f);
    EXPECT_FALSE(source->isPlaying());
    Render(10);
    EXPECT_FLOAT_EQ(Left(CapturedFrames() - 1), 0.2f);
    source->Stop();
    Render(10);
    EXPECT_EQ(Left(CapturedFrames() - 1), 0.0f);
}

TEST_F(AudioPlaybackTest, DistanceAttenuatesThreeDimensionalSound) {
    auto ears = GameObject::Create("Ears")->AddComponent<AudioListener>();
    auto source = Source(Constant(0.5f, kRate));
    source->loop = true;
    source->spatialBlend = 1.0f;
    source->minDistance = 2.0f;
    source->maxDistance = 10.0f;
    source->Play();
    struct Case {
        AudioRolloffMode mode;
        float distance;
        float gain;
    };
    // Logarithmic gain is minDistance / distance, as in 2 / 4 = 0.5. It is 1 inside minDistance
    // and stays at 2 / 10 = 0.2 beyond maxDistance. Linear gain falls from 1 at minDistance to 0
    // at maxDistance, so distance 4 gives (10 - 4) / (10 - 2) = 0.75.
    const Case cases[] = {
        {AudioRolloffMode::Logarithmic, 0.0f, 1.0f},  {AudioRolloffMode::Logarithmic, 2.0f, 1.0f},
        {AudioRolloffMode::Logarithmic, 4.0f, 0.5f},  {AudioRolloffMode::Logarithmic, 8.0f, 0.25f},
        {AudioRolloffMode::Logarithmic, 10.0f, 0.2f}, {AudioRolloffMode::Logarithmic, 50.0f, 0.2f},
        {AudioRolloffMode::Linear, 1.0f, 1.0f},       {AudioRolloffMode::Linear, 2.0f, 1.0f},
        {AudioRolloffMode::Linear, 4.0f, 0.75f},      {AudioRolloffMode::Linear, 8.0f, 0.25f},
        {AudioRolloffMode::Linear, 10.0f, 0.0f},      {AudioRolloffMode::Linear, 50.0f, 0.0f},
    };
    for (const Case& c : cases) {
        source->rolloffMode = c.mode;
        source->transform()->SetPosition({0, 0, c.distance});  // straight ahead: no pan
        Render(10);
        // The capture keeps growing over the cases, so the newest frame is the one that belongs to
        // this case.
        const size_t last = CapturedFrames() - 1;
        EXPECT_NEAR(Left(last), 0.5f * c.gain, 1e-6) << static_cast<int>(c.mode) << " at " << c.distance;
        EXPECT_NEAR(Right(last), 0.5f * c.gain, 1e-6) << static_cast<int>(c.mode) << " at " << c.distance;
    }
    // Half 3D: half the gain is the 2D gain.
    source->spatialBlend = 0.5f;
    // The source is still at distance 50 with linear rolloff, where the 3D gain is 0. The blend
    // gives 0.5 * 1 + 0.5 * 0 = 0.5, and the clip's 0.5 becomes 0.25.
    Render(10);
    EXPECT_NEAR(Left(CapturedFrames() - 1), 0.5f * 0.5f, 1e-6);
    // Moving the listener counts as much as moving the source.
    source->spatialBlend = 1.0f;
    source->rolloffMode = AudioRolloffMode::Logarithmic;
    source->transform()->SetPosition({0, 0, 0});
    // The source is again straight ahead, now 8 units away, so the logarithmic gain is 2 / 8 with
    // no pan.
    ears->transform()->SetPosition({0, 0, -8});
    Render(10);
    EXPECT_NEAR(Left(CapturedFrames() - 1), 0.5f * 0.25f, 1e-6);
    // Without a listener nothing of the 3D share is heard.
    ears->SetEnabled(false);
    // Only the listener component is off and its object stays in place. At spatialBlend 1 the
    // whole sound is 3D share, so the result is exact silence.
    Render(10);
    EXPECT_EQ(Left(CapturedFrames() - 1), 0.0f);
}

TEST_F(AudioPlaybackTest, ThreeDimensionalSoundIsPannedAlongTheListenersRight) {
    auto ears = GameObject::Create("Ears")->AddComponent<AudioListener>();
    auto source = Source(Constant(0.5f, kRate));
    source->loop = true;
    source->spatialBlend = 1.0f;
    source->minDistance = 10.0f;  // no attenuation here
    source->Play();
    struct Case {
        Vector3 at;
        float listenerYaw;
        float left, right;
    };
    // The pan is the part of the unit direction that lies along the listener's right. Panning
    // lowers the far side and leaves the near side at full level: at (1, 0, 1) the pan is 0.7071,
    // so the left drops to 0.5 * 0.2929 = 0.1464 and the right stays at 0.5.
    const Case cases[] = {
        {{1, 0, 0}, 0, 0.0f, 0.5f},   {{-1, 0, 0}, 0, 0.5f, 0.0f},
        {{0, 0, 1}, 0, 0.5f, 0.5f},   {{1, 0, 1}, 0, 0.5f * (1 - std::sqrt(0.5f)), 0.5f},
        {{1, 0, 0}, 180, 0.5f, 0.0f},  // turned round, what was right is now left
    };
    for (const Case& c : cases) {
        source->transform()->SetPosition(c.at);
        ears->transform()->SetRotation(Quaternion::Euler(0, c.listenerYaw, 0));
        Render(10);
        const size_t last = CapturedFrames() - 1;
        EXPECT_NEAR(Left(last), c.left, 1e-5) << c.at.x << "," << c.at.z << " yaw " << c.listenerYaw;
        EXPECT_NEAR(Right(last), c.right, 1e-5) << c.at.x << "," << c.at.z << " yaw " << c.listenerYaw;
    }
    // A 2D source pans by panStereo alone.
    source->spatialBlend = 0.0f;
    // The listener is still turned round from the last case, which must not matter now. A pan of
    // -0.5 keeps the left at 0.5 and scales the right by 1 - 0.5.
    source->panStereo = -0.5f;
    Render(10);
    EXPECT_NEAR(Left(CapturedFrames() - 1), 0.5f, 1e-6);
    EXPECT_NEAR(Right(CapturedFrames() - 1), 0.25f, 1e-6);
}

TEST_F(AudioPlaybackTest, ResamplingKeepsASinesFrequency) {
    // One second of 441 Hz at 22050 Hz, played at 48000 Hz.
    std::vector<float> sine(22050);
    // One cycle is 22050 / 441 = 50 samples. The 0.1 phase keeps the zero crossings off the sample
    // points, where the sign would depend on rounding.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.8f * static_cast<float>(
                             std::sin(2 * std::numbers::pi * 441.0 * static_cast<double>(i) / 22050.0 + 0.1));
    auto source = Source(Clip(sine, 1, 22050));
    source->Play();
    Render(kRate / 2);
    EXPECT_NEAR(source->time(), 0.5f, 1e-4);  // time is in the clip's own seconds
    // The extra 100 frames pass the end of the clip, so the source can finish and frame 48050 can
    // be checked for silence.
    Render(kRate / 2 + 100);
    EXPECT_FALSE(source->isPlaying());
    int crossings = 0;
    float peak = 0;
    for (size_t f = 1; f < static_cast<size_t>(kRate); ++f) {
        // Adds 1 when two neighbouring frames differ in sign; an exact zero counts as not
        // negative.
        crossings += (Left(f - 1) < 0) != (Left(f) < 0);
        peak = std::max(peak, std::abs(Left(f)));
    }
    EXPECT_NEAR(crossings, 882, 2);  // two a cycle
    EXPECT_NEAR(peak, 0.8f, 0.01f);
    EXPECT_EQ(Left(static_cast<size_t>(kRate) + 50), 0.0f);  // and it lasts one second
}

TEST_F(AudioPlaybackTest, ListenerVolumeAndPauseApplyToEverySource) {
    auto source = Source(Constant(0.5f, kRate));
    auto music = Source(Constant(0.25f, kRate), "Music");
    music->ignoreListenerPause = true;
    music->ignoreListenerVolume = true;
    source->Play();
    music->Play();
    // Volume and pause are static, so they apply although this test creates no listener component.
    // Only `source` is halved, to 0.25; `music` keeps its own 0.25.
    AudioListener::volume = 0.5f;
    Render(10);
    EXPECT_FLOAT_EQ(Left(9), 0.25f + 0.25f);
    AudioListener::pause = true;
    Render(10);
    EXPECT_FLOAT_EQ(Left(19), 0.25f);
    // The paused source stays at frame 10 and resumes from there, while `music` has moved on to
    // 20.
    EXPECT_EQ(source->timeSamples(), 10);
    EXPECT_EQ(music->timeSamples(), 20);
    AudioListener::pause = false;
    source->mute = true;
    Render(10);
    EXPECT_FLOAT_EQ(Left(29), 0.25f);
    EXPECT_EQ(source->timeSamples(), 20);  // muted, still playing on
}

TEST_F(AudioPlaybackTest, PlayOnAwakeDisablingAndClipAtPoint) {
    auto go = GameObject::Create("Ambience");
    // Deactivated before the component is added, so playOnAwake has to wait for the activation
    // further down.
    go->SetActive(false);
    auto source = go->AddComponent<AudioSource>();
    source->SetClip(Constant(0.5f, 1000));
    source->Play();  // inactive: refused with a warning
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(Logged(LogType::Warning).size(), 1u);
    go->SetActive(true);  // playOnAwake
    EXPECT_TRUE(source->isPlaying());
    // Disabling stops the playback, so this source adds nothing to the levels measured below.
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());

    auto ears = GameObject::Create("Ears")->AddComponent<AudioListener>();
    AudioSource::PlayClipAtPoint(Constant(0.5f, 100), {0, 0, 4}, 0.5f);
    // The sound plays on an object of its own, which the test looks up by name.
    auto spot = GameObject::Find("One shot audio");
    ASSERT_TRUE(spot);
    // The first render of this test, so frame 49 is halfway through the 100-frame clip.
    Render(50);
    EXPECT_NEAR(Left(49), 0.5f * 0.5f * 0.25f, 1e-6);  // 3D with the default rolloff (1 / 4)
    // 50 + 60 frames run past the clip's end at 100. The test allows one further step before it
    // expects the object to be gone.
    Render(60);
    Render(1);
    EXPECT_TRUE(IsNull(spot));  // destroyed once played out
}

TEST_F(AudioPlaybackTest, NewClipDataReachesAPlayingVoice) {
    auto clip = Constant(0.5f, 1000);
    auto source = Source(clip);
    source->loop = true;
    source->Play();
    Render(10);
    // Overwrites the whole clip while the voice stands at frame 10. Frames already captured keep
    // the old value and the next ones carry the new.
    ASSERT_TRUE(clip->SetData(std::vector<float>(1000, -0.25f), 0));
    Render(10);
    EXPECT_FLOAT_EQ(Left(9), 0.5f);
    EXPECT_FLOAT_EQ(Left(19), -0.25f);
    // A destroyed clip stops the voices that play it.
    source->PlayOneShot(clip, 1.0f);
    // Both the looping voice and the one-shot use this clip, so silence afterwards means that both
    // were stopped.
    Object::DestroyImmediate(clip);
    Render(10);
    EXPECT_EQ(Left(29), 0.0f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioPlaybackTest, ANewOutputTakesOverPlayingVoices) {
    auto source = Source(Constant(0.5f, kRate));
    source->Play();
    Render(100);
    auto next = std::make_shared<SilentAudioOutput>(24000);
    next->Capture(1000);
    // The test never opens `next` itself; replacing the output of an open system is expected to do
    // it.
    AudioSystem::SetOutput(next);
    // 0.01 s is 240 frames at 24000 Hz, or 480 interleaved samples. The same time is 480 frames of
    // the 48000 Hz clip, added to the 100 already played.
    engine().Step(0.01);
    EXPECT_TRUE(next->isOpen());
    EXPECT_EQ(next->captured().size(), 240u * 2);
    EXPECT_FLOAT_EQ(next->captured().back(), 0.5f);
    EXPECT_EQ(source->timeSamples(), 100 + 480);  // clip frames at the clip's own rate
}

TEST_F(AudioPlaybackTest, AFullMixerGivesWayByPriority) {
    // Nothing is rendered in this test: voices are granted, refused or taken over inside Play, so
    // isPlaying can be checked straight after it.
    auto clip = Constant(0.001f, kRate);
    std::vector<std::shared_ptr<AudioSource>> sources;
    for (int i = 0; i < AudioMixer::kMaxVoices; ++i) {
        sources.push_back(Source(clip));
        sources.back()->priority = 100;
        sources.back()->Play();
    }
    auto unimportant = Source(clip, "Unimportant");
    // A lower number is more important. 200 loses against voices at 100 and is refused, while 10
    // displaces one of them.
    unimportant->priority = 200;
    unimportant->Play();
    EXPECT_FALSE(unimportant->isPlaying());
    auto important = Source(clip, "Important");
    important->priority = 10;
    important->Play();
    EXPECT_TRUE(important->isPlaying());
    // One of the least important voices gave way.
    EXPECT_EQ(std::count_if(sources.begin(), sources.end(), [](auto& s) { return s->isPlaying(); }),
              AudioMixer::kMaxVoices - 1);
    // The newcomer took over the freed voice, so the total stays at the limit.
    EXPECT_EQ(AudioSystem::mixer().activeVoices(), AudioMixer::kMaxVoices);
}

TEST_F(AudioPlaybackTest, FieldsTravelThroughTemplates) {
    auto tmpl = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Speaker", "components": [
        {"type": "AudioListener"},
        {"type": "AudioSource", "fields": {"volume": 0.25, "pitch": 1.5, "loop": true, "mute": true,
         "playOnAwake": false, "spatialBlend": 1, "minDistance": 3, "maxDistance": 30, "rolloffMode": 1,
         "priority": 7, "panStereo": -0.5}}]}})",
                                      "speaker.json");
    auto go = Instantiate(tmpl);
    auto source = go->GetComponent<AudioSource>();
    ASSERT_TRUE(source);
    ASSERT_TRUE(go->GetComponent<AudioListener>());
    EXPECT_FLOAT_EQ(source->volume, 0.25f);
    EXPECT_FLOAT_EQ(source->pitch, 1.5f);
    EXPECT_TRUE(source->loop);
    EXPECT_TRUE(source->mute);
    EXPECT_FALSE(source->playOnAwake);
    EXPECT_FLOAT_EQ(source->minDistance, 3.0f);
    EXPECT_FLOAT_EQ(source->maxDistance, 30.0f);
    EXPECT_EQ(source->rolloffMode, AudioRolloffMode::Linear);
    EXPECT_EQ(source->priority, 7);
    // The round trip writes the enum as its number. The searches below have no space after the
    // colon, so they rely on the compact form.
    auto back = ObjectTemplate::FromObject(*go)->ToJson(false);
    EXPECT_NE(back.find(R"("rolloffMode":1)"), std::string::npos) << back;
    EXPECT_NE(back.find(R"("panStereo":-0.5)"), std::string::npos) << back;

    // An enum value out of range, and a minDistance above the maxDistance. Parsing and
    // instantiating both happen inside the expectation, so either step may be the one that throws.
    for (const char* bad : {R"("rolloffMode": 2)", R"("minDistance": 5, "maxDistance": 1)"}) {
        std::string json =
            std::string(
                R"({"format": 1, "root": {"name": "S", "components": [{"type": "AudioSource", "fields": {)") +
            bad + "}}]}}";
        EXPECT_THROW(Instantiate(ObjectTemplate::Parse(json, "bad.json")), std::exception) << bad;
    }
}

}  // namespace
