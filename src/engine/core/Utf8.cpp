/*
 * Converts between UTF-8 bytes and code points. One single-step decoder does all the validation,
 * and both whole-string decoders loop over it; they differ in what follows a refusal, one stopping
 * and the other substituting a character and going on. Encoding runs through a single append
 * routine. Typed text passes through both directions: strict decode, filter, encode.
 */
#include "engine/core/Utf8.h"

namespace kestrel {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

bool NextUtf8(std::string_view s, size_t& i, char32_t& cp) {
    if (i >= s.size()) return false;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    size_t n;
    char32_t value, min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, value = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, value = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, value = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // A sequence cut short by the end of the string is refused before a byte past the end is read.
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 would decode to 0, below the 0x80 that two bytes
    // must reach.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = value;
    i += n;
    return true;
}

bool DecodeUtf8Strict(std::string_view s, std::u32string& out) {
    size_t i = 0;
    char32_t cp;
    while (i < s.size()) {
        if (!NextUtf8(s, i, cp)) return false;
        out.push_back(cp);
    }
    return true;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    char32_t cp;
    while (i < s.size()) {
        if (NextUtf8(s, i, cp)) {
            out.push_back(cp);
        } else {
            out.push_back(kReplacement);
            // Moving one byte resynchronises at the next lead byte; a trailing E2 82 therefore
            // gives two replacements.
            ++i;
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text)
        AppendUtf8(out, cp);
    return out;
}

std::string TypedText(std::string_view s, bool& valid) {
    std::u32string chars;
    // On malformed input the characters before the bad sequence stay in the buffer and are still
    // filtered and returned.
    valid = DecodeUtf8Strict(s, chars);
    std::u32string kept;
    for (char32_t c : chars)
        if (c >= 0x20 && c != 0x7F) kept.push_back(c);
    return EncodeUtf8(kept);
}

}  // namespace kestrel
