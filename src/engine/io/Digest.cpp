/*
 * Computes MD5 through OpenSSL's EVP interface and spells it as lower-case hex, either in one call
 * or through a stream. The stream's context is initialised on construction and again after each
 * Hex, so it is ready for Update at those points. A failing OpenSSL call surfaces as a
 * runtime_error.
 */
#include "engine/io/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kestrel {

namespace {

/// MD5, fetched once: asking OpenSSL for it by name costs more than hashing a small file.
const EVP_MD* Md5() {
    // A function-local static is initialised once even when threads race here. If the fetch fails,
    // the built-in EVP_md5 handle is used.
    static const EVP_MD* md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return fetched ? fetched : EVP_md5();
    }();
    return md;
}

std::string HexOf(const unsigned char* digest, unsigned int length) {
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so byte 0xA5 becomes "a5".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xF]);
    }
    return hex;
}

}  // namespace

std::string Md5Hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, Md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return HexOf(digest, length);
}

std::string Md5Hex(std::string_view text) {
    return Md5Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

struct Md5Stream::State {
    EVP_MD_CTX* ctx = nullptr;
};

Md5Stream::Md5Stream() : state_(new State) {
    state_->ctx = EVP_MD_CTX_new();
    if (!state_->ctx) {
        // The destructor does not run when a constructor throws, so the state is freed by hand.
        delete state_;
        throw std::runtime_error("MD5 is not available");
    }
    Restart();
}

Md5Stream::~Md5Stream() {
    EVP_MD_CTX_free(state_->ctx);
    delete state_;
}

void Md5Stream::Update(const void* data, size_t size) {
    if (EVP_DigestUpdate(state_->ctx, data, size) != 1) throw std::runtime_error("MD5 is not available");
}

void Md5Stream::Restart() {
    if (EVP_DigestInit_ex(state_->ctx, Md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
}

std::string Md5Stream::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1) throw std::runtime_error("MD5 is not available");
    // A finalised context accepts no more data until it is initialised again.
    Restart();
    return HexOf(digest, length);
}

}  // namespace kestrel
