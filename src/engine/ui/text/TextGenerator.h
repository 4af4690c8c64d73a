#pragma once
// Text layout: turns a text and its settings into one quad (four vertices) per character, the line
// and caret positions, and the preferred size.
//
// Characters are Unicode code points of the UTF-8 text. Every character gets exactly one quad, in
// text order, whatever it is: a glyph gets the quad of its bitmap; the characters of rich-text
// tags, spaces, line breaks, controls, glyphs without pixels and characters of lines cut off by
// vertical truncation get a degenerate quad, all four vertices at the pen position on their
// line's baseline. So vertex 4k .. 4k+3 always belongs to character k. Quad vertex order: top-left,
// top-right, bottom-right, bottom-left.
//
// Lines break at '\n'; with wrapping, also before a character that would cross the right edge,
// at the last space before it (the spaces there hang past the line end and take no width), or
// between CJK characters (not before closing punctuation such as "，。！？" and not after opening
// brackets), or, for a word longer than the line, right before the character that does not fit.
// No-break spaces (U+00A0) never break. Thread: main.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/Font.h"

namespace kestrel {

/// Where the block of lines sits in the rectangle.
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    std::shared_ptr<Font> font;
    int fontSize = 14;  // pixels; 0 or less shows nothing
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;  // factor of the font's line height
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    Color color = Color::white();
    Rect rect;  // in the graphic's local space
    bool operator==(const TextGenerationSettings&) const = default;
};

struct TextVertex {
    Vector3 position;
    Color32 color;
    Vector2 uv;
    bool operator==(const TextVertex&) const = default;
};

/// Caret information of one character: the pen position before it at its line's top, and its advance.
struct UICharInfo {
    Vector2 cursorPos;
    float charWidth = 0;
};

struct UILineInfo {
    int startCharIdx = 0;
    float height = 0;  // line box height, line spacing included
    float topY = 0;
    float width = 0;      // advance width of the content (spaces hanging at a wrap excluded)
    bool visible = true;  // false when cut off by vertical truncation
};

class TextGenerator {
public:
    /// Lays the text out. Returns false (and leaves every quad degenerate at the rectangle's corner)
    /// when there is no font or the font cannot take the glyphs; `error()` then says why.
    bool Populate(std::string_view text, const TextGenerationSettings& settings);

    const std::vector<TextVertex>& verts() const { return verts_; }
    /// One per character, plus one for the caret after the last character.
    const std::vector<UICharInfo>& characters() const { return characters_; }
    const std::vector<UILineInfo>& lines() const { return lines_; }
    int characterCount() const { return characterCount_; }
    /// Characters on lines that were not cut off.
    int characterCountVisible() const { return characterCountVisible_; }
    /// Bounds of the quads that show something (empty when none).
    Rect rectExtents() const { return rectExtents_; }
    const std::string& error() const { return error_; }

    /// Width of the widest line without wrapping.
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    /// Height of all lines, wrapped as the settings say, without truncation.
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

private:
    std::vector<TextVertex> verts_;
    std::vector<UICharInfo> characters_;
    std::vector<UILineInfo> lines_;
    int characterCount_ = 0;
    int characterCountVisible_ = 0;
    Rect rectExtents_;
    std::string error_;
};

}  // namespace kestrel
