#pragma once
// Mixes the playing voices into interleaved stereo float samples for an audio output.
//
// Two sides, two threads. The main thread starts, changes, seeks and stops voices; its changes
// reach the render side only with Publish(), once a frame. The render side (the output's thread: the
// SDL callback, or the main thread for the silent output) calls Render(), which neither allocates nor
// takes a lock: published states and the positions it reports back travel through lock-free
// triple buffers, and the main side keeps every clip buffer a published state may point at alive
// until the render side has moved past that state. Collect() takes the latest reported positions
// and frees voices that reached their end.
//
// A voice plays one clip from a position (in the clip's sample frames): each output frame advances
// it by pitch × clip frequency / output rate, reading between samples by linear interpolation. The
// clip's channels are folded to stereo (mono to both sides; 3 to 8 channels by the usual speaker
// layouts, centre and surrounds at -3 dB, the low-frequency channel left out), scaled by the voice's
// left and right gains and summed; the sum is clamped to [-1, 1].

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel {

class AudioClip;

class AudioMixer {
public:
    static constexpr int kMaxVoices = 128;
    static constexpr float kMaxPitch = 3.0f;

    /// Names one voice; stays valid (and harmless) after the voice ends.
    struct Voice {
        int slot = -1;
        uint32_t id = 0;
        explicit operator bool() const { return id != 0; }
        bool operator==(const Voice&) const = default;
    };
    struct Params {
        float gainLeft = 1, gainRight = 1;  // 0 or more
        float pitch = 1;                    // clamped to [0, kMaxPitch]
        bool loop = false;
        bool paused = false;  // holds its position and is silent
        int priority = 128;   // 0 is the most important; a full mixer gives way to a lower number
    };

    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Main thread.
    /// A new voice playing `clip` from `startFrame`. An empty voice when every slot is taken by a
    /// voice at least as important (`params.priority` not below theirs); the least important voice
    /// is replaced otherwise.
    Voice Start(const AudioClip& clip, double startFrame, const Params& params);
    void Update(Voice voice, const Params& params);
    /// Plays on from the clip's current samples when they were replaced (AudioClip::SetData).
    void Refresh(Voice voice, const AudioClip& clip);
    /// Moves the voice to `frame` (clamped to the clip).
    void Seek(Voice voice, double frame);
    void Stop(Voice voice);
    /// Started, not stopped, and not at its end as last reported.
    bool IsActive(Voice voice) const;
    /// The voice's position in clip frames: what was last set or reported; 0 for an ended voice.
    double Position(Voice voice) const;
    int activeVoices() const;
    /// Hands the voices' current state to the render side.
    void Publish();
    /// Takes the render side's latest report: positions, and voices that ended.
    void Collect();
    /// For use when no output renders (between closing one and opening the next): publishes the
    /// current state and lets go of the clip buffers only older states pointed at.
    void ReleaseUnrendered();

    // Render side. Only one thread renders at a time, and the rate changes only while none does.
    void SetOutputRate(int rate) { outputRate_ = rate; }
    int outputRate() const { return outputRate_; }
    /// Writes `frames` stereo frames (2 × frames floats) of the last published state.
    void Render(float* out, int frames) noexcept;

private:
    struct VoiceState {
        uint32_t id = 0;  // 0: an empty slot
        uint32_t seekGeneration = 0;
        double seekFrame = 0;
        const float* samples = nullptr;
        int frames = 0, channels = 1, frequency = 1;
        float gainLeft = 0, gainRight = 0, pitch = 1;
        bool loop = false, paused = false;
    };
    struct State {
        std::array<VoiceState, kMaxVoices> voices;
        uint64_t serial = 0;
    };
    struct VoiceReport {
        uint32_t id = 0, seekGeneration = 0;
        double frame = 0;
        bool ended = false;
    };
    struct Report {
        std::array<VoiceReport, kMaxVoices> voices;
        uint64_t stateSerial = 0;  // the state the render side was reading
    };
    /// Three buffers: one the writer fills, one the reader reads, one handed between them.
    template <class T>
    class TripleBuffer {
    public:
        T& back() { return *buffers_[back_]; }
        const T& front() const { return *buffers_[front_]; }
        void Publish() { back_ = middle_.exchange(back_ | kFresh) & kIndex; }
        /// Moves to the latest published buffer; false when nothing new was published.
        bool Take() {
            if (!(middle_.load() & kFresh)) return false;
            front_ = middle_.exchange(front_) & kIndex;
            return true;
        }

    private:
        static constexpr int kFresh = 4, kIndex = 3;
        std::array<std::unique_ptr<T>, 3> buffers_{std::make_unique<T>(), std::make_unique<T>(),
                                                   std::make_unique<T>()};
        int back_ = 0, front_ = 1;
        std::atomic<int> middle_{2};
    };
    struct MainVoice {
        VoiceState state;
        std::shared_ptr<const std::vector<float>> data;
        int priority = 128;
        double frame = 0;
    };
    struct Retired {
        std::shared_ptr<const std::vector<float>> data;
        uint64_t untilSerial;  // released once the render side reads this state or a later one
    };
    struct RenderVoice {
        uint32_t id = 0, seekGeneration = 0;
        double frame = 0;
        bool ended = true;
    };

    MainVoice* Find(Voice v);
    const MainVoice* Find(Voice v) const;
    void Free(int slot);
    void MixVoice(const VoiceState& v, RenderVoice& r, float* out, int frames) noexcept;

    // Main side.
    std::array<MainVoice, kMaxVoices> voices_;
    std::vector<Retired> retired_;
    uint32_t nextId_ = 1;
    uint64_t serial_ = 0;
    TripleBuffer<State> states_;
    TripleBuffer<Report> reports_;
    // Render side.
    std::array<RenderVoice, kMaxVoices> render_;
    int outputRate_ = 48000;
};

}  // namespace kestrel
