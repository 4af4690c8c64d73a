#pragma once
// ASCII string helpers shared by the parsers of names, headers and settings. They look at bytes
// A-Z and ASCII white space only, whatever the C locale says, so a name compares and a header
// trims the same way on every machine.

#include <string>
#include <string_view>

namespace kestrel {

/// The ASCII white space bytes: space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view kAsciiSpace = " \t\n\r\f\v";

/// `c` turned into a-z when it is A-Z; every other byte as it is.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// `s` with A-Z turned into a-z; every other byte as it is (hashed names lower-case this way).
std::string AsciiLower(std::string s);
/// True when `a` and `b` have the same length and differ only in the case of A-Z.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
/// `s` without the leading and trailing bytes found in `chars`.
std::string_view Trim(std::string_view s, std::string_view chars = kAsciiSpace);

}  // namespace kestrel
