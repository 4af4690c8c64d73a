#pragma once
// UTF-8 encoding and decoding. A well-formed sequence is the shortest form of a Unicode scalar
// value (no surrogates, nothing past U+10FFFF).

#include <string>
#include <string_view>

#include "engine/core/Strings.h"  // AsciiLower, which hashed names share with the UTF-8 users

namespace kestrel {

/// Decodes the sequence at `i` into `cp` and moves `i` past it; false (and `i` unchanged) when no
/// well-formed sequence starts there.
bool NextUtf8(std::string_view s, size_t& i, char32_t& cp);
/// Decodes all of `s`; false at the first malformed sequence, with what came before it in `out`.
bool DecodeUtf8Strict(std::string_view s, std::u32string& out);
/// Decodes all of `s`; every byte that does not start a well-formed sequence becomes one U+FFFD,
/// so every input decodes and the count of characters is predictable.
std::u32string DecodeUtf8(std::string_view s);
/// Appends `cp` as UTF-8; values that are not Unicode scalar values become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
std::string EncodeUtf8(std::u32string_view text);
/// Typed text as input fields take it: the characters of `s` without the control characters (below
/// U+0020 and U+007F). Decoded strictly: `valid` is false when a malformed sequence cut the rest off.
std::string TypedText(std::string_view s, bool& valid);

}  // namespace kestrel
