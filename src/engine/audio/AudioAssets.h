#pragma once
// Audio clips in asset bundles (kind "audio clip", docs/formats/audio.md): RIFF WAVE files, PCM of
// 8, 16 or 24 bits or 32-bit float, 1 to 8 channels. The file is outside input: every chunk length
// is checked against the file before use and sizes are bounded before anything is allocated; a
// damaged file throws AssetError naming the source and what is wrong. Thread: main.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kestrel {

class AudioClip;

struct AudioAssets {
    /// The most samples (frames × channels) a decoded clip may hold.
    static constexpr size_t kMaxSamples = size_t{1} << 27;

    /// Adds the audio clip decoder to AssetDecoders.
    static void Register();
    /// Decodes a WAVE file into a clip named `name`.
    static std::shared_ptr<AudioClip> DecodeWav(std::span<const uint8_t> bytes, const std::string& name,
                                                const std::string& source);
};

}  // namespace kestrel
