/*
 * Creates clips of a fixed size and copies samples in and out of them. Create validates the shape
 * before the private constructor allocates a zeroed buffer. SetData and GetData turn a frame
 * offset into a float index and refuse ranges that do not fit, so the buffer keeps its size for
 * the clip's life.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <stdexcept>

namespace kestrel {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream) {
    if (lengthSamples < 1)
        throw std::invalid_argument("AudioClip.Create: length " + std::to_string(lengthSamples) +
                                    " is not a positive number of samples");
    if (channels < 1 || channels > 8)
        throw std::invalid_argument("AudioClip.Create: " + std::to_string(channels) +
                                    " channels (1 to 8 are supported)");
    if (frequency < 1 || frequency > 384000)
        throw std::invalid_argument("AudioClip.Create: frequency " + std::to_string(frequency) +
                                    " Hz (1 to 384000 are supported)");
    // Divides instead of multiplying, so the test itself cannot overflow; stereo may have up to
    // 1073741824 frames.
    if (static_cast<size_t>(lengthSamples) > (size_t{1} << 31) / static_cast<size_t>(channels))
        throw std::invalid_argument("AudioClip.Create: " + std::to_string(lengthSamples) + " samples of " +
                                    std::to_string(channels) + " channels is too large");
    return std::shared_ptr<AudioClip>(
        new AudioClip(std::move(name), lengthSamples, channels, frequency, stream));
}

AudioClip::AudioClip(std::string name, int samples, int channels, int frequency, bool stream)
    : Object(std::move(name)),
      samples_(samples),
      channels_(channels),
      frequency_(frequency),
      stream_(stream),
      data_(std::make_shared<std::vector<float>>(static_cast<size_t>(samples) * static_cast<size_t>(channels),
                                                 0.0f)) {}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (offsetSamples < 0) return false;
    const size_t start = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
    // `start` is tested first so the subtraction cannot wrap. With 10 stereo frames and offset 8,
    // start is 16 of 20 and at most 4 floats fit.
    if (start > data_->size() || data.size() > data_->size() - start) return false;
    // The whole buffer is copied because `data` may replace just part of it. The new pointer is
    // also how AudioMixer::Refresh notices the change.
    if (data_.use_count() > 1)
        data_ = std::make_shared<std::vector<float>>(*data_);  // a voice reads the old one
    std::copy(data.begin(), data.end(), data_->begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
    if (offsetSamples < 0) return false;
    const size_t start = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
    if (start > data_->size() || data.size() > data_->size() - start) return false;
    std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(start), data.size(), data.begin());
    return true;
}

}  // namespace kestrel
