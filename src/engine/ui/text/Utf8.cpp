/*
 * Converts between UTF-8 bytes and code points without failing: malformed bytes and invalid code
 * points both turn into U+FFFD. The decoder takes the sequence length from the lead byte, folds in
 * the continuation bytes and checks the value before accepting it; the encoder picks the length
 * from the value.
 */
#include "engine/ui/text/Utf8.h"

namespace kestrel::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    // Each byte yields at most one code point, so this is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        // Smallest value that needs this length; it exposes overlong forms. C0 AF decodes to 0x2F,
        // below 0x80, and is rejected.
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, cp = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, cp = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, cp = c & 0x07, minimum = 0x10000;
        }
        // The length test comes before the loop, so no byte past the end is read. Length 0 means
        // the byte cannot start a sequence.
        bool ok = length > 0 && i + length <= s.size();
        for (int k = 1; ok && k < length; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if (!IsContinuation(cc)) ok = false;
            // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(cp);
            i += length;
        } else {
            out.push_back(kReplacement);
            // Only one byte is skipped, so a cut-off E2 82 becomes two replacements.
            ++i;
        }
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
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
    return out;
}

}  // namespace kestrel::text
