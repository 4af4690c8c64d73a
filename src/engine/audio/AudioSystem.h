#pragma once
// The audio facility's per-process state: the output, the mixer and the live sources and listeners.
//
// Frame wiring (installed with the first use of the facility):
//   - at frame start (after time advanced), changes made since the last hand-over are handed over,
//     the output advances by the frame's real time (the silent output renders that much here), then
//     the mixer's report is collected: sources see positions and ends as of this frame's time;
//   - after LateUpdate (step 6), every enabled source hands its volume, pan (from the active
//     listener's position and right vector as moved by Update and LateUpdate), pitch and pause to
//     its voices, and the frame's state is published to the render side.
// A sound started during a frame (or between frames) is first heard from the next frame's time on.
//
// The output is opened lazily, when the first sound starts (or by Open()). When it cannot open, the
// reason is logged once and a silent output at the same rate takes its place. Thread: main.

#include <memory>
#include <vector>

namespace kestrel {

class AudioListener;
class AudioMixer;
class AudioOutput;
class AudioSource;

class AudioSystem {
public:
    /// Registers the component types "AudioSource" and "AudioListener" and the audio clip decoder
    /// of asset bundles. Call at start-up, before templates or bundles load; repeating is harmless.
    static void Install();

    /// Replaces the output (the previous one is closed first). Null: a silent output at 48000 Hz,
    /// the default. The new output opens with the next sound, or with Open().
    static void SetOutput(std::shared_ptr<AudioOutput> output);
    static AudioOutput& output();
    /// Opens the output now if it is not open; false when it could not and the silent output took
    /// its place.
    static bool Open();
    /// Frames a second of the output.
    static int outputSampleRate();
    static AudioMixer& mixer();

    // Bookkeeping of the components.
    static void List(AudioSource* source);
    static void Unlist(AudioSource* source);
    static void List(AudioListener* listener);
    static void Unlist(AudioListener* listener);
    static AudioListener* ActiveListener();

    /// The two frame steps above, as the engine's hooks run them.
    static void FrameStart();
    static void AfterLateUpdate();
};

}  // namespace kestrel
