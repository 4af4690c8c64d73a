/*
 * Renders the mixer on the calling thread in step with the seconds passed to Advance, block by
 * block, and keeps a copy of the frames while the capture limit has room.
 */
#include "engine/audio/SilentAudioOutput.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/AudioMixer.h"

namespace kestrel {

namespace {
constexpr int kBlockFrames = 1024;
}

SilentAudioOutput::SilentAudioOutput(int sampleRate) : rate_(sampleRate) {
    if (sampleRate < 8000 || sampleRate > 384000)
        throw std::invalid_argument("SilentAudioOutput: rate " + std::to_string(sampleRate) +
                                    " Hz (8000 to 384000 are supported)");
}

bool SilentAudioOutput::Open(AudioMixer& mixer, std::string&) {
    mixer_ = &mixer;
    mixer.SetOutputRate(rate_);
    elapsed_ = 0;
    rendered_ = 0;
    return true;
}

void SilentAudioOutput::Close() {
    mixer_ = nullptr;
}

void SilentAudioOutput::Capture(size_t maxFrames) {
    captureLimit_ = maxFrames;
    // A limit of 0 also discards what was kept; under a new nonzero limit, frames already kept
    // still count.
    if (maxFrames == 0) captured_.clear();
}

void SilentAudioOutput::Advance(double seconds) {
    // Written as a negated test so that NaN is turned away too.
    if (!mixer_ || !(seconds > 0)) return;
    // At 22050 Hz and 1/60 s a call, 367.5 frames are due, then 735 in total, so the calls render
    // 367 and 368. The small addend keeps a product just under a whole number from losing a frame.
    elapsed_ += seconds;
    // Frames due by the total time, so that rounding never adds up to a lost or extra frame.
    long long frames = static_cast<long long>(std::floor(elapsed_ * rate_ + 1e-6)) - rendered_;
    block_.resize(static_cast<size_t>(kBlockFrames) * 2);
    while (frames > 0) {
        const int n = static_cast<int>(std::min<long long>(frames, kBlockFrames));
        mixer_->Render(block_.data(), n);
        frames -= n;
        rendered_ += n;
        const size_t kept = captured_.size() / 2;
        if (kept < captureLimit_) {
            // With a limit of 1500 frames, two blocks of 1024 keep 1024 and then 476.
            const size_t take = std::min(static_cast<size_t>(n), captureLimit_ - kept);
            captured_.insert(captured_.end(), block_.begin(),
                             block_.begin() + static_cast<std::ptrdiff_t>(take * 2));
        }
    }
}

}  // namespace kestrel
