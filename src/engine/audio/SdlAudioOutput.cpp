/*
 * Plays a mixer through SDL: Open starts a device whose callback pulls frames from the mixer, and
 * Close undoes it. A nonzero device_ marks the open state and with it one held reference on SDL's
 * audio subsystem. The mixer is kept by pointer, so it must outlive the open device.
 */
#include "engine/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>

#include "engine/audio/AudioMixer.h"

namespace kestrel {

SdlAudioOutput::SdlAudioOutput() : SdlAudioOutput(Options{}) {}

SdlAudioOutput::SdlAudioOutput(Options options) : options_(options), rate_(options.sampleRate) {}

SdlAudioOutput::~SdlAudioOutput() {
    Close();
}

void SdlAudioOutput::Callback(void* user, uint8_t* stream, int bytes) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    // A stereo frame is two floats, 8 bytes, so a buffer of 8192 bytes asks for 1024 frames.
    self->mixer_->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

bool SdlAudioOutput::Open(AudioMixer& mixer, std::string& error) {
    if (device_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = std::clamp(options_.sampleRate, 8000, 192000);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(std::clamp(options_.bufferFrames, 64, 8192));
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Set before the device opens, because the callback dereferences it without a check.
    mixer_ = &mixer;
    // Format and channel count stay as asked (SDL converts); the rate may follow the device.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error = std::string("SDL audio: cannot open a device: ") + SDL_GetError();
        mixer_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    rate_ = have.freq;
    // The mixer learns the actual rate while the device is still paused, before the first Render.
    mixer.SetOutputRate(rate_);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::Close() {
    // Keeps a repeated Close, such as the destructor's after an explicit one, from releasing the
    // subsystem twice.
    if (!device_) return;
    SDL_CloseAudioDevice(device_);  // returns once the callback has finished for good
    device_ = 0;
    mixer_ = nullptr;
    rate_ = options_.sampleRate;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* SdlAudioOutput::driver() const {
    if (!device_) return "";
    const char* d = SDL_GetCurrentAudioDriver();
    return d ? d : "";
}

}  // namespace kestrel
