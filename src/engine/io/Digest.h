#pragma once
// Message digests as the file formats and servers spell them. Thread: any.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

/// The MD5 of `bytes` as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::span<const uint8_t> bytes);
std::string Md5Hex(std::string_view text);

}  // namespace kestrel
