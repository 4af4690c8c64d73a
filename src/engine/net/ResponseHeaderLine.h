#pragma once
// Reading one line of an HTTP response head, as the transfer receives it from the server (line end
// included). Kept apart from the transfer so that it can be tried with any bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct ResponseHeaderLine {
    enum class Kind {
        Status,   // "HTTP/...": a new response begins (after a redirect or an interim answer)
        Field,    // "name: value"
        Ignored,  // the empty line that ends the head, or a line without a name
    };
    Kind kind = Kind::Ignored;
    std::string name;   // Field: without surrounding white space
    std::string value;  // Status: the whole line; Field: the value; both without surrounding white space
    /// A Content-Length field whose value is a decimal number of bytes (digits only, within 63 bits).
    std::optional<int64_t> contentLength;
};

ResponseHeaderLine ReadResponseHeaderLine(std::string_view line);

}  // namespace kestrel
