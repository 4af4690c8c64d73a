#pragma once
// The sound device through SDL2's audio subsystem: a float32 stereo device whose callback, on
// SDL's audio thread, renders from the mixer. The device is opened by Open (the audio system opens
// its output lazily, when the first sound starts), at the rate asked for or the nearest the device
// offers. SDL picks the driver; SDL_AUDIODRIVER=dummy gives a device that plays to nowhere at
// real-time speed.

#include <cstdint>

#include "engine/audio/AudioOutput.h"

namespace kestrel {

class SdlAudioOutput : public AudioOutput {
public:
    struct Options {
        int sampleRate = 48000;
        int bufferFrames = 1024;  // per callback: the device's latency
    };
    SdlAudioOutput();
    explicit SdlAudioOutput(Options options);
    ~SdlAudioOutput() override;

    bool Open(AudioMixer& mixer, std::string& error) override;
    void Close() override;
    bool isOpen() const override { return device_ != 0; }
    int sampleRate() const override { return rate_; }
    void Advance(double) override {}  // the device keeps its own time
    const char* name() const override { return "sdl"; }
    /// The driver in use ("alsa", "pulseaudio", "dummy"), "" when closed.
    const char* driver() const;

private:
    static void Callback(void* user, uint8_t* stream, int bytes);
    Options options_;
    int rate_;
    uint32_t device_ = 0;
    AudioMixer* mixer_ = nullptr;
};

}  // namespace kestrel
