#include "engine/net/ResponseHeaderLine.h"

#include <charconv>

#include "engine/core/Strings.h"

namespace kestrel {

namespace {

// White space around HTTP names and values is spaces and tabs, and a received line still ends in
// CR LF; a form feed or vertical tab is no white space here and stays part of the value.
constexpr std::string_view kHeaderSpace = " \t\r\n";

std::string TrimHeader(std::string_view s) {
    return std::string(Trim(s, kHeaderSpace));
}

}  // namespace

ResponseHeaderLine ReadResponseHeaderLine(std::string_view line) {
    ResponseHeaderLine out;
    if (line.starts_with("HTTP/")) {
        out.kind = ResponseHeaderLine::Kind::Status;
        out.value = TrimHeader(line);
        return out;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return out;
    std::string name = TrimHeader(line.substr(0, colon));
    if (name.empty()) return out;
    out.kind = ResponseHeaderLine::Kind::Field;
    out.value = TrimHeader(line.substr(colon + 1));
    if (EqualsIgnoreCase(name, "content-length") && !out.value.empty() && out.value[0] >= '0' &&
        out.value[0] <= '9') {
        int64_t length = 0;
        const char* end = out.value.data() + out.value.size();
        auto [at, ec] = std::from_chars(out.value.data(), end, length);
        if (ec == std::errc() && at == end) out.contentLength = length;
    }
    out.name = std::move(name);
    return out;
}

}  // namespace kestrel
