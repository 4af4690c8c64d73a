#pragma once
// Digests and encodings used by the web requests: MD5 as hexadecimal text, HMAC-SHA1, Base64.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardenvale::detail {

/// 32 lower-case hexadecimal digits of the MD5 of `text`'s bytes.
std::string Md5Hex(std::string_view text);
/// The 20-byte HMAC-SHA1 of `data` keyed with `key`.
std::vector<uint8_t> HmacSha1(std::string_view key, std::span<const uint8_t> data);
/// Standard Base64 with padding.
std::string Base64Encode(std::span<const uint8_t> bytes);
/// Decodes standard Base64 (padding required, white space ignored); nullopt when it is not Base64.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace ardenvale::detail
