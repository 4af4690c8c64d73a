#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "scripthost/GameUtils.h"

using ardenvale::GameUtils;

namespace {

struct JsonCase {
    const char* find;
    const char* json;
    const char* value;
};

TEST(GameUtilsGetJson, FlatLookupTable) {
    const JsonCase cases[] = {
        {"k", R"({"k":"a\/b"})", "a/b"},
        {"k", R"({"k": "a"})", ""},                  // space before the value's quote
        {"k", R"({"k" :"a"})", ""},                  // space before the colon
        {"k", R"({"x":"1","k":"2","k":"3"})", "2"},  // first occurrence wins
        {"k", R"({"kk":"1","k":"2"})", "2"},         // the key is matched between quotes
        {"k", R"({"k":"unterminated)", ""},          // no closing quote
        {"k", R"({"k":"say \"hi\""})", "say \\"},    // an escaped quote ends the value
        {"k", R"({"k":""})", ""},
        {"k", R"({"k":1})", ""},  // only string values are found
        {"k", "", ""},            // absent text
        {"u", R"({"u":"https:\/\/cdn.test\/res\/"})", "https://cdn.test/res/"},
        {"u", R"({"u":"a\\/b"})", "a\\/b"},                // pairs are read left to right, once
        {"u", R"({"u":"a\b\"})", "a\\b\\"},                // a lone backslash stays
        {"nested", R"({"o":{"nested":"deep"}})", "deep"},  // nesting is invisible to the lookup
        {"", R"({"":"empty key"})", "empty key"},
        {"名", R"({"名":"值"})", "值"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameUtils::GetJson(c.find, c.json), c.value) << c.find << " in " << c.json;
}

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;
const char* const kKey = "Kd8#Qw2!Zx7@Lm4$Vb9%Rt6^Hy3&Np1*J";

struct KeyScope {
    KeyScope() { GameUtils::BundleKey = kKey; }
    ~KeyScope() { GameUtils::BundleKey.clear(); }
};

TEST(GameUtilsBundleCipher, DecryptionDropsTheHeaderAndUndoesTheKey) {
    KeyScope key;
    Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 0x41};
    EXPECT_EQ(GameUtils::ABDecryption(nine), Bytes{static_cast<uint8_t>(0x41 ^ kKey[8])});
    EXPECT_TRUE(GameUtils::ABDecryption(Bytes(8, 9)).empty());
    EXPECT_THROW(GameUtils::ABDecryption(Bytes(7, 0)), std::invalid_argument);

    // The key position follows the file offset, wrapping every 33 bytes.
    Bytes bundle(100);
    for (size_t i = 0; i < bundle.size(); ++i)
        bundle[i] = static_cast<uint8_t>(i * 7);
    Bytes stored = GameUtils::ABEncryption(bundle, Bytes{9, 9, 9, 9, 9, 9, 9, 9});
    ASSERT_EQ(stored.size(), 108u);
    EXPECT_EQ(stored[40], static_cast<uint8_t>(bundle[32] ^ kKey[40 % 33]));
    EXPECT_EQ(GameUtils::ABDecryption(stored), bundle);
}

TEST(GameUtilsBundleCipher, MissingKeyIsAClearError) {
    GameUtils::BundleKey.clear();
    try {
        GameUtils::ABDecryption(Bytes(20, 0));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("GameUtils.BundleKey"), std::string::npos);
    }
}

TEST(GameUtilsTexts, EncodingsAndDigests) {
    EXPECT_EQ(GameUtils::GetBase64({'f', 'o', 'o', 'b'}), "Zm9vYg==");
    EXPECT_EQ(GameUtils::GetBase64({}), "");
    EXPECT_EQ(GameUtils::GetStrX2({0x00, 0xab, 0x7f}), "00ab7f");
    EXPECT_EQ(GameUtils::GetStrByte("é"), (Bytes{0xc3, 0xa9}));
    EXPECT_EQ(GameUtils::GetSHA256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231 test case 2.
    EXPECT_EQ(GameUtils::GetStrX2(GameUtils::GetHMACSHA256(
                  GameUtils::GetStrByte("what do ya want for nothing?"), GameUtils::GetStrByte("Jefe"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Hashed names: MD5 of the name as given, no case folding.
    EXPECT_EQ(GameUtils::HashedName("script/lua.bytes"), "a2fc31484c7b8a7ee13062cc36ae3847");
    EXPECT_NE(GameUtils::HashedName("Script/Lua.bytes"), GameUtils::HashedName("script/lua.bytes"));
    EXPECT_EQ(GameUtils::HashedName(""), "d41d8cd98f00b204e9800998ecf8427e");
}

uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
int16_t Le16(const Bytes& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

TEST(GameUtilsAudio, WavKeepsEverySecondSampleWhenHalvingTheRate) {
    std::vector<float> data = {0.0f, 0.5f, -0.5f, 1.0f, 0.25f, -1.0f};
    Bytes wav = GameUtils::GetWav(data, 8000, 16000);
    ASSERT_EQ(wav.size(), 44u + 6u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 36u + 6u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(wav, 24), 8000u);   // sample rate
    EXPECT_EQ(Le32(wav, 28), 16000u);  // byte rate
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(Le32(wav, 40), 6u);
    EXPECT_EQ(Le16(wav, 44), 0);
    EXPECT_EQ(Le16(wav, 46), static_cast<int16_t>(-0.5f * 32767));
    EXPECT_EQ(Le16(wav, 48), static_cast<int16_t>(0.25f * 32767));
    // A second call reuses the fixed header parts with its own rates.
    Bytes other = GameUtils::GetWav(data, 16000, 16000);
    EXPECT_EQ(Le32(other, 24), 16000u);
    EXPECT_EQ(other.size(), 44u + 12u);
    // A length that is no multiple of the step writes one sample more than the data length says.
    Bytes odd = GameUtils::GetWav({0.1f, 0.2f, 0.3f}, 8000, 16000);
    EXPECT_EQ(Le32(odd, 40), 2u);
    EXPECT_EQ(odd.size(), 44u + 4u);
    EXPECT_THROW(GameUtils::GetWav(data, 0, 16000), std::invalid_argument);
}

TEST(GameUtilsAudio, SamplesAndPcmConvertBothWays) {
    Bytes pcm = GameUtils::GetClipByte({1.0f, -1.0f, 0.5f, -0.00002f, 2.0f, -3.0f});
    ASSERT_EQ(pcm.size(), 12u);
    EXPECT_EQ(Le16(pcm, 0), 32767);
    EXPECT_EQ(Le16(pcm, 2), -32767);
    EXPECT_EQ(Le16(pcm, 4), 16383);  // truncated toward zero
    EXPECT_EQ(Le16(pcm, 6), 0);
    EXPECT_EQ(Le16(pcm, 8), 32767);  // out of range saturates
    EXPECT_EQ(Le16(pcm, 10), -32768);

    auto floats = GameUtils::GetFloatByByte({0xff, 0x7f, 0x01});  // odd last byte ignored
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_FLOAT_EQ(floats[0], 1.0f);
    EXPECT_FLOAT_EQ(GameUtils::GetFloatByByte({0x00, 0x80})[0], -32768.0f / 32767.0f);
    EXPECT_TRUE(GameUtils::GetFloatByByte({}).empty());
}

TEST(GameUtilsAudio, ClipsSpreadOneChannelAndReadBackARange) {
    auto mono = GameUtils::GetClip("voice", 1, 16000, {0.1f, 0.2f, 0.3f});
    EXPECT_EQ(mono->name(), "voice");
    EXPECT_EQ(mono->samples(), 3);
    EXPECT_EQ(mono->channels(), 1);
    EXPECT_EQ(mono->frequency(), 16000);
    EXPECT_FALSE(mono->stream());
    EXPECT_THAT(GameUtils::GetClipFloats(mono, 0, 3), testing::ElementsAre(0.1f, 0.2f, 0.3f));

    // Two channels: every sample goes to both, so a frame is the same value twice.
    auto stereo = GameUtils::GetClip("voice", 2, 8000, {0.5f, -0.25f});
    EXPECT_EQ(stereo->samples(), 2);
    EXPECT_EQ(stereo->channels(), 2);
    EXPECT_THAT(GameUtils::GetClipFloats(stereo, 0, 4), testing::ElementsAre(0.5f, 0.5f, -0.25f, -0.25f));
    EXPECT_THAT(GameUtils::GetClipFloats(stereo, 1, 3), testing::ElementsAre(0.5f, -0.25f));
    EXPECT_TRUE(GameUtils::GetClipFloats(stereo, 2, 2).empty());

    EXPECT_THROW(GameUtils::GetClipFloats(stereo, 3, 5), std::invalid_argument);  // past the end
    EXPECT_THROW(GameUtils::GetClipFloats(stereo, 2, 1), std::invalid_argument);
    EXPECT_THROW(GameUtils::GetClipFloats(nullptr, 0, 0), std::invalid_argument);
    EXPECT_THROW(GameUtils::GetClip("empty", 1, 16000, {}), std::invalid_argument);
    EXPECT_THROW(GameUtils::GetClip("x", 0, 16000, {0.0f}), std::invalid_argument);
    EXPECT_THROW(GameUtils::GetClip("x", 1, 0, {0.0f}), std::invalid_argument);
}

}  // namespace
