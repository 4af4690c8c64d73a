// Response heads come from any server the client asks: any bytes, line by line, must read as a
// status line, a field or nothing, and only a Content-Length of plain digits gives a length.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/net/ResponseHeaderLine.h"

namespace {

// An empty string counts as trimmed, and testing that first keeps front() and back() off an empty
// string. Blanks inside the text are allowed.
bool Trimmed(const std::string& s) {
    const char* space = " \t\r\n";
    return s.empty() || (std::string_view(space).find(s.front()) == std::string_view::npos &&
                         std::string_view(space).find(s.back()) == std::string_view::npos);
}

bool IsContentLength(const std::string& name) {
    static const char* const kName = "content-length";
    // The length test keeps the index below within kName and rules out mere prefixes. Only the
    // name is lowered, so kName must stay in lower case.
    if (name.size() != 14) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view head(reinterpret_cast<const char*>(data), size);
    while (!head.empty()) {
        size_t end = head.find('\n');
        // The line keeps its '\n', and a last line without one is passed as it stands: "A: 1\nB"
        // gives "A: 1\n", then "B". Each piece holds at least one byte, so the loop ends.
        std::string_view line = head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(line.size());
        kestrel::ResponseHeaderLine r = kestrel::ReadResponseHeaderLine(line);
        if (!Trimmed(r.name) || !Trimmed(r.value)) std::abort();
        switch (r.kind) {
            case kestrel::ResponseHeaderLine::Kind::Status:
                if (line.substr(0, 5) != "HTTP/" || !r.name.empty() || r.contentLength) std::abort();
                break;
            case kestrel::ResponseHeaderLine::Kind::Field:
                if (r.name.empty() || r.name.find(':') != std::string::npos) std::abort();
                if (r.contentLength) {
                    bool digits =
                        !r.value.empty() && r.value.find_first_not_of("0123456789") == std::string::npos;
                    // The order matters: std::stoll runs only once the value is known to be all
                    // digits. Leading zeros are fine, as "007" matches 7.
                    if (!digits || !IsContentLength(r.name) || std::stoll(r.value) != *r.contentLength)
                        std::abort();
                } else if (IsContentLength(r.name) && r.value.size() < 19 && !r.value.empty() &&
                           r.value.find_first_not_of("0123456789") == std::string::npos) {
                    // Up to 18 digits always fit a signed 64-bit integer, whose maximum has 19, so
                    // only longer values may go without a length.
                    std::abort();  // a plain length that was not read
                }
                break;
            case kestrel::ResponseHeaderLine::Kind::Ignored:
                if (!r.name.empty() || !r.value.empty() || r.contentLength) std::abort();
                break;
        }
    }
    return 0;
}
