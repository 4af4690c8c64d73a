#pragma once
// Records from the capture devices into audio clips.
//
//   auto clip = Microphone::Start("", true, 10, 16000);   // "" : the default device
//   ... frames later: int at = Microphone::GetPosition(""); clip->GetData(...);
//   Microphone::End("");
//
// Start makes a mono clip of lengthSec × frequency samples and records into it from the start:
// samples captured on the device's thread are written into the clip on the main thread at the
// start of each frame, at GetPosition, which then moves on. A looping recording wraps to the clip's
// start and goes on; one that does not loop stops when the clip is full (IsRecording turns false and
// GetPosition stays at the clip's length). One recording per device: starting a device that records
// ends its recording first. End stops it (GetPosition is 0 afterwards); the clip keeps what was
// recorded. What the capture delivers beyond a clip's length within one frame skips the oldest.
//
// The capture is a SilentAudioCapture (no devices) until SetCapture installs another. A failure
// (no such device, a capture that cannot open, unsound arguments) logs an error naming it and
// Start returns null.
// Thread: main only.

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioCapture.h"
#include "engine/audio/AudioClip.h"

namespace kestrel {

class Microphone {
public:
    static constexpr int kMaxLengthSec = 3600;

    /// Installs the capture (null: silent), ending every recording of the previous one.
    static void SetCapture(std::shared_ptr<AudioCapture> capture);
    static AudioCapture& capture();

    static std::vector<std::string> devices();
    static std::shared_ptr<AudioClip> Start(const std::string& deviceName, bool loop, int lengthSec,
                                            int frequency);
    static void End(const std::string& deviceName);
    static bool IsRecording(const std::string& deviceName);
    /// The sample the next captured one is written to; 0 when the device does not record.
    static int GetPosition(const std::string& deviceName);
    static void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq);

    /// Writes what was captured since the last frame into the clips; the engine calls it at the
    /// start of each frame (the hook is added by the first Start).
    static void Pump();
};

}  // namespace kestrel
