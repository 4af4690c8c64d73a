/*
 * Lists SDL's capture devices and opens them as streams that feed a sink. Open builds the stream
 * first, so that its address can serve as the callback's user data, then opens the device, which
 * starts paused, and unpauses it. Each stream holds its own reference on SDL's audio subsystem,
 * and destroying the stream ends the capture.
 */
#include "engine/audio/SdlAudioCapture.h"

#include <SDL.h>

#include <algorithm>

namespace kestrel {

namespace {

// Keeps SDL's audio subsystem up while it is in use here.
struct AudioSubsystem {
    bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // SDL counts initialisations, so a success is matched by one quit and a failure by none.
    ~AudioSubsystem() {
        if (up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

class SdlCaptureStream : public AudioCaptureStream {
public:
    SdlCaptureStream(AudioCapture::Sink sink, int frequency)
        : sink_(std::move(sink)), frequency_(frequency) {}
    // The body runs before the members are destroyed, so the device closes while the sink and the
    // subsystem still exist.
    ~SdlCaptureStream() override {
        if (device_) SDL_CloseAudioDevice(device_);  // returns once the callback has finished for good
    }
    int frequency() const override { return frequency_; }

    static void Callback(void* user, uint8_t* stream, int bytes) {
        auto* self = static_cast<SdlCaptureStream*>(user);
        self->sink_(reinterpret_cast<const float*>(stream), bytes / static_cast<int>(sizeof(float)));
    }

    AudioSubsystem subsystem;
    SDL_AudioDeviceID device_ = 0;

private:
    AudioCapture::Sink sink_;
    int frequency_;
};

}  // namespace

std::vector<std::string> SdlAudioCapture::Devices() {
    AudioSubsystem subsystem;
    std::vector<std::string> names;
    if (!subsystem.up) return names;
    // The 1 asks for capture devices; a negative count, when SDL cannot list them, skips the loop.
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    return names;
}

void SdlAudioCapture::GetDeviceCaps(const std::string&, int& minFrequency, int& maxFrequency) {
    minFrequency = maxFrequency = 0;
}

std::unique_ptr<AudioCaptureStream> SdlAudioCapture::Open(const std::string& device, int frequency, Sink sink,
                                                          std::string& error) {
    auto stream = std::make_unique<SdlCaptureStream>(std::move(sink), frequency);
    if (!stream->subsystem.up) {
        error = std::string("SDL audio: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    // 16000 Hz gives 320 samples, 1000 Hz is raised to 64 and 384000 Hz is cut to 4096.
    want.samples = static_cast<Uint16>(std::clamp(frequency / 50, 64, 4096));  // about 20 ms a callback
    want.callback = &SdlCaptureStream::Callback;
    want.userdata = stream.get();
    SDL_AudioSpec have{};
    // The final 0 allows no change of format or rate, so the callback can count on mono floats at
    // the frequency asked for.
    stream->device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
    if (stream->device_ == 0) {
        error = "SDL audio: cannot open the capture device" +
                (device.empty() ? std::string() : " " + device) + ": " + SDL_GetError();
        return nullptr;
    }
    SDL_PauseAudioDevice(stream->device_, 0);
    return stream;
}

}  // namespace kestrel
