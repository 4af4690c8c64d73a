/*
 * Keeps a table of voices on the main side and mixes published copies of it on the render side.
 * Start, Update, Refresh and Seek edit the table, and Publish copies it out under a rising serial.
 * Render adopts the newest copy, advances its own positions, mixes, and reports positions, ends
 * and the serial it read. Collect applies that report to voices it still matches and drops retired
 * clip buffers that serial has passed.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace kestrel {

namespace {

constexpr float kSide = 0.70710678f;  // -3 dB

struct Fold {
    float left, right;
};

/// How each channel of a clip with `channels` channels reaches the left and right outputs, by the
/// common layouts: L R C; FL FR BL BR; FL FR C BL BR; FL FR C LFE BL BR; FL FR C LFE BC SL SR;
/// FL FR C LFE BL BR SL SR.
Fold ChannelFold(int channels, int c) {
    static constexpr Fold kLeft{1, 0}, kRight{0, 1}, kCentre{kSide, kSide}, kSurroundL{kSide, 0},
        kSurroundR{0, kSide}, kNone{0, 0};
    // Indexed by channel count, then channel; row 0 is unused. In the seven-channel row the back
    // centre gets kSide * kSide, about 0.5, on both sides: a surround level split like a centre.
    static constexpr Fold kLayouts[9][8] = {
        {},
        {{1, 1}},
        {kLeft, kRight},
        {kLeft, kRight, kCentre},
        {kLeft, kRight, kSurroundL, kSurroundR},
        {kLeft, kRight, kCentre, kSurroundL, kSurroundR},
        {kLeft, kRight, kCentre, kNone, kSurroundL, kSurroundR},
        {kLeft, kRight, kCentre, kNone, {kSide * kSide, kSide * kSide}, kSurroundL, kSurroundR},
        {kLeft, kRight, kCentre, kNone, kSurroundL, kSurroundR, kSurroundL, kSurroundR},
    };
    if (channels < 1 || channels > 8 || c < 0 || c >= channels) return kNone;
    return kLayouts[channels][c];
}

// NaN fails the first comparison, so it becomes 0 like negative and infinite gains.
float Sanitize(float g) {
    return g > 0 && std::isfinite(g) ? g : 0.0f;
}

}  // namespace

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

AudioMixer::MainVoice* AudioMixer::Find(Voice v) {
    if (v.slot < 0 || v.slot >= kMaxVoices || v.id == 0) return nullptr;
    MainVoice& m = voices_[static_cast<size_t>(v.slot)];
    // Slots are reused, so the id must match too: a handle to an ended voice finds nothing, even
    // when its slot plays another clip.
    return m.state.id == v.id ? &m : nullptr;
}

const AudioMixer::MainVoice* AudioMixer::Find(Voice v) const {
    return const_cast<AudioMixer*>(this)->Find(v);
}

AudioMixer::Voice AudioMixer::Start(const AudioClip& clip, double startFrame, const Params& params) {
    int slot = -1;
    for (int i = 0; i < kMaxVoices && slot < 0; ++i)
        if (voices_[static_cast<size_t>(i)].state.id == 0) slot = i;
    if (slot < 0) {
        // The weakest voice has the highest priority number, the lowest slot winning ties. If all
        // are 128, a new 128 gets an empty voice while a new 100 replaces slot 0.
        int weakest = -1;
        for (int i = 0; i < kMaxVoices; ++i)
            if (weakest < 0 ||
                voices_[static_cast<size_t>(i)].priority > voices_[static_cast<size_t>(weakest)].priority)
                weakest = i;
        if (voices_[static_cast<size_t>(weakest)].priority <= params.priority) return {};
        Free(weakest);
        slot = weakest;
    }
    MainVoice& m = voices_[static_cast<size_t>(slot)];
    m.data = clip.sharedData();
    m.state = {};
    m.state.id = nextId_++;
    // Zero marks an empty slot, so the counter skips it when it wraps.
    if (nextId_ == 0) nextId_ = 1;
    m.state.samples = m.data->data();
    m.state.frames = clip.samples();
    m.state.channels = clip.channels();
    m.state.frequency = clip.frequency();
    // The clip's length itself is allowed: from there a looping voice wraps to 0 and another ends
    // without sounding.
    m.frame =
        std::clamp(std::isfinite(startFrame) ? startFrame : 0.0, 0.0, static_cast<double>(clip.samples()));
    m.state.seekFrame = m.frame;
    const Voice v{slot, m.state.id};
    Update(v, params);
    return v;
}

void AudioMixer::Update(Voice voice, const Params& params) {
    MainVoice* m = Find(voice);
    if (!m) return;
    m->state.gainLeft = Sanitize(params.gainLeft);
    m->state.gainRight = Sanitize(params.gainRight);
    m->state.pitch = std::isfinite(params.pitch) ? std::clamp(params.pitch, 0.0f, kMaxPitch) : 1.0f;
    m->state.loop = params.loop;
    m->state.paused = params.paused;
    m->priority = params.priority;
}

void AudioMixer::Refresh(Voice voice, const AudioClip& clip) {
    MainVoice* m = Find(voice);
    // The render side keeps its position across the swap, so the new buffer must have the same
    // frame and channel counts for its reads to stay in range.
    if (!m || m->data == clip.sharedData() || clip.samples() != m->state.frames ||
        clip.channels() != m->state.channels)
        return;
    // States up to `serial_` may hold the old pointer. If that is 7, the next Publish makes state
    // 8, the first without it, so the buffer is kept until 8 is read.
    retired_.push_back({std::move(m->data), serial_ + 1});
    m->data = clip.sharedData();
    m->state.samples = m->data->data();
}

void AudioMixer::Seek(Voice voice, double frame) {
    MainVoice* m = Find(voice);
    if (!m) return;
    m->frame = std::clamp(std::isfinite(frame) ? frame : 0.0, 0.0, static_cast<double>(m->state.frames));
    m->state.seekFrame = m->frame;
    // The new generation makes Render jump to `seekFrame`, and makes Collect ignore positions
    // reported from before the seek.
    ++m->state.seekGeneration;
}

void AudioMixer::Stop(Voice voice) {
    if (Find(voice)) Free(voice.slot);
}

void AudioMixer::Free(int slot) {
    MainVoice& m = voices_[static_cast<size_t>(slot)];
    // The render side may read the buffer until it takes a state without this voice.
    if (m.data) retired_.push_back({std::move(m.data), serial_ + 1});
    m = {};
}

bool AudioMixer::IsActive(Voice voice) const {
    return Find(voice) != nullptr;
}

double AudioMixer::Position(Voice voice) const {
    const MainVoice* m = Find(voice);
    return m ? m->frame : 0.0;
}

int AudioMixer::activeVoices() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const MainVoice& m) { return m.state.id != 0; }));
}

void AudioMixer::Publish() {
    State& s = states_.back();
    // Every slot is copied, changed or not, because the back buffer holds some older state.
    for (size_t i = 0; i < voices_.size(); ++i)
        s.voices[i] = voices_[i].state;
    s.serial = ++serial_;
    states_.Publish();
}

void AudioMixer::Collect() {
    if (!reports_.Take()) return;
    const Report& r = reports_.front();
    for (size_t i = 0; i < voices_.size(); ++i) {
        MainVoice& m = voices_[i];
        const VoiceReport& v = r.voices[i];
        // A report can lag behind the table; one for an earlier voice or seek must not move or
        // free the current voice.
        if (m.state.id == 0 || v.id != m.state.id || v.seekGeneration != m.state.seekGeneration) continue;
        m.frame = v.frame;
        if (v.ended) Free(static_cast<int>(i));
    }
    std::erase_if(retired_, [&](const Retired& x) { return x.untilSerial <= r.stateSerial; });
}

void AudioMixer::ReleaseUnrendered() {
    Publish();  // the next render starts from this state, which holds only live buffers
    retired_.clear();
}

void AudioMixer::Render(float* out, int frames) noexcept {
    if (states_.Take()) {
        const State& s = states_.front();
        for (size_t i = 0; i < render_.size(); ++i) {
            const VoiceState& v = s.voices[i];
            RenderVoice& r = render_[i];
            // Takes the published position just for a new voice or a seek. Otherwise the render
            // side's own position stands, as the main side's is older.
            if (v.id != r.id || v.seekGeneration != r.seekGeneration) {
                r.id = v.id;
                r.seekGeneration = v.seekGeneration;
                r.frame = v.seekFrame;
                r.ended = v.id == 0;
            }
        }
    }
    const State& s = states_.front();
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    for (size_t i = 0; i < render_.size(); ++i) {
        const VoiceState& v = s.voices[i];
        RenderVoice& r = render_[i];
        if (v.id == 0 || r.ended || v.paused) continue;
        MixVoice(v, r, out, frames);
    }
    for (size_t i = 0, n = static_cast<size_t>(frames) * 2; i < n; ++i) {
        const float x = out[i];
        // `x == x` is false for NaN, which is written as silence.
        out[i] = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : (x == x ? x : 0.0f));
    }
    Report& rep = reports_.back();
    for (size_t i = 0; i < render_.size(); ++i)
        rep.voices[i] = {render_[i].id, render_[i].seekGeneration, render_[i].frame, render_[i].ended};
    rep.stateSerial = s.serial;
    reports_.Publish();
}

void AudioMixer::MixVoice(const VoiceState& v, RenderVoice& r, float* out, int frames) noexcept {
    const int channels = v.channels;
    const double length = v.frames;
    // A 44100 Hz clip at pitch 1 and 48000 Hz output advances 0.91875 frames per output frame.
    const double step = static_cast<double>(v.pitch) * v.frequency / std::max(1, outputRate_);
    std::array<Fold, 8> fold{};
    for (int c = 0; c < channels && c < 8; ++c) {
        fold[static_cast<size_t>(c)] = ChannelFold(channels, c);
        fold[static_cast<size_t>(c)].left *= v.gainLeft;
        fold[static_cast<size_t>(c)].right *= v.gainRight;
    }
    double pos = r.frame;
    for (int f = 0; f < frames; ++f) {
        if (pos >= length) {
            if (!v.loop) {
                r.ended = true;
                break;
            }
            // Keeps the overshoot so the loop stays in time: 100.5 in a 100-frame clip becomes
            // 0.5.
            pos = std::fmod(pos, length);
        }
        const int i0 = static_cast<int>(pos);
        const float t = static_cast<float>(pos - i0);
        int i1 = i0 + 1;
        // The last frame blends into the first when looping, and otherwise into itself, so no read
        // passes the buffer.
        if (i1 >= v.frames) i1 = v.loop ? 0 : i0;
        const float* a = v.samples + static_cast<size_t>(i0) * static_cast<size_t>(channels);
        const float* b = v.samples + static_cast<size_t>(i1) * static_cast<size_t>(channels);
        float left = 0, right = 0;
        for (int c = 0; c < channels; ++c) {
            const float x = a[c] + (b[c] - a[c]) * t;
            left += x * fold[static_cast<size_t>(c)].left;
            right += x * fold[static_cast<size_t>(c)].right;
        }
        out[2 * f] += left;
        out[2 * f + 1] += right;
        pos += step;
    }
    // Catches an end reached by the final step, so this block's report carries it. The flag stays
    // set, so a report Collect misses loses nothing.
    if (!v.loop && pos >= length) r.ended = true;
    r.frame = r.ended ? 0.0 : pos;
}

}  // namespace kestrel
