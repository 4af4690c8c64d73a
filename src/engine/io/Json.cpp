/*
 * Converts number tokens to the narrowest matching kind, and supplies the scan for overlong
 * numbers and the offset-to-line translation used in messages. Integers are tried first in 64-bit
 * arithmetic; what does not fit, or has a fraction or exponent, goes through from_chars as a
 * double, with strtod_l deciding only the out-of-range cases. Nothing here depends on the process
 * locale.
 */
#include "engine/io/Json.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrel {

TextPosition TextPosition::Of(std::string_view text, size_t offset) {
    TextPosition p{1, 1};
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

std::string TextPosition::ToString() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

size_t FindOverlongJsonNumber(std::string_view text, size_t maxLength) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = i;
            // Deliberately looser than the JSON grammar: it takes any run of number characters,
            // since only the length matters here. A run of exactly maxLength passes.
            while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                       text[i] == 'e' || text[i] == 'E' || text[i] == '+' || text[i] == '-'))
                ++i;
            if (i - start > maxLength) return start;
            // Steps back onto the last character of the run, because the loop's own increment
            // follows; otherwise a quote right after a number would be missed.
            --i;
        }
    }
    return std::string_view::npos;
}

namespace {

locale_t CLocale() {
    // Created once, on first use, and kept for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

const char* ReadJsonNumber(std::string_view token, JsonNumber& out) {
    // This limit also guarantees that the token and its terminator fit the stack buffer further
    // down.
    if (token.size() > kMaxJsonNumberLength) return "Number too long.";
    bool minus = !token.empty() && token[0] == '-';
    std::string_view body = token.substr(minus ? 1 : 0);
    out = JsonNumber{};
    if (!body.empty() && (body[0] == 'N' || body[0] == 'I')) {  // with kParseNanAndInfFlag
        out.kind = JsonNumber::Kind::Double;
        if (body[0] == 'N')
            out.d = std::numeric_limits<double>::quiet_NaN();
        else
            out.d =
                minus ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return nullptr;
    }
    if (body.find_first_of(".eE") == std::string_view::npos) {
        uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
        if (ec == std::errc() && end == body.data() + body.size()) {
            constexpr uint64_t kInt32Magnitude = uint64_t(1) << 31;
            constexpr uint64_t kInt64Magnitude = uint64_t(1) << 63;
            if (!minus) {
                out.u = magnitude;
                out.kind = magnitude <= std::numeric_limits<uint32_t>::max() ? JsonNumber::Kind::Uint
                                                                             : JsonNumber::Kind::Uint64;
                return nullptr;
            }
            if (magnitude <= kInt64Magnitude) {
                // Negating in unsigned arithmetic avoids signed overflow for a magnitude of 2^63,
                // which becomes the smallest int64_t. By the limits here -2147483648 is Int,
                // -2147483649 is Int64, and "-0" is Int 0.
                out.i = static_cast<int64_t>(~magnitude + 1);
                out.kind = magnitude <= kInt32Magnitude ? JsonNumber::Kind::Int : JsonNumber::Kind::Int64;
                return nullptr;
            }
        }
        // Beyond 64 bits: a double, as RapidJSON gives it.
    }
    double d = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    // from_chars reports overflow and underflow alike and leaves d unchanged. The second
    // conversion separates them: 1e400 becomes infinity and is refused below, 1e-400 becomes 0 and
    // is accepted.
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a double, or below it: strtod tells which (infinity or a subnormal).
        char buffer[kMaxJsonNumberLength + 1];
        std::memcpy(buffer, token.data(), token.size());
        buffer[token.size()] = '\0';
        char* stop = nullptr;
        d = strtod_l(buffer, &stop, CLocale());
    } else if (ec != std::errc() || end != token.data() + token.size()) {
        return "Invalid value.";
    }
    if (std::isinf(d)) return "Number too big to be stored in double.";
    out.kind = JsonNumber::Kind::Double;
    out.d = d;
    return nullptr;
}

}  // namespace kestrel
