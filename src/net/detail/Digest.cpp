/*
 * Produces the digests and text encodings of the web requests; the functions share no state. MD5
 * is passed on to the engine and HMAC-SHA1 to OpenSSL, while Base64 is worked out here, three
 * bytes to four characters. A failing HMAC throws, whereas undecodable Base64 comes back as
 * nullopt, which ParseGetAnswer turns into an exception.
 */
#include "net/detail/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "engine/io/Digest.h"

namespace ardenvale::detail {

std::string Md5Hex(std::string_view text) {
    return kestrel::Md5Hex(text);
}

std::vector<uint8_t> HmacSha1(std::string_view key, std::span<const uint8_t> data) {
    // The buffer fits the largest digest OpenSSL can give; HMAC writes the real size, 20 for
    // SHA-1, to length, and just that many bytes are returned.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), digest,
              &length))
        throw std::runtime_error("HMAC-SHA1 is not available");
    return std::vector<uint8_t>(digest, digest + length);
}

std::string Base64Encode(std::span<const uint8_t> bytes) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One or two bytes left over go to the top of the 24 bits, with zeros below: the single byte
    // 0x4D gives 19 and 16, hence "TQ==".
    if (size_t rest = bytes.size() - i; rest > 0) {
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
    // Counted after white space is dropped, so wrapped text passes; empty text passes too and
    // decodes to no bytes.
    if (clean.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int pad = 0;
        // Padding counts only in the final group; an '=' elsewhere reaches value(), yields -1 and
        // refuses the whole text.
        if (last && clean[i + 3] == '=') pad = clean[i + 2] == '=' ? 2 : 1;
        uint32_t v = 0;
        for (int j = 0; j < 4; ++j) {
            // Padded places add zero bits so the first byte still lands in bits 16 to 23: "TQ=="
            // gives v = 0x4D0000 and one byte out.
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

}  // namespace ardenvale::detail
