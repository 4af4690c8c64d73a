#pragma once
// Parsing JSON text from outside (files, downloads) with RapidJSON, with the guards every reader
// needs: RapidJSON's full-precision number parser reads past its tables on numbers with hundreds of
// digits, so a number longer than kMaxJsonNumberLength characters is a parse error here before
// RapidJSON sees it. No real number needs that many characters.

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstddef>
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

/// Parses `text` into `doc` with RapidJSON's `Flags`; the error when it is not valid JSON.
template <unsigned Flags, class Document>
std::optional<JsonParseError> ParseJson(Document& doc, std::string_view text) {
    if (size_t at = FindOverlongJsonNumber(text); at != std::string_view::npos)
        return JsonParseError{at, "Number too long."};
    doc.template Parse<Flags>(text.data(), text.size());
    if (doc.HasParseError()) return JsonParseError{doc.GetErrorOffset(), rapidjson::GetParseError_En(doc.GetParseError())};
    return std::nullopt;
}

}  // namespace kestrel
