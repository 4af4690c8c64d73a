#include "net/SocketEncryption.h"

#include <rapidjson/document.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/io/Crypto.h"
#include "engine/io/Settings.h"

namespace ardenvale {

namespace {

// Returns -1 for a character that is not a hexadecimal digit, which ParseCodes tests before
// combining two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> ParseCodes(const rapidjson::Value& v) {
    // With the exact length checked here, the loop can read two characters per code without going
    // past the end.
    if (!v.IsString() || v.GetStringLength() != 2 * SocketEncryption::kCodeCount) return std::nullopt;
    const char* s = v.GetString();
    std::vector<uint8_t> codes;
    for (int i = 0; i < SocketEncryption::kCodeCount; ++i) {
        int hi = HexDigit(s[2 * i]);
        int lo = HexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "3f" gives 3 * 16 + 15 = 63.
        codes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return codes;
}

}  // namespace

Bytes& SocketEncryption::DecryptXor(Bytes& bytes, int keyIndex) {
    if (keyIndex < 0 || keyIndex >= kCodeCount)
        throw std::out_of_range("SocketEncryption.DecryptXor: key index " + std::to_string(keyIndex) +
                                " is outside 0.." + std::to_string(kCodeCount - 1));
    if (_codes.size() != kCodeCount)
        throw kestrel::SettingsError(
            "SocketEncryption.DecryptXor: the setting SocketEncryption.Codes is not set");
    // One table byte is used for the whole message. XOR undoes itself, so a second call with the
    // same index restores the bytes: 5A with code 0F becomes 55, and 55 becomes 5A again.
    const uint8_t k = _codes[static_cast<size_t>(keyIndex)];
    for (uint8_t& b : bytes)
        b ^= k;
    return bytes;
}

Bytes SocketEncryption::Encrypt(const Bytes& bytes, const Bytes& key, const Bytes& iv) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw std::invalid_argument("SocketEncryption.Encrypt: a key of " + std::to_string(key.size()) +
                                    " bytes is not a valid AES key size (16, 24 or 32)");
    if (iv.size() != 16)
        throw std::invalid_argument("SocketEncryption.Encrypt: the IV must be 16 bytes, not " +
                                    std::to_string(iv.size()));

    // PKCS#7 to the next whole block; CFB itself needs no padding, so it is added here.
    const size_t pad = 16 - bytes.size() % 16;
    Bytes plain(bytes);
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));
    try {
        return kestrel::AesCfb128Encrypt(key, iv, plain);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("SocketEncryption.Encrypt: ") + e.what());
    }
}

void SocketEncryption::ApplySettings(const kestrel::SettingsSection& section) {
    std::optional<std::vector<uint8_t>> codes;
    kestrel::SettingsBinder b;
    b.Bind<std::optional<std::vector<uint8_t>>>(
        "Codes", &codes, "a string of 510 hexadecimal digits (255 bytes)",
        [](const rapidjson::Value& v) -> std::optional<std::optional<std::vector<uint8_t>>> {
            auto parsed = ParseCodes(v);
            // Needed because returning an empty `parsed` would wrap it in a filled outer optional,
            // which is not the same as a rejection.
            if (!parsed) return std::nullopt;
            return parsed;
        });
    // A throw here leaves the table in use as it was, since the new codes are still in the local.
    b.Apply(section);
    if (codes) _codes = std::move(*codes);
}

void SocketEncryption::SetCodes(const std::vector<uint8_t>& codes) {
    if (codes.size() != kCodeCount)
        throw std::invalid_argument("SocketEncryption.SetCodes: the table needs " +
                                    std::to_string(kCodeCount) + " entries, not " +
                                    std::to_string(codes.size()));
    _codes = codes;
}

}  // namespace ardenvale
