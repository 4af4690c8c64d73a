/*
 * Moves sound from a capture stream's thread into audio clips that are written on the main thread.
 * Start opens a stream whose sink appends samples to a locked inbox; Pump, hooked to the start of
 * each frame, swaps that inbox out, and Write copies the samples into the clip at the recording's
 * position. S() holds the capture, the recordings by device name and the hook flag, all without a
 * lock, so they belong to the main thread. The inbox is what crosses threads.
 */
#include "engine/audio/Microphone.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/audio/SilentAudioCapture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kestrel {

namespace {

// What the capture thread hands over, taken by the main thread each frame.
struct Inbox {
    // Guards samples and skipped; capacity is set before the stream opens and only read after
    // that.
    std::mutex lock;
    std::vector<float> samples;
    size_t capacity = 0;  // the clip's length: more than that in one frame is never written
    size_t skipped = 0;   // samples dropped from the front since the last take
};

struct Recording {
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    int position = 0;
    // Turns false when a clip that does not loop is full; the entry stays in the map, so
    // GetPosition still answers the clip's length.
    bool recording = true;
    std::shared_ptr<Inbox> inbox;
    std::unique_ptr<AudioCaptureStream> stream;
    // Traded with the inbox each frame, so both sides keep their capacity instead of allocating.
    std::vector<float> taken;
};

struct MicState {
    std::shared_ptr<AudioCapture> capture = std::make_shared<SilentAudioCapture>();
    std::map<std::string, Recording> recordings;  // by device name as given ("" the default)
    bool hooked = false;
};

MicState& S() {
    static MicState* state = new MicState();  // never destroyed: capture threads may outlive statics
    return *state;
}

void EnsureHook() {
    MicState& s = S();
    if (s.hooked) return;
    // Engine::Reset keeps hooks, so one registration serves the whole process.
    Engine::Get().AddHook(FramePhase::FrameStart, [] { Microphone::Pump(); });
    s.hooked = true;
}

std::string DeviceText(const std::string& name) {
    return name.empty() ? "the default device" : "\"" + name + "\"";
}

// Copies in runs that stop at the clip's end. With a clip of 16000 samples, position 15900 and 300
// samples to write, a looping recording puts 100 at 15900, wraps and puts 200 at 0, leaving
// position 200; one that does not loop takes the 100 and drops the rest.
void Write(Recording& r, const float* data, size_t count) {
    const int length = r.clip->samples();
    while (count > 0 && r.recording) {
        if (r.position >= length) {
            if (!r.loop) {
                r.recording = false;  // full: the stream stops below
                break;
            }
            r.position = 0;
        }
        const size_t n = std::min(count, static_cast<size_t>(length - r.position));
        r.clip->SetData(std::span<const float>(data, n), r.position);
        r.position += static_cast<int>(n);
        data += n;
        count -= n;
    }
    // An exact fill ends the recording now instead of waiting for the next samples to arrive.
    if (!r.loop && r.position >= length) r.recording = false;
}

}  // namespace

void Microphone::SetCapture(std::shared_ptr<AudioCapture> capture) {
    MicState& s = S();
    s.recordings.clear();  // their streams stop before the capture goes
    s.capture = capture ? std::move(capture) : std::make_shared<SilentAudioCapture>();
}

AudioCapture& Microphone::capture() {
    return *S().capture;
}

std::vector<std::string> Microphone::devices() {
    return S().capture->Devices();
}

std::shared_ptr<AudioClip> Microphone::Start(const std::string& deviceName, bool loop, int lengthSec,
                                             int frequency) {
    MicState& s = S();
    EnsureHook();
    const std::string what = "Microphone.Start(" + DeviceText(deviceName) + ")";
    if (lengthSec < 1 || lengthSec > kMaxLengthSec) {
        Debug::LogError(what + ": the length must be 1 to 3600 seconds, not " + std::to_string(lengthSec));
        return nullptr;
    }
    if (frequency < 1 || frequency > 384000) {
        Debug::LogError(what + ": the frequency must be 1 to 384000 Hz, not " + std::to_string(frequency));
        return nullptr;
    }
    const auto names = s.capture->Devices();
    if (deviceName.empty() ? names.empty()
                           : std::find(names.begin(), names.end(), deviceName) == names.end()) {
        Debug::LogError(what + ": no such capture device (" + std::to_string(names.size()) + " present)");
        return nullptr;
    }
    // Comes after the checks, so a call refused above leaves a running recording alone; an open
    // that fails below has already ended it.
    End(deviceName);
    Recording r;
    // The limits above keep the product within int: 3600 × 384000 is 1,382,400,000.
    r.clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency, false);
    r.loop = loop;
    r.inbox = std::make_shared<Inbox>();
    r.inbox->capacity = static_cast<size_t>(r.clip->samples());
    std::string error;
    // The sink shares ownership of the inbox rather than pointing at r, which is moved into the
    // map below.
    r.stream = s.capture->Open(
        deviceName, frequency,
        [inbox = r.inbox](const float* samples, int count) {
            if (count <= 0) return;
            std::lock_guard<std::mutex> hold(inbox->lock);
            inbox->samples.insert(inbox->samples.end(), samples, samples + count);
            if (inbox->samples.size() > inbox->capacity) {
                const size_t excess = inbox->samples.size() - inbox->capacity;
                inbox->samples.erase(inbox->samples.begin(),
                                     inbox->samples.begin() + static_cast<std::ptrdiff_t>(excess));
                inbox->skipped += excess;
            }
        },
        error);
    if (!r.stream) {
        Debug::LogError(what + ": the " + s.capture->name() + " capture cannot open (" + error + ")");
        return nullptr;
    }
    auto clip = r.clip;
    s.recordings[deviceName] = std::move(r);
    return clip;
}

void Microphone::End(const std::string& deviceName) {
    S().recordings.erase(deviceName);
}

bool Microphone::IsRecording(const std::string& deviceName) {
    auto& recs = S().recordings;
    auto it = recs.find(deviceName);
    return it != recs.end() && it->second.recording;
}

int Microphone::GetPosition(const std::string& deviceName) {
    auto& recs = S().recordings;
    auto it = recs.find(deviceName);
    return it == recs.end() ? 0 : it->second.position;
}

void Microphone::GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) {
    S().capture->GetDeviceCaps(deviceName, minFreq, maxFreq);
}

void Microphone::Pump() {
    for (auto& [name, r] : S().recordings) {
        if (!r.recording) continue;
        r.taken.clear();
        size_t skipped = 0;
        {
            std::lock_guard<std::mutex> hold(r.inbox->lock);
            // Swapping instead of copying keeps the lock short, since the sink waits on it.
            r.taken.swap(r.inbox->samples);
            skipped = r.inbox->skipped;
            r.inbox->skipped = 0;
        }
        // Dropped samples still advance the position, so later ones land where they would have.
        // With a clip of 16000, position 15500 and 1000 skipped, a loop goes on at 500; otherwise
        // the position stops at 16000 and Write ends the recording.
        if (skipped > 0) {
            const int length = r.clip->samples();
            const size_t at = static_cast<size_t>(r.position) + skipped;
            r.position = r.loop ? static_cast<int>(at % static_cast<size_t>(length))
                                : static_cast<int>(std::min(at, static_cast<size_t>(length)));
        }
        Write(r, r.taken.data(), r.taken.size());
        // The inbox lock is released by now: closing a stream may wait for a callback that needs
        // it.
        if (!r.recording) r.stream.reset();  // a full recording stops capturing
    }
}

}  // namespace kestrel
