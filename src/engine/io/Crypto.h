#pragma once
// AES in CFB mode and random bytes from the cipher library's generator (fit for keys and nonces).
// Digests, HMAC and Base64 are in engine/io/Digest.h. Thread: any. Failures of the cipher library
// itself throw std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrel {

/// AES in CFB mode with 128-bit feedback (as NIST SP 800-38A's CFB128). The key length picks AES-128,
/// -192 or -256; CFB needs no padding, so the output is as long as the input. Throws
/// std::invalid_argument for a key that is not 16, 24 or 32 bytes or an IV that is not 16.
std::vector<uint8_t> AesCfb128Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> plain);
std::vector<uint8_t> AesCfb128Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> cipher);

/// Fills `out` with random bytes.
void RandomBytes(std::span<uint8_t> out);
/// `count` random bytes.
std::vector<uint8_t> RandomBytes(size_t count);
/// A random number in [0, max], every value equally likely.
uint32_t RandomUniform(uint32_t max);

}  // namespace kestrel
