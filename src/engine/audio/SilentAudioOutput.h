#pragma once
// An output without a device: every frame it renders as many frames as the engine's clock advanced
// (by the total time since it opened, so fractions carry over), on the main thread, so playback positions and
// ends follow the clock exactly as they would with a sound card. The rendered sound can be kept for reading
// back.

#include <cstddef>
#include <vector>

#include "engine/audio/AudioOutput.h"

namespace kestrel {

class SilentAudioOutput : public AudioOutput {
public:
    explicit SilentAudioOutput(int sampleRate = 48000);

    bool Open(AudioMixer& mixer, std::string& error) override;
    void Close() override;
    bool isOpen() const override { return mixer_ != nullptr; }
    int sampleRate() const override { return rate_; }
    void Advance(double seconds) override;
    const char* name() const override { return "silent"; }

    /// Keeps every rendered frame from now on, up to `maxFrames` (later ones are rendered and
    /// dropped). 0 stops keeping them.
    void Capture(size_t maxFrames);
    /// The kept interleaved stereo samples (2 floats a frame).
    const std::vector<float>& captured() const { return captured_; }
    void ClearCaptured() { captured_.clear(); }
    /// Frames rendered since Open.
    long long renderedFrames() const { return rendered_; }

private:
    int rate_;
    AudioMixer* mixer_ = nullptr;
    double elapsed_ = 0;  // seconds since Open
    long long rendered_ = 0;
    size_t captureLimit_ = 0;
    std::vector<float> block_;
    std::vector<float> captured_;
};

}  // namespace kestrel
