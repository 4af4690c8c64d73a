#pragma once
// UTF-8 to code points for text layout. Text components count characters in code points: one
// code point is one character, and one character is one quad of the generated mesh.

#include <string>
#include <string_view>

namespace kestrel::text {

/// Decodes UTF-8. Every byte that does not start a well-formed sequence (a stray continuation
/// byte, an overlong form, a surrogate, a value past U+10FFFF, a cut-off sequence) becomes one
/// U+FFFD, so every input decodes and the count of characters is predictable.
std::u32string DecodeUtf8(std::string_view utf8);

/// Encodes code points as UTF-8; values that are not Unicode scalar values become U+FFFD.
std::string EncodeUtf8(std::u32string_view text);

}  // namespace kestrel::text
