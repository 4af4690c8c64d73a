#pragma once
// Where mixed sound goes. An output pulls stereo float frames from the mixer at its own rate: a
// sound device on its own thread (SdlAudioOutput), or the engine's clock on the main thread
// (SilentAudioOutput, for headless runs and tests). Thread: main, except where an implementation
// says which thread renders.

#include <string>

namespace kestrel {

class AudioMixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    /// Starts rendering from `mixer` and sets its output rate. False, with the reason in `error`,
    /// when the output cannot run; a failed output may be opened again later.
    virtual bool Open(AudioMixer& mixer, std::string& error) = 0;
    /// Stops rendering; after it returns the mixer is not touched from the output's thread again.
    virtual void Close() = 0;
    virtual bool isOpen() const = 0;
    /// Frames a second; known before Open (the rate asked for) and exact after it.
    virtual int sampleRate() const = 0;
    /// Called once a frame, before the frame's audio state is read, with the real (unscaled) time
    /// since the previous frame.
    virtual void Advance(double seconds) = 0;
    /// "silent", "sdl": for messages.
    virtual const char* name() const = 0;
};

}  // namespace kestrel
