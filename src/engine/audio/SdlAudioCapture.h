#pragma once
// Capture devices through SDL2's audio subsystem. A stream is an SDL capture device opened for
// float32 mono at the rate asked for (SDL converts from what the device records); its callback, on
// SDL's audio thread, feeds the sink. SDL picks the driver; SDL_AUDIODRIVER=dummy gives a default
// capture device that records silence at real-time speed.

#include "engine/audio/AudioCapture.h"

namespace kestrel {

class SdlAudioCapture : public AudioCapture {
public:
    std::vector<std::string> Devices() override;
    /// SDL converts to any rate; the device's own rate is not reported, so both are 0.
    void GetDeviceCaps(const std::string& device, int& minFrequency, int& maxFrequency) override;
    std::unique_ptr<AudioCaptureStream> Open(const std::string& device, int frequency, Sink sink,
                                             std::string& error) override;
    const char* name() const override { return "sdl"; }
};

}  // namespace kestrel
