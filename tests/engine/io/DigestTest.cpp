#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/Digest.h"

using namespace kestrel;

namespace {

// Reference digests from RFC 1321.
TEST(DigestTest, Md5MatchesTheReferenceWhetherFedAtOnceOrInPieces) {
    const struct {
        std::string text;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    Md5Stream stream;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Md5Hex(c.text), c.md5);
        // Pieces of 7 bytes do not divide MD5's 64-byte block, so the 80-byte text has a piece
        // that straddles the boundary.
        for (size_t i = 0; i < c.text.size(); i += 7)
            stream.Update(c.text.data() + i, std::min<size_t>(7, c.text.size() - i));
        EXPECT_EQ(stream.Hex(), c.md5);  // and the stream starts over for the next case
    }
    stream.Update("discarded", 9);
    stream.Restart();
    // The result must equal the plain "abc" digest, so nothing of the dropped input may remain.
    stream.Update("abc", 3);
    EXPECT_EQ(stream.Hex(), "900150983cd24fb0d6963f7d28e17f72");
}

std::vector<uint8_t> BytesOf(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// FIPS 180-2 examples and the empty message.
TEST(DigestTest, Sha256MatchesThePublishedDigests) {
    const struct {
        std::string text;
        const char* sha256;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(Sha256Hex(c.text), c.sha256);
        EXPECT_EQ(Sha256Hex(std::span<const uint8_t>(BytesOf(c.text))), c.sha256);
    }
}

// RFC 2202 (HMAC-SHA1) and RFC 4231 (HMAC-SHA256), keys shorter than, equal to and longer than a
// block; then an empty key and message, where a null pointer must not stand for "no key".
TEST(DigestTest, HmacMatchesThePublishedVectors) {
    const std::vector<uint8_t> key25 = [] {
        std::vector<uint8_t> k;
        for (uint8_t i = 1; i <= 25; ++i)
            k.push_back(i);
        return k;
    }();
    const struct {
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        const char* sha1;
        const char* sha256;
    } cases[] = {
        {std::vector<uint8_t>(20, 0x0b), BytesOf("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {BytesOf("Jefe"), BytesOf("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key25, std::vector<uint8_t>(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da",
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {{},
         {},
         "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d",
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HexOf(c.key));
        EXPECT_EQ(HexOf(HmacSha1(c.key, c.data)), c.sha1);
        EXPECT_EQ(HexOf(HmacSha256(c.key, c.data)), c.sha256);
    }
    // Keys longer than the block are hashed first; the two RFCs use different lengths for it.
    EXPECT_EQ(HexOf(HmacSha1(std::vector<uint8_t>(80, 0xaa),
                             BytesOf("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(HexOf(HmacSha256(std::vector<uint8_t>(131, 0xaa),
                               BytesOf("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // The text-key form is the same MAC.
    EXPECT_EQ(HmacSha1(std::string_view("Jefe"), BytesOf("what do ya want for nothing?")),
              HmacSha1(BytesOf("Jefe"), BytesOf("what do ya want for nothing?")));
}

TEST(DigestTest, HexSpellsEveryByteAsTwoLowerCaseDigits) {
    EXPECT_EQ(HexOf(std::vector<uint8_t>{}), "");
    EXPECT_EQ(HexOf(std::vector<uint8_t>{0x00, 0x09, 0xab, 0xf0, 0xff}), "0009abf0ff");
}

// RFC 4648 section 10, the two last digits of the alphabet, and every byte value through both ways.
TEST(DigestTest, Base64EncodesAndDecodesThePublishedVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Base64Encode(BytesOf(plain)), encoded);
        EXPECT_EQ(Base64Decode(encoded), BytesOf(plain));
    }
    EXPECT_EQ(Base64Encode(std::vector<uint8_t>{0xfb, 0xff}), "+/8=");
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<uint8_t>(i));
    const std::string text = Base64Encode(all);
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(Base64Decode(text), all);
}

TEST(DigestTest, Base64DecodingIgnoresWhiteSpaceAndRefusesWhatIsNotBase64) {
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), BytesOf("foobar"));
    EXPECT_EQ(Base64Decode(" Zg = =\t"), BytesOf("f"));
    EXPECT_EQ(Base64Decode(" \n"), std::vector<uint8_t>{});
    const std::string_view bad[] = {
        "Zm9",                         // not a whole group
        "Zg=",                         // padding cut short
        "Zm9vZ=8=",                    // a pad between digits of the last group
        "Z===",                        // three pads
        "====",                        // nothing but padding
        "Zm=v",                        // '=' inside a group
        "Zg==Zm9v",                    // padding before the last group
        "Zm9v-_8=",                    // the URL-safe alphabet
        "Zm9v\x80\x80\x80\x80",        // bytes outside ASCII
        std::string_view("Zm\0v", 4),  // a NUL inside
    };
    for (std::string_view text : bad) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(Base64Decode(text), std::nullopt);
    }
}

}  // namespace
