#pragma once
// The capture of a machine without sound hardware: no devices, and nothing opens.

#include "engine/audio/AudioCapture.h"

namespace kestrel {

class SilentAudioCapture : public AudioCapture {
public:
    std::vector<std::string> Devices() override { return {}; }
    void GetDeviceCaps(const std::string&, int& minFrequency, int& maxFrequency) override {
        minFrequency = maxFrequency = 0;
    }
    std::unique_ptr<AudioCaptureStream> Open(const std::string&, int, Sink, std::string& error) override {
        error = "there is no capture device";
        return nullptr;
    }
    const char* name() const override { return "silent"; }
};

}  // namespace kestrel
