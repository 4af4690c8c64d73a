#pragma once
// Message digests, keyed digests and the text forms (hexadecimal, Base64) that file formats and servers
// spell them in. With engine/io/Crypto.h (AES and random bytes) this is the engine's only door to the
// cipher library; nothing above the engine includes its headers. Thread: any (one Md5Stream per thread).
// Failures of the cipher library itself throw std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

/// The MD5 of `bytes` as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::span<const uint8_t> bytes);
std::string Md5Hex(std::string_view text);

/// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);
std::string Sha256Hex(std::string_view text);

/// The 20-byte HMAC-SHA1 of `data` keyed with `key` (any length, empty included).
std::vector<uint8_t> HmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data);
std::vector<uint8_t> HmacSha1(std::string_view key, std::span<const uint8_t> data);
/// The 32-byte HMAC-SHA256 of `data` keyed with `key` (any length, empty included).
std::vector<uint8_t> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

/// Two lower-case hexadecimal digits per byte.
std::string HexOf(std::span<const uint8_t> bytes);

/// Standard Base64 (RFC 4648 alphabet) with padding, on one line.
std::string Base64Encode(std::span<const uint8_t> bytes);
/// Decodes standard Base64: padding required, white space (space, tab, CR, LF) anywhere ignored,
/// unused low bits of the last digit ignored. nullopt when the text is not Base64: a character outside
/// the alphabet, a length (without white space) that is not a multiple of 4, or '=' other than one or
/// two at the very end.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

/// An MD5 taken piece by piece, as bytes arrive:
///
///   Md5Stream md5;
///   md5.Update(chunk.data(), chunk.size());   // as often as needed
///   std::string hex = md5.Hex();              // as Md5Hex spells it
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void Update(const void* data, size_t size);
    /// Forgets what was fed so far.
    void Restart();
    /// The digest of what was fed since the start or the last restart; the stream starts over.
    std::string Hex();

private:
    struct State;
    State* state_;
};

}  // namespace kestrel
