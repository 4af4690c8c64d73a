#pragma once
// UTF-8 decoding and encoding for text editing. Internal to engine/ui.

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::detail {

/// Decodes UTF-8; returns false (and stops) at the first malformed sequence, overlong form,
/// surrogate or value above U+10FFFF, leaving what was decoded before it in `out`.
bool DecodeUtf8(std::string_view text, std::u32string& out);
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace kestrel::detail
