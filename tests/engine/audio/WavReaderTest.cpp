// WAVE files from bundles: the sample formats that decode, and damaged files refused with a reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/audio/AudioAssets.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "support/EngineFixture.h"

using namespace kestrel;
using testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as WAVE files store numbers, and drops whatever lies above 16 bits.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// The id is exactly four characters and is written without its terminator. The length field counts
// the body alone, not the padding byte that brings an odd body to an even size: three bytes of
// body are stored as length 3 followed by four bytes.
void Chunk(Bytes& b, const char* id, const Bytes& body) {
    b.insert(b.end(), id, id + 4);
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}
// Builds the 16-byte basic fmt body. Byte rate and frame size are derived from the other values,
// so they agree with each other: 2 channels of 16 bits at 44100 Hz give 176400 bytes per second
// and 4-byte frames. Tests that need a mismatch patch the bytes afterwards.
Bytes Fmt(uint16_t tag, int channels, int rate, int bits) {
    Bytes f;
    Put16(f, tag);
    Put16(f, static_cast<uint32_t>(channels));
    Put32(f, static_cast<uint32_t>(rate));
    Put32(f, static_cast<uint32_t>(rate * channels * bits / 8));
    Put16(f, static_cast<uint32_t>(channels * bits / 8));
    Put16(f, static_cast<uint32_t>(bits));
    return f;
}
// The length at offset 4 can only be filled in once the chunks are written. It leaves out the
// first 8 bytes, the RIFF id and the length itself, so a file of 48 bytes stores 40.
Bytes Riff(const std::function<void(Bytes&)>& chunks) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    chunks(b);
    const uint32_t n = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &n, 4);  // little-endian host
    return b;
}
Bytes Wav(const Bytes& fmt, const Bytes& data) {
    return Riff([&](Bytes& b) {
        Chunk(b, "fmt ", fmt);
        Chunk(b, "data", data);
    });
}

// samples() counts per channel, so the buffer for the interleaved data is that times the channel
// count.
std::vector<float> Samples(const AudioClip& clip) {
    std::vector<float> out(static_cast<size_t>(clip.samples() * clip.channels()));
    EXPECT_TRUE(clip.GetData(out, 0));
    return out;
}

TEST(WavReaderTest, DecodesEverySupportedSampleFormat) {
    struct Case {
        const char* what;
        Bytes file;
        int channels, rate;
        std::vector<float> samples;
    };
    Bytes extensible = Fmt(0xFFFE, 1, 8000, 16);
    // The 22 bytes announced here are the valid bits (2), the channel mask (4) and the 16-byte
    // sub-format. The sub-format starts with the real format tag, which the decoder has to use in
    // place of 0xFFFE, and the 14 bytes of guid complete it.
    Put16(extensible, 22);  // extension size
    Put16(extensible, 16);  // valid bits
    Put32(extensible, 4);   // channel mask
    Put16(extensible, 1);   // PCM
    const uint8_t guid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    extensible.insert(extensible.end(), guid, guid + 14);
    Bytes floats;
    // The bit patterns are copied unchanged into the file. 3.0 must come out limited to 1.0, and
    // NaN as 0.
    for (float f : {0.5f, -0.25f, 3.0f, std::nanf("")}) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Put32(floats, u);
    }
    // Expected values follow from each format's scale. 8-bit samples are unsigned around 0x80, so
    // 0xC0 is (192 - 128) / 128 = 0.5. Wider integers are signed and little-endian: the bytes 00
    // 40 are 0x4000 / 32768 = 0.5, and 00 80 is -1. In 24 bits FF FF FF is -1, so it decodes to -1
    // / 8388608.
    const Case cases[] = {
        {"8-bit", Wav(Fmt(1, 1, 11025, 8), {0x80, 0xC0, 0x00}), 1, 11025, {0.0f, 0.5f, -1.0f}},
        {"16-bit stereo", Wav(Fmt(1, 2, 44100, 16), {0x00, 0x40, 0x00, 0x80}), 2, 44100, {0.5f, -1.0f}},
        {"24-bit",
         Wav(Fmt(1, 1, 48000, 24), {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF}),
         1,
         48000,
         {0.5f, -1.0f / 8388608.0f}},
        {"float, out-of-range and NaN samples made safe",
         Wav(Fmt(3, 2, 96000, 32), floats),
         2,
         96000,
         {0.5f, -0.25f, 1.0f, 0.0f}},
        {"extensible PCM", Wav(extensible, {0x00, 0xC0}), 1, 8000, {-0.5f}},
        {"other chunks skipped, odd lengths padded",
         Riff([](Bytes& b) {
             // Three bytes of body force a padding byte. A reader that did not skip it would look
             // for the fmt chunk one byte too early.
             Chunk(b, "LIST", {'a', 'b', 'c'});
             Chunk(b, "fmt ", Fmt(1, 1, 22050, 8));
             Chunk(b, "data", {0xFF});
             Chunk(b, "junk", {1, 2});
         }),
         1,
         22050,
         {127.0f / 128.0f}},
    };
    for (const Case& c : cases) {
        auto clip = AudioAssets::DecodeWav(c.file, "Hit", "test");
        EXPECT_EQ(clip->name(), "Hit") << c.what;
        EXPECT_EQ(clip->channels(), c.channels) << c.what;
        EXPECT_EQ(clip->frequency(), c.rate) << c.what;
        // Compared exactly, without a tolerance: the expected values are binary fractions that a
        // float holds without rounding.
        EXPECT_EQ(Samples(*clip), c.samples) << c.what;
    }
}

TEST(WavReaderTest, RefusesDamagedFilesWithTheReason) {
    // 12 bytes of RIFF header, 24 of fmt chunk, 8 of data header and 4 of samples: 48 bytes, with
    // a RIFF length of 40.
    const Bytes good = Wav(Fmt(1, 1, 8000, 16), {1, 0, 2, 0});
    // Returns a copy of good with four bytes overwritten, so it suits only the 32-bit fields: the
    // chunk lengths, the RIFF length and the sample rate at 24. The 16-bit fields are changed byte
    // by byte below.
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // Offsets in `good`: RIFF length 4, fmt chunk at 12 (its body at 20), data chunk at 36 (length 40).
    Bytes tag = good;
    tag[20] = 2;  // ADPCM
    Bytes zeroChannels = good;
    zeroChannels[22] = 0;
    // 18 bytes are one whole frame of nine 16-bit samples, so the channel count is the only thing
    // to object to.
    Bytes nineChannels = Wav(Fmt(1, 9, 8000, 16), Bytes(18, 0));
    Bytes pcm32 = Wav(Fmt(1, 1, 8000, 32), Bytes(4, 0));
    Bytes badAlign = good;
    // The block alignment sits at offset 32; one channel of 16 bits needs 2 there.
    badAlign[32] = 4;
    // The reasons are substrings of the message, with offsets and sizes that follow from how the
    // file was built. Dropping the last byte of good, for example, leaves a RIFF length of 40 with
    // only 39 bytes after it.
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF WAVE file"},
        {"empty", {}, "not a RIFF WAVE file"},
        {"cut short inside the data", Bytes(good.begin(), good.end() - 1), "RIFF length 40 does not fit"},
        {"RIFF length past the end", patched(4, 0xFFFFFFF0u), "does not fit the file of 48 bytes"},
        {"huge data length", patched(40, 0x7FFFFFFFu),
         "chunk \"data\" at offset 36 is 2147483647 bytes long"},
        {"fmt length past the end", patched(16, 1000), "chunk \"fmt \" at offset 12 is 1000 bytes long"},
        {"chunk header cut short", Riff([&](Bytes& b) {
             // The fmt chunk ends at 12 + 8 + 16 = 36, where only three of the eight bytes of a
             // chunk header follow.
             Chunk(b, "fmt ", Fmt(1, 1, 8000, 16));
             b.insert(b.end(), {'d', 'a', 't'});
         }),
         "chunk header at offset 36 is cut short"},
        {"short fmt", Wav(Bytes(14, 0), {0}), "is 14 bytes long, less than 16"},
        {"bad format tag", tag, "format tag 0x0002 with 16-bit samples is not supported"},
        {"32-bit integer PCM", pcm32, "format tag 0x0001 with 32-bit samples is not supported"},
        {"zero channels", zeroChannels, "0 channels (1 to 8 are supported)"},
        {"nine channels", nineChannels, "9 channels"},
        {"zero rate", patched(24, 0), "sample rate 0 Hz"},
        {"block alignment", badAlign, "block alignment 4 does not match 1 channels of 16 bits"},
        {"partial frame", Wav(Fmt(1, 2, 8000, 16), {1, 2, 3, 4, 5, 6}),
         "not a whole number of 4-byte frames"},
        {"no samples", Wav(Fmt(1, 1, 8000, 16), {}), "holds no samples"},
        {"no fmt", Riff([](Bytes& b) {
             Chunk(b, "data", {0, 0});
         }),
         "data chunk comes before the fmt chunk"},
        {"no data", Riff([](Bytes& b) { Chunk(b, "fmt ", Fmt(1, 1, 8000, 16)); }), "no data chunk"},
        {"two fmt chunks", Riff([](Bytes& b) {
             Chunk(b, "fmt ", Fmt(1, 1, 8000, 16));
             Chunk(b, "fmt ", Fmt(1, 1, 8000, 16));
         }),
         "a second fmt chunk"},
    };
    for (const auto& c : cases) {
        try {
            AudioAssets::DecodeWav(c.file, "x", "bundle sfx, asset hit.wav");
            // Reached only if decoding did not throw. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const AssetError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.what;
            // The description of the origin passed to DecodeWav must be part of the message, so
            // that a log line leads to the damaged asset.
            EXPECT_THAT(e.what(), HasSubstr("bundle sfx, asset hit.wav")) << c.what;
        }
    }
}

class WavBundleTest : public testing_support::EngineTest {};

TEST_F(WavBundleTest, BundlesLoadAudioClipsAndLogDamagedOnes) {
    AudioAssets::Register();
    AssetBundleBuilder builder("sfx");
    builder.Add(AssetKind::AudioClip, "sfx/Door.wav", Wav(Fmt(1, 1, 22050, 16), {0, 0x40, 0, 0x40}));
    builder.Add(AssetKind::AudioClip, "sfx/Broken.wav", Bytes{'R', 'I', 'F', 'F'});
    // The bundle loads although one clip in it is damaged; asking for that clip later returns
    // null.
    auto bundle = AssetBundle::LoadFromMemory(builder.Build());
    ASSERT_TRUE(bundle);
    // The short name finds sfx/Door.wav without its folder and extension, and the clip is named
    // the same way.
    auto clip = std::dynamic_pointer_cast<AudioClip>(bundle->LoadAsset("Door"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Door");
    EXPECT_EQ(clip->samples(), 2);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_FALSE(bundle->LoadAsset("Broken"));
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_THAT(Logged(LogType::Error)[0], HasSubstr("sfx/Broken.wav"));
    EXPECT_STREQ(AssetKindName(AssetKind::AudioClip), "audio clip");
    bundle->Unload(true);
}

TEST_F(WavBundleTest, TemplateSourceNamesItsClipInTheBundle) {
    AudioSystem::Install();
    // Wraps a clip reference in a template with a single AudioSource. With playOnAwake off,
    // instantiating it does not start a sound.
    auto source = [](const std::string& clip) {
        return R"({"format": 1, "root": {"name": "Door", "components": [{"type": "AudioSource", "fields": {"clip": )" +
               clip + R"(, "playOnAwake": false}}]}})";
    };
    AssetBundleBuilder builder("sfx");
    builder.Add(AssetKind::AudioClip, "sfx/Door.wav", Wav(Fmt(1, 1, 22050, 16), {0, 0x40, 0, 0x40}));
    builder.Add(AssetKind::Text, "sfx/Notes.txt", "creak");
    builder.Add(AssetKind::ObjectTemplate, "prefabs/Door.json", source(R"({"asset": "sfx/Door.wav"})"));
    // The referenced asset exists but is text, so this checks the type of the reference and not a
    // missing name.
    builder.Add(AssetKind::ObjectTemplate, "prefabs/Mute.json", source(R"({"asset": "sfx/Notes.txt"})"));
    auto bundle = AssetBundle::LoadFromMemory(builder.Build());
    ASSERT_TRUE(bundle);
    // Text parsed outside a bundle has no assets of its own to look names up in, so this resolver
    // passes them on to the loaded bundle.
    struct Names final : AssetResolver {
        std::shared_ptr<AssetBundle> bundle;
        std::shared_ptr<Object> Resolve(const std::string& name) override { return bundle->LoadAsset(name); }
        std::string Describe() const override { return "the sfx bundle"; }
    } names;
    names.bundle = bundle;
    auto door = Instantiate(bundle->LoadAsset<ObjectTemplate>("prefabs/Door.json"));
    auto audio = door->GetComponent<AudioSource>();
    ASSERT_TRUE(audio);
    // Compares pointers: the source shares the clip object that the bundle hands out, and does not
    // get a copy.
    EXPECT_EQ(audio->clip(), bundle->LoadAsset("sfx/Door.wav"));
    // Written, read and written again: the same text.
    door->SetName("Door");
    const std::string text = ObjectTemplate::FromObject(*door)->ToJson(false);
    EXPECT_THAT(text, HasSubstr(R"("clip":{"asset":"sfx/Door.wav"})"));
    auto again = Instantiate(ObjectTemplate::Parse(text, "written", &names));
    again->SetName("Door");
    EXPECT_EQ(ObjectTemplate::FromObject(*again)->ToJson(false), text);

    // The wrong clip reference makes the whole template fail to load, and the single error gives
    // the path to the field within the JSON.
    EXPECT_FALSE(bundle->LoadAsset("prefabs/Mute.json"));
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_THAT(
        Logged(LogType::Error)[0],
        HasSubstr(
            "$.root.components[0].fields.clip: asset \"sfx/Notes.txt\" is a TextAsset, not a AudioClip"));
    bundle->Unload(true);
}

}  // namespace
