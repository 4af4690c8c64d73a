/*
 * Feeds single raw header lines to ReadResponseHeaderLine and compares kind, name, value and
 * length with a table row. A status line is kept whole in the value, a field is split at its first
 * colon, and an ignored line leaves both strings empty. A length is reported only for a field
 * named Content-Length, in any case, whose whole value is digits that fit int64_t.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/ResponseHeaderLine.h"

using kestrel::ReadResponseHeaderLine;
using kestrel::ResponseHeaderLine;
using Kind = ResponseHeaderLine::Kind;

namespace {

struct Case {
    std::string line;
    Kind kind;
    std::string name;
    std::string value;
    std::optional<int64_t> contentLength;
};

TEST(ResponseHeaderLine, ReadsStatusFieldsAndLength) {
    // The two long numbers straddle INT64_MAX: 9223372036854775807 is read, while one more gives
    // no length but stays a field with its text intact.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", Kind::Status, "", "HTTP/1.1 200 OK", std::nullopt},
        {" HTTP/1.1 200 OK\r\n", Kind::Ignored, "", "", std::nullopt},  // not at the start: no status
        {"Content-Type:  text/plain \t\r\n", Kind::Field, "Content-Type", "text/plain", std::nullopt},
        {"  X-Note :a:b\r\n", Kind::Field, "X-Note", "a:b", std::nullopt},
        {"content-LENGTH: 42\r\n", Kind::Field, "content-LENGTH", "42", 42},
        {"Content-Length: 9223372036854775807\r\n", Kind::Field, "Content-Length", "9223372036854775807",
         INT64_MAX},
        {"Content-Length: 9223372036854775808\r\n", Kind::Field, "Content-Length", "9223372036854775808",
         std::nullopt},
        {"Content-Length: +42\r\n", Kind::Field, "Content-Length", "+42", std::nullopt},
        {"Content-Length: 42 bytes\r\n", Kind::Field, "Content-Length", "42 bytes", std::nullopt},
        {"Content-Lengths: 42\r\n", Kind::Field, "Content-Lengths", "42", std::nullopt},
        // Only spaces, tabs and the line end are trimmed: other control bytes belong to the value.
        {"X-Form:\f1\v\r\n", Kind::Field, "X-Form", "\f1\v", std::nullopt},
        {"Content-Length: 42\f\r\n", Kind::Field, "Content-Length", "42\f", std::nullopt},
        {"\r\n", Kind::Ignored, "", "", std::nullopt},
        {"no colon here\r\n", Kind::Ignored, "", "", std::nullopt},
        {" \t: value\r\n", Kind::Ignored, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so the trace of a failing row stays readable.
        SCOPED_TRACE(testing::PrintToString(c.line));
        ResponseHeaderLine r = ReadResponseHeaderLine(c.line);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.contentLength, c.contentLength);
    }
}

}  // namespace
