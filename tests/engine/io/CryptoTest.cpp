/*
 * AES in CFB128 mode is checked against published vectors and the random source against its range
 * and spread. Keys, IVs and texts are written as hex, turned into bytes by FromHex and compared as
 * hex again through HexOf, so a mismatch prints readably. The random tests can't expect fixed
 * values; their limits are set so wide that a working generator practically never fails them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/io/Crypto.h"
#include "engine/io/Digest.h"

using namespace kestrel;

namespace {

// Takes two digits at a time, so "2b7e" gives 0x2b and 0x7e. An odd last digit is dropped, and a
// pair that does not start with a number makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// One AES block of 16 bytes; the plain text below is four blocks, 64 bytes.
const std::string kIv = "000102030405060708090a0b0c0d0e0f";
const std::string kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// NIST SP 800-38A F.3.13 to F.3.18: CFB128 with AES-128, -192 and -256, both ways.
TEST(CryptoTest, AesCfb128MatchesTheNistVectors) {
    // Keys of 32, 48 and 64 hex digits, which are 16, 24 and 32 bytes; the key's length alone
    // picks the AES variant.
    const struct {
        const char* key;
        const char* cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
         "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
         "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    };
    const auto iv = FromHex(kIv);
    const auto plain = FromHex(kPlain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto key = FromHex(c.key);
        EXPECT_EQ(HexOf(AesCfb128Encrypt(key, iv, plain)), c.cipher);
        EXPECT_EQ(HexOf(AesCfb128Decrypt(key, iv, FromHex(c.cipher))), kPlain);
        // A stream mode: a part of a block comes out as long as it went in, a prefix of the whole.
        const std::vector<uint8_t> head(plain.begin(), plain.begin() + 21);
        // 21 bytes are one block and 5 bytes more; they give 42 hex digits, with no padding up to
        // 32 bytes.
        EXPECT_EQ(HexOf(AesCfb128Encrypt(key, iv, head)), std::string(c.cipher).substr(0, 42));
    }
    EXPECT_TRUE(AesCfb128Encrypt(FromHex(cases[0].key), iv, {}).empty());
}

TEST(CryptoTest, AesCfb128RefusesKeysAndIvsOfOtherSizes) {
    const std::vector<uint8_t> data = {1, 2, 3};
    const std::vector<uint8_t> iv(16, 0);
    // Sizes just beside the valid 16 and 32, and no key at all.
    for (size_t size : {0, 15, 17, 31, 33}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> key(size, 7);
        EXPECT_THROW(AesCfb128Encrypt(key, iv, data), std::invalid_argument);
        EXPECT_THROW(AesCfb128Decrypt(key, iv, data), std::invalid_argument);
    }
    // 32 is refused as well: an IV that is too long is not cut down to its first 16 bytes.
    for (size_t size : {0, 8, 15, 17, 32}) {
        SCOPED_TRACE(size);
        EXPECT_THROW(AesCfb128Encrypt(std::vector<uint8_t>(16, 7), std::vector<uint8_t>(size, 0), data),
                     std::invalid_argument);
    }
}

TEST(CryptoTest, RandomBytesComeInTheAskedNumberAndDifferBetweenDraws) {
    EXPECT_TRUE(RandomBytes(0).empty());
    for (size_t size : {1, 16, 1000}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(RandomBytes(size).size(), size);
    }
    // 256 bits each: two equal draws would mean the generator is broken.
    EXPECT_NE(RandomBytes(32), RandomBytes(32));
    // The span form fills memory of the caller; 64 random bytes all staying zero has a chance of 1
    // in 2^512.
    std::vector<uint8_t> filled(64, 0);
    RandomBytes(std::span<uint8_t>(filled));
    EXPECT_NE(filled, std::vector<uint8_t>(64, 0));
}

TEST(CryptoTest, RandomUniformStaysInItsRangeAndReachesEveryValue) {
    // The bound is itself a possible result, so 0 leaves one value, and 3 below leaves four.
    EXPECT_EQ(RandomUniform(0), 0u);
    std::set<uint32_t> seen;
    for (int i = 0; i < 400; ++i) {
        uint32_t v = RandomUniform(3);
        ASSERT_LE(v, 3u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4u);  // each value missed 400 times in a row: about 1 in 10^49
    std::set<uint32_t> large;
    for (int i = 0; i < 100; ++i) {
        uint32_t v = RandomUniform(999'999'999);
        ASSERT_LE(v, 999'999'999u);
        large.insert(v);
    }
    // Among 100 draws from a thousand million values even one repeat is unlikely, so fewer than 91
    // different ones point to a narrowed range.
    EXPECT_GT(large.size(), 90u);
    // The whole range: the top bit is set in some draws and clear in others.
    int high = 0;
    // With this bound the number of values is 2^32, which no longer fits in 32 bits: adding one to
    // the bound would wrap to 0. Each shift yields the top bit, and 64 equal bits have a chance of
    // 1 in 2^63.
    for (int i = 0; i < 64; ++i)
        high += RandomUniform(UINT32_MAX) >> 31;
    EXPECT_GT(high, 0);
    EXPECT_LT(high, 64);
}

}  // namespace
