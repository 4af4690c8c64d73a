#pragma once
// Where recorded sound comes from: a capture device that hands mono float samples in [-1, 1] to a
// sink on its own thread. SdlAudioCapture records from SDL2's capture devices; SilentAudioCapture,
// for headless machines, has no devices. Microphone (Microphone.h) records from one of them.
// Thread: main, except the sink, which the capture calls on its own thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrel {

/// A running capture. Destroying it stops the capture; once the destructor returns, its sink is
/// not called again.
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    /// The rate the samples arrive at (the one asked for; the capture converts).
    virtual int frequency() const = 0;
};

class AudioCapture {
public:
    /// Receives `count` captured mono samples. Called on the capture's thread, never while Open runs.
    using Sink = std::function<void(const float* samples, int count)>;

    virtual ~AudioCapture() = default;
    /// The names of the capture devices present now.
    virtual std::vector<std::string> Devices() = 0;
    /// The rates the device records at, in Hz; both 0 when it takes any rate.
    virtual void GetDeviceCaps(const std::string& device, int& minFrequency, int& maxFrequency) = 0;
    /// Starts capturing from `device` ("" for the default device) at `frequency`, mono. Null, with
    /// the reason in `error`, when it cannot.
    virtual std::unique_ptr<AudioCaptureStream> Open(const std::string& device, int frequency, Sink sink,
                                                     std::string& error) = 0;
    /// "silent", "sdl": for messages.
    virtual const char* name() const = 0;
};

}  // namespace kestrel
