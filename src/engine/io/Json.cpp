/*
 * Text scans around a JSON parse: one finds a number token that is too long before parsing, the
 * other turns a byte offset into a line and column.
 */
#include "engine/io/Json.h"

#include <algorithm>
#include <cctype>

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
            while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.' ||
                                       text[i] == 'e' || text[i] == 'E' || text[i] == '+' || text[i] == '-'))
                ++i;
            if (i - start > maxLength) return start;
            // The loop's own ++i follows, so without this step the character after the number,
            // perhaps an opening quote, would be skipped.
            --i;
        }
    }
    return std::string_view::npos;
}

}  // namespace kestrel
