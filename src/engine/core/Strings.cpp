/*
 * Works byte by byte, so changing case never changes a string's length, and Trim returns a view
 * into its input rather than a copy.
 */
#include "engine/core/Strings.h"

namespace kestrel {

std::string AsciiLower(std::string s) {
    for (char& c : s)
        c = AsciiLower(c);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s, std::string_view chars) {
    const size_t begin = s.find_first_not_of(chars);
    // Reached for empty input or input made up wholly of `chars`; past here a last byte to keep
    // must exist.
    if (begin == std::string_view::npos) return {};
    const size_t end = s.find_last_not_of(chars);
    return s.substr(begin, end - begin + 1);
}

}  // namespace kestrel
