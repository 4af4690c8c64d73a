#pragma once
// A sound held in memory as float samples in [-1, 1], interleaved by channel. Scripts build clips
// from recorded voice and read them back; AudioSource plays them (AudioMixer.h).
// Thread: main. Lifetime: an engine object (IsNull is true once destroyed). The samples live in a
// shared buffer that the mixer holds while a voice plays the clip: SetData during playback writes a
// new buffer, which playing voices pick up on the next frame.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace kestrel {

class AudioClip : public Object {
public:
    /// A silent clip of `lengthSamples` samples per channel. Throws std::invalid_argument for a
    /// length below 1, a channel count outside 1..8 or a frequency outside 1..384000 Hz.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream);

    int samples() const { return samples_; }  // per channel
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    bool stream() const { return stream_; }
    float length() const { return static_cast<float>(samples_) / static_cast<float>(frequency_); }

    /// Copies interleaved `data` into the clip from the sample frame `offsetSamples`. False (nothing
    /// changed) when it does not fit or the offset is negative.
    bool SetData(std::span<const float> data, int offsetSamples);
    /// Copies interleaved samples from the frame `offsetSamples` into `data`; false (nothing copied)
    /// when the range does not fit.
    bool GetData(std::span<float> data, int offsetSamples) const;

    /// The interleaved samples, shared: the buffer never changes while anyone else holds it.
    std::shared_ptr<const std::vector<float>> sharedData() const { return data_; }

private:
    AudioClip(std::string name, int samples, int channels, int frequency, bool stream);
    int samples_;
    int channels_;
    int frequency_;
    bool stream_;
    std::shared_ptr<std::vector<float>> data_;
};

}  // namespace kestrel
