#pragma once
// Rich-text markup of UI texts. Tags:
//   <b>...</b>  <i>...</i>  <size=N>...</size>  <color=V>...</color>  <quad size=N width=F .../>
// V is "#rrggbb", "#rrggbbaa" or a colour name ("red", "blue", ...). Tags nest. A tag only counts
// when it is well formed and matched: an opening tag without its closing tag, a closing tag without
// its opening tag, a closing tag that crosses an inner open tag, and a tag with a bad value
// ("<size=big>", "<color=#12>") are ordinary characters and are shown.
// The characters of counted tags stay in the character sequence (each still gets its quad) but
// show nothing. A <quad> tag's first character carries an empty box of size x (size * width)
// that the layout reserves, for an image placed over it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel::text {

struct RichCharStyle {
    bool tag = false;  // part of a counted tag: shown as nothing
    bool bold = false;
    bool italic = false;
    int size = 0;  // pixel size from <size>; 0: the text's own size
    bool hasColor = false;
    Color32 color;
    bool quad = false;       // first character of a <quad> tag
    float quadSize = 0;      // box height in pixels; 0: the current font size
    float quadWidth = 1.0f;  // box width as a factor of the height
};

/// One style record per character of `text`.
std::vector<RichCharStyle> ParseRichText(std::u32string_view text);

/// Reads "#rrggbb", "#rrggbbaa" or a colour name (case-insensitive, optionally in double quotes).
bool ParseRichTextColor(std::string_view value, Color32& out);

}  // namespace kestrel::text
