#pragma once
// Parsing JSON text from outside (files, downloads, script data) with RapidJSON. Every reader of the
// project goes through ParseJson or ReadJson, which read numbers themselves instead of leaving them
// to RapidJSON's conversions: its full-precision conversion reads past its tables on numbers with
// many leading zeros (crashing, or giving values such as 7.5e+196 for "0.000…0"), and its normal
// conversion is not always correctly rounded. Here RapidJSON only checks the number grammar and hands
// over the token, which ReadJsonNumber converts correctly rounded, to the value strtod gives in the
// C locale. Whatever parse flags a caller gives, kParseFullPrecisionFlag is therefore meaningless.
//
// A number token longer than kMaxJsonNumberLength characters is a parse error ("Number too long."),
// found by a scan before RapidJSON holds the token; no real number needs that many characters. A
// number beyond the range of a double is a parse error too ("Number too big to be stored in
// double."), never an infinity; one below it reads as zero or a subnormal, as strtod gives it.

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

inline constexpr size_t kMaxJsonNumberLength = 100;

struct JsonParseError {
    size_t offset;  // byte offset into the text
    std::string message;
};

/// Line and column (both from 1) of a byte offset, for messages.
struct TextPosition {
    size_t line;
    size_t column;
    static TextPosition Of(std::string_view text, size_t offset);
    std::string ToString() const;  // "line 3, column 14"
};

/// Offset of the first number token outside strings that is longer than `maxLength`, or npos.
size_t FindOverlongJsonNumber(std::string_view text, size_t maxLength = kMaxJsonNumberLength);

/// One JSON number as RapidJSON's reader hands it to a handler: a non-negative integer within 32
/// bits is Uint, within 64 bits Uint64; a negative one within 32 bits Int, within 64 bits Int64;
/// everything else (a fraction, an exponent, a larger integer, NaN or an infinity) is Double.
struct JsonNumber {
    enum class Kind { Int, Uint, Int64, Uint64, Double };
    Kind kind = Kind::Uint;
    int64_t i = 0;   // Int, Int64
    uint64_t u = 0;  // Uint, Uint64
    double d = 0;    // Double
};

/// Converts one number token whose grammar the reader checked ("NaN", "Infinity", "-Infinity" and
/// "-NaN" included). Returns nullptr and sets `out`, or the problem: "Number too long." or "Number
/// too big to be stored in double.".
const char* ReadJsonNumber(std::string_view token, JsonNumber& out);

namespace detail {

/// Passes every event to `inner`, numbers converted by ReadJsonNumber.
template <class Handler>
struct JsonNumberHandler {
    using Ch = char;
    Handler& inner;
    const char* problem = nullptr;

    bool Null() { return inner.Null(); }
    bool Bool(bool b) { return inner.Bool(b); }
    bool Int(int i) { return inner.Int(i); }
    bool Uint(unsigned u) { return inner.Uint(u); }
    bool Int64(int64_t i) { return inner.Int64(i); }
    bool Uint64(uint64_t u) { return inner.Uint64(u); }
    bool Double(double d) { return inner.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        JsonNumber v;
        if (const char* p = ReadJsonNumber(std::string_view(s, n), v)) {
            problem = p;
            return false;
        }
        switch (v.kind) {
            case JsonNumber::Kind::Int:
                return inner.Int(static_cast<int>(v.i));
            case JsonNumber::Kind::Uint:
                return inner.Uint(static_cast<unsigned>(v.u));
            case JsonNumber::Kind::Int64:
                return inner.Int64(v.i);
            case JsonNumber::Kind::Uint64:
                return inner.Uint64(v.u);
            case JsonNumber::Kind::Double:
                break;
        }
        return inner.Double(v.d);
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return inner.String(s, n, copy); }
    bool StartObject() { return inner.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return inner.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType members) { return inner.EndObject(members); }
    bool StartArray() { return inner.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return inner.EndArray(elements); }
};

}  // namespace detail

/// Reads `text` (UTF-8; a leading byte-order mark is skipped) into the SAX handler `handler` with
/// RapidJSON's `Flags` and the number guard above. With kParseStopWhenDoneFlag, `end` (when given)
/// receives the offset just after the value. A handler that stops the parse (returns false) gives
/// RapidJSON's "Terminate parsing due to Handler error.".
template <unsigned Flags, class Handler>
std::optional<JsonParseError> ReadJson(std::string_view text, Handler& handler, size_t* end = nullptr) {
    static_assert(!(Flags & rapidjson::kParseInsituFlag), "numbers are read from a copy of their token");
    constexpr unsigned kFlags =
        (Flags & ~rapidjson::kParseFullPrecisionFlag) | rapidjson::kParseNumbersAsStringsFlag;
    if (size_t at = FindOverlongJsonNumber(text); at != std::string_view::npos)
        return JsonParseError{at, "Number too long."};
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    rapidjson::Reader reader;
    detail::JsonNumberHandler<Handler> guarded{handler};
    rapidjson::ParseResult result = reader.Parse<kFlags>(stream, guarded);
    if (end) *end = stream.Tell();
    if (result) return std::nullopt;
    if (guarded.problem) return JsonParseError{result.Offset(), guarded.problem};
    return JsonParseError{result.Offset(), rapidjson::GetParseError_En(result.Code())};
}

/// Parses `text` into `doc` with RapidJSON's `Flags` and the number guard; the error when it is not
/// valid JSON (then `doc` keeps what it held).
template <unsigned Flags, class Document>
std::optional<JsonParseError> ParseJson(Document& doc, std::string_view text) {
    std::optional<JsonParseError> error;
    auto generate = [&](Document& d) {
        error = ReadJson<Flags>(text, d);
        return !error;
    };
    doc.Populate(generate);
    return error;
}

}  // namespace kestrel
