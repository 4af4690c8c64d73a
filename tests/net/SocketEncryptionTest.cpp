/*
 * Exercises the table-driven XOR and the AES-CFB encryption of SocketEncryption, then the loading
 * of the development net settings. The XOR table is static state filled by ApplySettings, so
 * ApplyCodes installs a generated one before DecryptXor is used. Encrypt takes its key and IV as
 * arguments; its output is compared with known vectors and decrypted again by DecryptCfb, which
 * calls OpenSSL directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

#include "engine/io/Settings.h"
#include "net/NetSettings.h"
#include "net/PostWebRequest.h"
#include "net/SocketEncryption.h"

using namespace ardenvale;
using testing::HasSubstr;

namespace {

Bytes Hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Entry i is (i * 97 + 13) mod 256, two digits each: entry 0 is "0d" and entry 3 is 304 - 256 =
// 48, "30". As 97 is odd, no two of the 255 entries are equal, so a wrong index shows up as a
// wrong key byte.
std::string CodesHex() {
    std::string hex;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < 255; ++i) {
        int v = (i * 97 + 13) & 0xFF;
        hex.push_back(digits[v >> 4]);
        hex.push_back(digits[v & 15]);
    }
    return hex;
}

// The digits go into the JSON text unescaped, so codes must hold no quote or backslash. Exceptions
// from ApplySettings pass through to the caller.
void ApplyCodes(const std::string& codes) {
    auto file =
        kestrel::SettingsFile::Parse("{\"SocketEncryption\": {\"Codes\": \"" + codes + "\"}}", "net.json");
    SocketEncryption::ApplySettings(*file.Section("SocketEncryption"));
}

/// Independent check: CFB decryption by OpenSSL, padding left in place.
Bytes DecryptCfb(const Bytes& cipher, const Bytes& key, const Bytes& iv) {
    // Any length other than 32 is taken as AES-128, so callers pass 16 or 32 bytes.
    const EVP_CIPHER* c = key.size() == 32 ? EVP_aes_256_cfb128() : EVP_aes_128_cfb128();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // CFB works as a stream: the output is as long as the input, and the extra 16 bytes are
    // headroom that the resize cuts off. OpenSSL strips no padding in this mode.
    Bytes out(cipher.size() + 16);
    int n = 0, f = 0;
    EVP_DecryptInit_ex(ctx.get(), c, nullptr, key.data(), iv.data());
    EVP_DecryptUpdate(ctx.get(), out.data(), &n, cipher.data(), static_cast<int>(cipher.size()));
    EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &f);
    out.resize(static_cast<size_t>(n + f));
    return out;
}

}  // namespace

TEST(SocketEncryptionTest, XorUsesTheTableEntryInPlaceAndUndoesItself) {
    ApplyCodes(CodesHex());
    const Bytes original = {0x00, 0x10, 0xFF, 0x7E};
    Bytes data = original;
    Bytes& same = SocketEncryption::DecryptXor(data, 3);
    EXPECT_EQ(&same, &data);
    // Entry 3 is 0x30, so 00 10 ff 7e becomes 30 20 cf 4e.
    const uint8_t k = static_cast<uint8_t>((3 * 97 + 13) & 0xFF);
    EXPECT_EQ(data, (Bytes{static_cast<uint8_t>(0x00 ^ k), static_cast<uint8_t>(0x10 ^ k),
                           static_cast<uint8_t>(0xFF ^ k), static_cast<uint8_t>(0x7E ^ k)}));
    SocketEncryption::DecryptXor(data, 3);
    EXPECT_EQ(data, original);
    Bytes empty;
    EXPECT_TRUE(SocketEncryption::DecryptXor(empty, 254).empty());
}

TEST(SocketEncryptionTest, XorRejectsIndexesOutsideTheTableAndAMissingTable) {
    Bytes data = {1, 2, 3};
    EXPECT_THROW(SocketEncryption::DecryptXor(data, 0), kestrel::SettingsError);  // no table yet
    ApplyCodes(CodesHex());
    // 255 is the first index past the end. The comparison after the loop shows that a refused call
    // leaves the data unchanged.
    for (int index : {255, -1, 1000})
        EXPECT_THROW(SocketEncryption::DecryptXor(data, index), std::out_of_range);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
}

TEST(SocketEncryptionTest, TheTableSettingMustBe255HexBytes) {
    // These have 508 digits, 512 digits, and the right 510 with a first pair that is not hex.
    for (std::string bad : {CodesHex().substr(2), CodesHex() + "00", "zz" + CodesHex().substr(2)}) {
        try {
            ApplyCodes(bad);
            ADD_FAILURE() << "accepted a table of " << bad.size() << " digits";
        } catch (const kestrel::SettingsError& e) {
            EXPECT_THAT(e.what(), HasSubstr("SocketEncryption.Codes"));
            EXPECT_THAT(e.what(), testing::Not(HasSubstr(bad.substr(0, 16))));  // values never appear
        }
    }
}

TEST(SocketEncryptionTest, EncryptIsCfbOverPkcs7Padding) {
    // Known answers for the first block (CFB128 test vectors of NIST SP 800-38A).
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172a");
    struct Case {
        Bytes key;
        Bytes firstBlock;
    };
    const Case cases[] = {
        {Hex("2b7e151628aed2a6abf7158809cf4f3c"), Hex("3b3fd92eb72dad20333449f8e83cfb4a")},
        {Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
         Hex("dc7e84bfda79164b7ecd8486985d3860")},
    };
    for (const Case& c : cases) {
        Bytes out = SocketEncryption::Encrypt(plain, c.key, iv);
        ASSERT_EQ(out.size(), 32u);  // a whole block of padding after 16 bytes
        // The first CFB block is the plaintext XORed with the encrypted IV, so the padding after
        // it cannot change it.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), c.firstBlock) << c.key.size() * 8 << "-bit key";
        Bytes back = DecryptCfb(out, c.key, iv);
        Bytes expected = plain;
        expected.insert(expected.end(), 16, 16);
        EXPECT_EQ(back, expected);
    }
    const Bytes key(16, 7);
    // Five bytes take 11 bytes of padding; empty input still gets a whole block of 16.
    EXPECT_EQ(SocketEncryption::Encrypt(Bytes(5, 1), key, iv).size(), 16u);
    EXPECT_EQ(SocketEncryption::Encrypt({}, key, iv).size(), 16u);
    Bytes five = DecryptCfb(SocketEncryption::Encrypt(Bytes(5, 1), key, iv), key, iv);
    EXPECT_EQ(five, (Bytes{1, 1, 1, 1, 1, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11}));
}

TEST(SocketEncryptionTest, EncryptRejectsBadKeyAndIvLengths) {
    EXPECT_THROW(SocketEncryption::Encrypt({1}, Bytes(15, 0), Bytes(16, 0)), std::invalid_argument);
    EXPECT_THROW(SocketEncryption::Encrypt({1}, Bytes(16, 0), Bytes(8, 0)), std::invalid_argument);
    EXPECT_EQ(SocketEncryption::Encrypt({1}, Bytes(24, 0), Bytes(16, 0)).size(), 16u);
}

TEST(NetSettingsTest, DevelopmentSettingsApply) {
    const char* source = std::getenv("ARDENVALE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    auto file = kestrel::SettingsFile::Load(std::string(source) + "/content/settings/development.json");
    ardenvale::ApplyNetSettings(file);
    Bytes data = {1, 2, 3};
    // Index 254 needs a full table, and the second pass undoes the first, so the test does not
    // depend on the table's values.
    SocketEncryption::DecryptXor(data, 254);
    SocketEncryption::DecryptXor(data, 254);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
    EXPECT_EQ(ardenvale::PostWebRequest::PutKey.size(), 20u);
    EXPECT_EQ(ardenvale::PostWebRequest::GetKey.size(), 20u);
}
