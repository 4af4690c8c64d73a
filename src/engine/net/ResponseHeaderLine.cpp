#include "engine/net/ResponseHeaderLine.h"

#include <charconv>

namespace kestrel {

namespace {

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

bool IsContentLength(std::string_view name) {
    constexpr std::string_view kName = "content-length";
    if (name.size() != kName.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kName[i]) return false;
    }
    return true;
}

}  // namespace

ResponseHeaderLine ReadResponseHeaderLine(std::string_view line) {
    ResponseHeaderLine out;
    if (line.substr(0, 5) == "HTTP/") {
        out.kind = ResponseHeaderLine::Kind::Status;
        out.value = Trim(line);
        return out;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return out;
    std::string name = Trim(line.substr(0, colon));
    if (name.empty()) return out;
    out.kind = ResponseHeaderLine::Kind::Field;
    out.value = Trim(line.substr(colon + 1));
    if (IsContentLength(name) && !out.value.empty() && out.value[0] >= '0' && out.value[0] <= '9') {
        int64_t length = 0;
        const char* end = out.value.data() + out.value.size();
        auto [at, ec] = std::from_chars(out.value.data(), end, length);
        if (ec == std::errc() && at == end) out.contentLength = length;
    }
    out.name = std::move(name);
    return out;
}

}  // namespace kestrel
