/*
 * Wraps OpenSSL's AES-CFB and random generator for callers that work in spans and vectors.
 * Encryption and decryption share one internal routine and differ only by a direction flag: it
 * checks the key and IV, picks a cached cipher and streams the input through a context of its own.
 * The vector form of RandomBytes and the bounded integer both draw from the span form. The cached
 * ciphers are the one piece of state these functions keep between calls.
 */
#include "engine/io/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

/// A cipher fetched once: asking OpenSSL for one by name costs more than encrypting a message.
const EVP_CIPHER* FetchCipher(const char* name, const EVP_CIPHER* builtIn) {
    // A fetched cipher is never freed, because the caller below keeps it in a function static
    // until the process ends.
    const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

const EVP_CIPHER* AesCfb128(std::span<const uint8_t> key, std::span<const uint8_t> iv) {
    // Statics are initialised once even when threads race here. The first call fetches all three
    // ciphers, whatever its key length.
    static const EVP_CIPHER* aes128 = FetchCipher("AES-128-CFB", EVP_aes_128_cfb128());
    static const EVP_CIPHER* aes192 = FetchCipher("AES-192-CFB", EVP_aes_192_cfb128());
    static const EVP_CIPHER* aes256 = FetchCipher("AES-256-CFB", EVP_aes_256_cfb128());
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = aes128;
            break;
        case 24:
            cipher = aes192;
            break;
        case 32:
            cipher = aes256;
            break;
        default:
            throw std::invalid_argument("AES: a key of " + std::to_string(key.size()) +
                                        " bytes is not a valid AES key size (16, 24 or 32)");
    }
    // OpenSSL takes the IV as a bare pointer and reads 16 bytes from it, so a shorter span must be
    // stopped here.
    if (iv.size() != 16)
        throw std::invalid_argument("AES: the IV must be 16 bytes, not " + std::to_string(iv.size()));
    if (!cipher) throw std::runtime_error("AES-CFB is not available");
    return cipher;
}

std::vector<uint8_t> AesCfb128(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                               std::span<const uint8_t> in, bool encrypt) {
    const EVP_CIPHER* cipher = AesCfb128(key, iv);
    const char* failed = encrypt ? "AES encryption failed" : "AES decryption failed";
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error(failed);
    // CFB is a stream mode: the output is as long as the input, and it can go in pieces that fit an int.
    std::vector<uint8_t> out(in.size() + 16);
    size_t written = 0;
    for (size_t at = 0; at < in.size();) {
        // The context carries the feedback from piece to piece, so splitting does not change the
        // output. An input of 3221225472 bytes goes in as 2147483631 and then 1073741841.
        const int piece = static_cast<int>(std::min<size_t>(in.size() - at, INT_MAX - 16));
        int n = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &n, in.data() + at, piece) != 1)
            throw std::runtime_error(failed);
        written += static_cast<size_t>(n);
        at += static_cast<size_t>(piece);
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) throw std::runtime_error(failed);
    // Drops the spare 16 bytes: 100 bytes of input give a buffer of 116, of which 100 are kept.
    out.resize(written + static_cast<size_t>(last));
    return out;
}

}  // namespace

std::vector<uint8_t> AesCfb128Encrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> plain) {
    return AesCfb128(key, iv, plain, true);
}

std::vector<uint8_t> AesCfb128Decrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> cipher) {
    return AesCfb128(key, iv, cipher, false);
}

void RandomBytes(std::span<uint8_t> out) {
    for (size_t at = 0; at < out.size();) {
        const int piece = static_cast<int>(std::min<size_t>(out.size() - at, INT_MAX));
        // RAND_bytes takes an int length, hence the pieces. When a later piece fails, the earlier
        // ones have already overwritten their part of the span.
        if (RAND_bytes(out.data() + at, piece) != 1) throw std::runtime_error("the random generator failed");
        at += static_cast<size_t>(piece);
    }
}

std::vector<uint8_t> RandomBytes(size_t count) {
    std::vector<uint8_t> out(count);
    RandomBytes(std::span<uint8_t>(out));
    return out;
}

uint32_t RandomUniform(uint32_t max) {
    auto draw = [] {
        uint8_t b[4];
        RandomBytes(std::span<uint8_t>(b));
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    if (max == UINT32_MAX) return draw();
    // Draws at or above the largest multiple of the range would favour the low values: draw again.
    const uint64_t range = uint64_t(max) + 1;
    // For max = 5 the range is 6 and the limit 4294967292, so only the top four draws are
    // rejected. A range that divides 2^32 rejects none. The limit always exceeds half of 2^32, so
    // fewer than two draws are needed on average.
    const uint64_t limit = (uint64_t(1) << 32) / range * range;
    uint32_t v = draw();
    while (v >= limit)
        v = draw();
    return static_cast<uint32_t>(v % range);
}

}  // namespace kestrel
