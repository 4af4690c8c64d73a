/*
 * Turns the bytes of a WAVE file into an AudioClip of interleaved floats. DecodeWav checks the
 * RIFF header, then walks the chunks once, handing the format chunk to ReadFormat and noting where
 * the sample bytes lie. Only after the walk does it check the data size, allocate, and convert
 * through Sample. Failed checks throw an AssetError carrying the source. Register hands this
 * decoder to AssetDecoders.
 */
#include "engine/audio/AudioAssets.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetError.h"
#include "engine/audio/AudioClip.h"

namespace kestrel {

namespace {

constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
// The GUID of an extensible format ends with these 14 bytes after its 2-byte format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Built from single bytes, low byte first, so neither host byte order nor alignment matters: 0x44
// 0xAC gives 0xAC44, or 44100.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string ChunkName(const uint8_t* p) {
    std::string s = "\"";
    for (int i = 0; i < 4; ++i)
        s += p[i] >= 0x20 && p[i] < 0x7F ? static_cast<char>(p[i]) : '?';
    return s + "\"";
}

struct Format {
    uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

// The caller must have checked that `length` bytes are readable at `p`. Bytes past the 16 or 40
// needed here are accepted and ignored.
Format ReadFormat(const uint8_t* p, uint32_t length, const std::string& source) {
    auto fail = [&](const std::string& why) { return AssetError(source, {}, "WAVE fmt chunk: " + why); };
    if (length < 16) throw fail("is " + std::to_string(length) + " bytes long, less than 16");
    Format f;
    f.tag = U16(p);
    f.channels = U16(p + 2);
    const uint32_t rate = U32(p + 4);
    f.blockAlign = U16(p + 12);
    f.bits = U16(p + 14);
    if (f.tag == kTagExtensible) {
        if (length < 40 || U16(p + 16) < 22)
            throw fail("an extensible format needs 40 bytes with its extension");
        if (std::memcmp(p + 26, kGuidTail, sizeof kGuidTail) != 0)
            throw fail("unknown extensible sub-format");
        // The real tag is the first two bytes of the sub-format GUID; with it in place, the checks
        // below serve both header forms.
        f.tag = U16(p + 24);
        // Zero passes as unstated. A smaller count, such as 20 in 24 bits, is refused because
        // Sample scales by the full container size.
        const int valid = U16(p + 18);
        if (valid != 0 && valid != f.bits)
            throw fail(std::to_string(valid) + " valid bits in " + std::to_string(f.bits) + "-bit samples");
    }
    const bool pcm = f.tag == kTagPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24);
    const bool flt = f.tag == kTagFloat && f.bits == 32;
    if (!pcm && !flt) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "0x%04X", f.tag);
        throw fail(std::string("format tag ") + tag + " with " + std::to_string(f.bits) +
                   "-bit samples is not supported (PCM of 8, 16 or 24 bits, or 32-bit float)");
    }
    if (f.channels < 1 || f.channels > 8)
        throw fail(std::to_string(f.channels) + " channels (1 to 8 are supported)");
    if (rate < 1 || rate > 384000) throw fail("sample rate " + std::to_string(rate) + " Hz (1 to 384000)");
    f.rate = static_cast<int>(rate);
    // Two channels of 16 bits need 2 * 16 / 8 = 4. Channels and bits are nonzero by now, so
    // DecodeWav can divide by the alignment.
    if (f.blockAlign != f.channels * f.bits / 8)
        throw fail("block alignment " + std::to_string(f.blockAlign) + " does not match " +
                   std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");
    return f;
}

// Integer samples are divided by the magnitude of their most negative value, so 16-bit -32768
// gives exactly -1 and 32767 lands just below 1.
float Sample(const uint8_t* p, const Format& f) {
    switch (f.bits) {
        case 8:
            return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<int16_t>(U16(p))) / 32768.0f;
        case 24: {
            int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
            // Extends the 24-bit sign: 0xFFFFFF is 16777215, and less 16777216 becomes -1.
            if (v & 0x800000) v -= 0x1000000;
            return static_cast<float>(v) / 8388608.0f;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            // NaN and infinity become silence; other values are clamped below.
            if (!std::isfinite(v)) return 0.0f;
            return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        }
    }
}

}  // namespace

std::shared_ptr<AudioClip> AudioAssets::DecodeWav(std::span<const uint8_t> bytes, const std::string& name,
                                                  const std::string& source) {
    auto fail = [&](const std::string& why) { return AssetError(source, {}, why); };
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        throw fail("not a RIFF WAVE file");
    const uint64_t riff = U32(b + 4);
    // `size` is at least 12 here, so the subtraction cannot wrap. The RIFF length counts the WAVE
    // tag, hence the minimum of 4.
    if (riff < 4 || riff > size - 8)
        throw fail("RIFF length " + std::to_string(riff) + " does not fit the file of " +
                   std::to_string(size) + " bytes");
    const size_t end = static_cast<size_t>(riff) + 8;
    Format format;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    size_t pos = 12;
    while (pos < end) {
        if (end - pos < 8) throw fail("chunk header at offset " + std::to_string(pos) + " is cut short");
        const uint8_t* header = b + pos;
        const uint32_t length = U32(header + 4);
        pos += 8;
        // Comparing with what remains avoids an addition that might overflow, and keeps `pos` at
        // or below `end`.
        if (length > end - pos)
            throw fail("chunk " + ChunkName(header) + " at offset " + std::to_string(pos - 8) + " is " +
                       std::to_string(length) + " bytes long; only " + std::to_string(end - pos) + " remain");
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (haveFormat) throw fail("a second fmt chunk");
            format = ReadFormat(b + pos, length, source);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) throw fail("the data chunk comes before the fmt chunk");
            if (data) throw fail("a second data chunk");
            data = b + pos;
            dataLength = length;
        }
        pos += length;
        // A final odd chunk without its padding byte is accepted.
        if ((length & 1) && pos < end) ++pos;  // chunks are padded to an even length
    }
    if (!haveFormat) throw fail("no fmt chunk");
    if (!data) throw fail("no data chunk");
    const size_t block = static_cast<size_t>(format.blockAlign);
    if (dataLength % block != 0)
        throw fail("data chunk of " + std::to_string(dataLength) + " bytes is not a whole number of " +
                   std::to_string(block) + "-byte frames");
    const size_t frames = dataLength / block;
    // AudioClip::Create would refuse zero frames too, but with std::invalid_argument instead of an
    // AssetError.
    if (frames == 0) throw fail("the data chunk holds no samples");
    const size_t samples = frames * static_cast<size_t>(format.channels);
    // Bounds the allocation below and keeps `frames` small enough for the cast to int.
    if (samples > kMaxSamples)
        throw fail(std::to_string(samples) + " samples is more than a clip may hold (" +
                   std::to_string(kMaxSamples) + ")");
    std::vector<float> decoded(samples);
    const size_t step = static_cast<size_t>(format.bits / 8);
    for (size_t i = 0; i < samples; ++i)
        decoded[i] = Sample(data + i * step, format);
    // The checks above already meet Create's limits, and `decoded` is exactly the clip's size, so
    // SetData fits and its result is ignored.
    auto clip = AudioClip::Create(name, static_cast<int>(frames), format.channels, format.rate, false);
    clip->SetData(decoded, 0);
    return clip;
}

void AudioAssets::Register() {
    AssetDecoders::Register(AssetKind::AudioClip, [](const AssetPayload& p) -> std::shared_ptr<Object> {
        return DecodeWav(p.bytes, p.shortName, p.Source());
    });
}

}  // namespace kestrel
