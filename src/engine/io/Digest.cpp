/*
 * Computes MD5, SHA-256 and HMAC through OpenSSL and converts bytes to and from hexadecimal and
 * Base64. The one-shot digests pass a cached algorithm to a common helper that hashes and spells
 * the result in hex; the HMAC functions share a helper that selects the digest by name and returns
 * raw bytes. Md5Stream instead keeps an OpenSSL context alive between calls and is always left
 * ready for more input after a successful Hex. The text overloads only reinterpret their
 * characters as bytes, without converting the encoding. Base64 is done by hand here and does not
 * involve OpenSSL.
 */
#include "engine/io/Digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace kestrel {

namespace {

/// A digest fetched once: asking OpenSSL for one by name costs more than hashing a small file.
const EVP_MD* FetchMd(const char* name, const EVP_MD* builtIn) {
    // The fetched digest is deliberately kept for the life of the process, since the callers store
    // it in function statics.
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
    return fetched ? fetched : builtIn;
}

const EVP_MD* Md5() {
    static const EVP_MD* md = FetchMd("MD5", EVP_md5());
    return md;
}

const EVP_MD* Sha256() {
    static const EVP_MD* md = FetchMd("SHA256", EVP_sha256());
    return md;
}

EVP_MAC* Hmac() {
    // There is no built-in fallback as for the digests: if this one fetch fails, the null stays
    // cached and every later HMAC call throws.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

std::string HexOf(const unsigned char* digest, size_t length) {
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        // High half first, so the byte 0xAF becomes "af".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xF]);
    }
    return hex;
}

std::string DigestHex(const EVP_MD* md, std::span<const uint8_t> bytes, const char* name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // OpenSSL sets the length to the digest's true size, 16 bytes for MD5 and 32 for SHA-256, so
    // the unused rest of the buffer never reaches the text.
    if (!md || EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) != 1)
        throw std::runtime_error(std::string(name) + " is not available");
    return HexOf(digest, length);
}

// The view borrows the text's memory, so the text must outlive the hashing call that uses it.
std::span<const uint8_t> BytesOf(std::string_view text) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<uint8_t> HmacOf(const char* digestName, std::span<const uint8_t> key,
                            std::span<const uint8_t> data) {
    const std::string failed = std::string("HMAC-") + digestName + " failed";
    EVP_MAC* mac = Hmac();
    if (!mac) throw std::runtime_error("HMAC is not available");
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac), &EVP_MAC_CTX_free);
    if (!ctx) throw std::runtime_error(failed);
    // The parameter array only points at the digest name and ends with a terminator entry. A size
    // of 0 makes OpenSSL measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digestName), 0),
        OSSL_PARAM_construct_end(),
    };
    // A null key would mean "keep the previous key"; an empty key is a key of no bytes.
    static const unsigned char kNoBytes = 0;
    const unsigned char* keyBytes = key.empty() ? &kNoBytes : key.data();
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_MAC_init(ctx.get(), keyBytes, key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), data.empty() ? &kNoBytes : data.data(), data.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out, &length, sizeof out) != 1)
        throw std::runtime_error(failed);
    return std::vector<uint8_t>(out, out + length);
}

}  // namespace

std::string Md5Hex(std::span<const uint8_t> bytes) {
    return DigestHex(Md5(), bytes, "MD5");
}

std::string Md5Hex(std::string_view text) {
    return Md5Hex(BytesOf(text));
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    return DigestHex(Sha256(), bytes, "SHA-256");
}

std::string Sha256Hex(std::string_view text) {
    return Sha256Hex(BytesOf(text));
}

std::vector<uint8_t> HmacSha1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    return HmacOf("SHA1", key, data);
}

std::vector<uint8_t> HmacSha1(std::string_view key, std::span<const uint8_t> data) {
    return HmacSha1(BytesOf(key), data);
}

std::vector<uint8_t> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    return HmacOf("SHA256", key, data);
}

std::string HexOf(std::span<const uint8_t> bytes) {
    return HexOf(bytes.data(), bytes.size());
}

std::string Base64Encode(std::span<const uint8_t> bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read back as four 6-bit digits from the top: "Man" is
        // 0x4D616E, giving 19, 22, 5, 46, or "TWFu".
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    if (size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left over; the missing low bits stay zero and the missing digits
        // become '='. "M" gives "TQ==" and "Ma" gives "TWE=".
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean.push_back(c);
    // Checked after white space is dropped, so wrapped lines do not upset the count. Empty or
    // all-blank text passes and decodes to an empty vector, not nullopt.
    if (clean.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        // Padding only in the last group: "xx==" or "xxx=". Every other '=' fails as a digit below.
        int pad = 0;
        if (i + 4 == clean.size() && clean[i + 3] == '=') pad = clean[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (int j = 0; j < 4; ++j) {
            // Padded places count as zero bits to keep the shifts aligned. In "TQ==" the digits
            // 19, 16, 0, 0 make 0x4D0000, and with a pad of 2 only the byte 0x4D is written.
            int d = j >= 4 - pad ? 0 : value(clean[i + static_cast<size_t>(j)]);
            if (d < 0) return std::nullopt;
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(v >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Defined here so that the header needs no OpenSSL types.
struct Md5Stream::State {
    EVP_MD_CTX* ctx = nullptr;
};

Md5Stream::Md5Stream() : state_(new State) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx) {
        delete state_;
        throw std::runtime_error("MD5 is not available");
    }
    // The destructor does not run for an object whose constructor throws, so the context and the
    // state must be released by hand before the exception goes on.
    try {
        Restart();
    } catch (...) {
        EVP_MD_CTX_free(state_->ctx);
        delete state_;
        throw;
    }
}

Md5Stream::~Md5Stream() {
    EVP_MD_CTX_free(state_->ctx);
    delete state_;
}

void Md5Stream::Update(const void* data, size_t size) {
    if (EVP_DigestUpdate(state_->ctx, data, size) != 1) throw std::runtime_error("MD5 is not available");
}

void Md5Stream::Restart() {
    // Reinitialising the same context discards its running hash without allocating a new one. The
    // constructor relies on this call for the first initialisation too.
    if (EVP_DigestInit_ex(state_->ctx, Md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
}

std::string Md5Stream::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1)
        throw std::runtime_error("MD5 is not available");
    // A finalised context takes no more data until it is initialised again. The digest is already
    // in the local buffer, so restarting first does not disturb the result.
    Restart();
    return HexOf(digest, length);
}

}  // namespace kestrel
