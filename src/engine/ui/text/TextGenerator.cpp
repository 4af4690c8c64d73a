/*
 * Turns a UTF-8 string into lines, quads and caret positions for UI text, and reports its
 * preferred size. Work runs in a fixed order over one Layout: Prepare decodes, styles and measures
 * each character, BreakLines cuts the sequence into contiguous lines, and MeasureLines gives those
 * lines their heights. Populate then places the lines in the rectangle and writes vertices, while
 * the preferred-size methods stop after measuring. Item k stands for character k throughout, which
 * keeps the output aligned with the text. TryLayout turns a FontError into a false result and a
 * message.
 */
#include "engine/ui/text/TextGenerator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Utf8.h"
#include "engine/ui/UIVertex.h"
#include "engine/ui/text/RichText.h"

namespace kestrel {

namespace {

// Tag and ZeroWidth are transparent: kerning and line breaking look through them to the character
// before. Glyph, Space and NoBreakSpace are looked up in the font; the other kinds keep an advance
// of 0, except Quad, which advances by its box width.
enum class Kind : uint8_t {
    Glyph,         // drawn from the font
    Space,         // breakable white space
    NoBreakSpace,  // white space that joins its neighbours
    ZeroWidth,     // controls and joiners: no advance, nothing drawn
    BreakHint,     // zero-width space: no advance, a break opportunity
    Newline,
    Tag,   // part of a rich-text tag
    Quad,  // reserved box of a <quad> tag
};

// A line may break beside one of these without a space. BreakLines asks about the characters on
// both sides, and one hit is enough. The ranges also take in punctuation, which IsClosing and
// IsOpening then hold back.
bool IsCjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x303F) || (c >= 0x3040 && c <= 0x9FFF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

/// Punctuation that must not start a line.
bool IsClosing(char32_t c) {
    // ASCII marks are listed too, because a CJK character followed by a plain comma is also a
    // candidate for a break.
    static constexpr char32_t kClosing[] = {U',',   U'.',   U'!',   U'?',   U':',   U';',   U')',   U']',
                                            U'}',   U'%',   0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D,
                                            0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x30FB, 0x30FC,
                                            0x2026, 0x2025, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B,
                                            0xFF1F, 0xFF3D, 0xFF5D, 0xFF5E, 0xFF05, 0x201D, 0x2019};
    return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

/// Brackets and quotes that must not end a line.
bool IsOpening(char32_t c) {
    static constexpr char32_t kOpening[] = {U'(',   U'[',   U'{',   0x3008, 0x300A, 0x300C,
                                            0x300E, 0x3010, 0x3014, 0x3016, 0x3018, 0x301A,
                                            0xFF08, 0xFF3B, 0xFF5B, 0x201C, 0x2018};
    return std::find(std::begin(kOpening), std::end(kOpening), c) != std::end(kOpening);
}

// The order of the tests matters: newline and tab lie below 0x20 and must be picked out before the
// ZeroWidth test takes the rest of that range. A carriage return ends up there, so a CR LF pair
// breaks the line once.
Kind Classify(char32_t c) {
    if (c == U'\n') return Kind::Newline;
    if (c == U' ' || c == U'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x2006) ||
        (c >= 0x2008 && c <= 0x200A) || c == 0x205F || c == 0x1680)
        return Kind::Space;
    // U+2007 is left out of the Space ranges above so that it arrives here; closing that gap would
    // let a line break at it.
    if (c == 0x00A0 || c == 0x2007 || c == 0x202F) return Kind::NoBreakSpace;
    if (c == 0x200B) return Kind::BreakHint;
    // The soft hyphen, U+00AD, is among these, so it neither shows nor offers a break.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF ||
        c == 0x00AD || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        return Kind::ZeroWidth;
    return Kind::Glyph;
}

// Tags add to the base style and cannot take from it: an italic tag on a Bold base gives
// BoldAndItalic, and a bold tag on a Bold base changes nothing.
FontStyle Combine(FontStyle base, bool bold, bool italic) {
    bool b = bold || base == FontStyle::Bold || base == FontStyle::BoldAndItalic;
    bool i = italic || base == FontStyle::Italic || base == FontStyle::BoldAndItalic;
    return b && i ? FontStyle::BoldAndItalic
           : b    ? FontStyle::Bold
           : i    ? FontStyle::Italic
                  : FontStyle::Normal;
}

struct Item {
    char32_t c = 0;
    Kind kind = Kind::ZeroWidth;
    int size = 0;
    FontStyle style = FontStyle::Normal;
    // Pen movement past this character, kerning not included.
    float advance = 0;
    float kern = 0;  // adjustment before this glyph when it follows a glyph on the same line
    // Filled only for the kinds looked up in the font; its offsets are relative to the pen and the
    // baseline.
    CharacterInfo info;
    Color32 color;
    float quadWidth = 0, quadHeight = 0;
};

// Each line starts where the one before it ends, and together they cover every character, newlines
// and hanging spaces included. Populate relies on this to give each character its quad.
struct Line {
    size_t start = 0, end = 0;  // characters [start, end)
    // Advance up to the break, so spaces dropped at a wrap do not shift centred or right-aligned
    // text.
    float width = 0;
    // All zero until MeasureLines has run.
    float ascent = 0, descent = 0, height = 0;  // height: unscaled line height
};

struct Layout {
    std::vector<Item> items;
    std::vector<Line> lines;
    std::shared_ptr<Font> font;
};

/// Decodes, styles and measures every character; requests the glyphs. Throws FontError.
void Prepare(std::string_view text, const TextGenerationSettings& s, Layout& out) {
    std::u32string cps = kestrel::DecodeUtf8(text);
    std::vector<text::RichCharStyle> styles;
    if (s.richText)
        styles = text::ParseRichText(cps);
    else
        styles.assign(cps.size(), text::RichCharStyle{});
    Color32 baseColor = ToColor32(s.color);
    // Sized once, up front, because prevGlyph below points into this vector.
    out.items.assign(cps.size(), Item{});
    std::vector<CharacterRequest> requests;
    requests.reserve(cps.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        Item& it = out.items[i];
        const auto& st = styles[i];
        it.c = cps[i];
        // The first character of a quad tag has both flags set; the rest of that tag is plain Tag
        // and takes no room.
        it.kind = st.tag ? (st.quad ? Kind::Quad : Kind::Tag) : Classify(cps[i]);
        it.size = Font::ClampSize(st.size > 0 ? st.size : s.fontSize);
        it.style = Combine(s.fontStyle, st.bold, st.italic);
        // The tag's colour replaces the base colour, but its alpha is multiplied by the base
        // alpha, so fading the text fades coloured parts too: 128 with a base of 128 gives 128 *
        // 128 / 255, rounded to 64.
        if (st.hasColor) {
            it.color = st.color;
            it.color.a = static_cast<uint8_t>(std::lround(st.color.a * (baseColor.a / 255.0)));
        } else {
            it.color = baseColor;
        }
        // Without a height of its own the box follows the current font size: size 20 with a width
        // factor of 1.5 reserves a box 20 high and 30 wide.
        if (it.kind == Kind::Quad) {
            it.quadHeight = st.quadSize > 0 ? st.quadSize : static_cast<float>(it.size);
            it.quadWidth = it.quadHeight * st.quadWidth;
            it.advance = it.quadWidth;
        }
        // A tab borrows the space glyph. The lookup further down must make the same substitution,
        // or it would ask for a glyph that was not requested.
        char32_t measured = it.c == U'\t' ? U' ' : it.c;
        if (it.kind == Kind::Glyph || it.kind == Kind::Space || it.kind == Kind::NoBreakSpace)
            requests.push_back({measured, it.size, it.style});
    }
    // The whole text is requested before the first lookup, so a glyph missing in the next loop is
    // an error and not merely late.
    out.font->RequestCharactersInTexture(requests);
    const Item* prevGlyph = nullptr;
    for (auto& it : out.items) {
        if (it.kind == Kind::Glyph || it.kind == Kind::Space || it.kind == Kind::NoBreakSpace) {
            char32_t measured = it.c == U'\t' ? U' ' : it.c;
            if (!out.font->GetCharacterInfo(measured, it.info, it.size, it.style))
                throw FontError("font " + out.font->name() +
                                ": glyph missing from the atlas after its request");
            // A tab has a fixed width and does not align to stops: with a space of 5 pixels it
            // takes 20.
            it.advance = it.c == U'\t' ? it.info.advance * 4 : it.info.advance;
        }
        if (it.kind == Kind::Glyph) {
            // Pairs kern only within one size and style. The value is just stored here; whether it
            // applies is known after line breaking, since the first glyph of a line gets none.
            if (prevGlyph && prevGlyph->size == it.size && prevGlyph->style == it.style)
                it.kern = out.font->GetKerning(prevGlyph->c, it.c, it.size, it.style);
            prevGlyph = &it;
        } else if (it.kind != Kind::Tag && it.kind != Kind::ZeroWidth) {
            // A space, box, newline or break hint parts the pair. Tags do not, so two neighbouring
            // glyphs in different colours still kern.
            prevGlyph = nullptr;
        }
    }
}

/// Splits the characters into lines.
void BreakLines(Layout& L, bool wrap, float maxWidth) {
    const auto& items = L.items;
    const size_t n = items.size();
    // Slack for rounding, so that a text given exactly its measured width does not wrap.
    constexpr float kEpsilon = 0.01f;
    size_t start = 0;
    // Each pass builds one line. A pass cannot stall: wrapping requires hasInk, so a line takes at
    // least one character even when that is wider than maxWidth.
    while (true) {
        Line line;
        line.start = start;
        float x = 0;
        // Set by the first glyph, no-break space or box. Until then spaces offer no break, so
        // leading spaces stay on the line and count in its width.
        bool hasInk = false;
        bool prevWasGlyph = false;  // kerning applies
        // The latest place where the line may end: next is the first character of the following
        // line, width the advance before the break. Storing both lets a wrap go back without
        // measuring again.
        struct Break {
            bool valid = false;
            size_t next = 0;
            float width = 0;
        } lastBreak;
        bool inSpaceRun = false;
        const Item* prevVisible = nullptr;  // last character on the line other than tags and zero-width ones
        size_t prevVisibleIndex = start;
        size_t j = start;
        bool ended = false;  // the line ends at a newline or a wrap (not at the end of the text)
        for (; j < n; ++j) {
            const Item& it = items[j];
            // The newline belongs to the line it ends, and spaces in front of it stay in the
            // width, unlike those at a wrap.
            if (it.kind == Kind::Newline) {
                line.end = j + 1;
                line.width = x;
                start = j + 1;
                ended = true;
                break;
            }
            if (it.kind == Kind::Tag || it.kind == Kind::ZeroWidth) continue;
            if (it.kind == Kind::BreakHint) {
                if (hasInk) lastBreak = {true, j + 1, x};
                prevWasGlyph = false;
                continue;
            }
            if (it.kind == Kind::Space) {
                // The first space of a run fixes the width in front of it; later ones only move
                // next along, so the whole run hangs and the new line starts at the word.
                if (!inSpaceRun && hasInk)
                    lastBreak = {true, j + 1, x};
                else if (lastBreak.valid && inSpaceRun)
                    lastBreak.next = j + 1;
                inSpaceRun = true;
                // Spaces are not tested against maxWidth; only a glyph, no-break space or box
                // after them can cause the wrap.
                x += it.advance;
                prevWasGlyph = false;
                prevVisible = &it;
                prevVisibleIndex = j;
                continue;
            }
            // Glyphs, no-break spaces and reserved boxes.
            float w = it.advance + (prevWasGlyph && it.kind == Kind::Glyph ? it.kern : 0);
            // Comes before the overflow test so that the place just before this character can
            // serve this very wrap. After a space nothing is recorded, since the space already
            // stored its break with the narrower width.
            if (hasInk && prevVisible && prevVisible->kind != Kind::Space &&
                (IsCjk(prevVisible->c) || IsCjk(it.c)) && !IsClosing(it.c) && !IsOpening(prevVisible->c))
                lastBreak = {true, prevVisibleIndex + 1, x};  // tags in between move down with the text
            // Take maxWidth 100, glyphs of 20, a space of 10 and the text "aaa bbb". After the
            // first word x is 60 and the space stores next 4, width 60. The space and one b bring
            // x to 90, and the second b would reach 110, so the line ends at 4 with width 60.
            if (wrap && hasInk && x + w > maxWidth + kEpsilon) {
                if (lastBreak.valid) {
                    line.end = lastBreak.next;
                    line.width = lastBreak.width;
                } else {
                    line.end = j;
                    line.width = x;
                }
                // Characters between the break and j are walked again on the next pass, with fresh
                // kerning and break state.
                start = line.end;
                ended = true;
                break;
            }
            inSpaceRun = false;
            x += w;
            hasInk = true;
            prevWasGlyph = it.kind == Kind::Glyph;
            prevVisible = &it;
            prevVisibleIndex = j;
        }
        // An empty text also comes through here and yields one empty line.
        if (!ended) {
            line.end = n;
            line.width = x;
        }
        L.lines.push_back(line);
        if (!ended) break;
        // A newline at the very end opens one more, empty, line; a wrap never leaves an empty one.
        if (start >= n) {
            if (items[n - 1].kind == Kind::Newline) L.lines.push_back(Line{n, n});
            break;
        }
    }
}

// Each line takes the largest ascent, descent and line height among its characters, so one big
// word spreads the whole line.
void MeasureLines(Layout& L, int baseSize) {
    Font& font = *L.font;
    for (auto& line : L.lines) {
        bool any = false;
        for (size_t j = line.start; j < line.end; ++j) {
            const Item& it = L.items[j];
            if (it.kind != Kind::Glyph && it.kind != Kind::Space && it.kind != Kind::NoBreakSpace &&
                it.kind != Kind::Quad)
                continue;
            FontMetrics m = font.GetMetrics(it.size);
            float ascent = m.ascent;
            float height = m.lineHeight;
            // The box stands on the baseline, so what exceeds the ascent is added on top: with
            // ascent 15 and line height 20, a box of 40 gives ascent 40 and height 45.
            if (it.kind == Kind::Quad && it.quadHeight > ascent) {
                height += it.quadHeight - ascent;
                ascent = it.quadHeight;
            }
            line.ascent = std::max(line.ascent, ascent);
            line.descent = std::max(line.descent, m.descent);
            line.height = std::max(line.height, height);
            any = true;
        }
        // A line with nothing measurable, such as a lone newline, takes the text's base size,
        // whatever size tags surround it.
        if (!any) {
            FontMetrics m = font.GetMetrics(Font::ClampSize(baseSize));
            line.ascent = m.ascent;
            line.descent = m.descent;
            line.height = m.lineHeight;
        }
    }
}

/// Height of the first `count` lines: line spacing between lines, the last line's own height.
float BlockHeight(const Layout& L, size_t count, float spacing) {
    // Two lines of 20 with spacing 1.5 give 20 * 1.5 + 20 = 50; a count of 0 gives 0.
    float h = 0;
    for (size_t k = 0; k < count; ++k)
        h += k + 1 < count ? L.lines[k].height * spacing : L.lines[k].height;
    return h;
}

void PrepareAndBreak(std::string_view text, const TextGenerationSettings& s, bool wrap, float maxWidth,
                     Layout& L) {
    // Set first, because Prepare requests glyphs through it.
    L.font = s.font;
    Prepare(text, s, L);
    BreakLines(L, wrap, maxWidth);
    MeasureLines(L, s.fontSize);
}

// PrepareAndBreak, answering false with the font's message in `error` when the font fails.
bool TryLayout(std::string_view text, const TextGenerationSettings& s, bool wrap, float maxWidth, Layout& L,
               std::string& error) {
    // Other exceptions pass through. After a false result L may be half filled and must not be
    // used.
    try {
        PrepareAndBreak(text, s, wrap, maxWidth, L);
        return true;
    } catch (const FontError& e) {
        error = e.what();
        return false;
    }
}

}  // namespace

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& s) {
    verts_.clear();
    characters_.clear();
    lines_.clear();
    error_.clear();
    rectExtents_ = {};
    characterCountVisible_ = 0;
    const Rect& r = s.rect;

    Layout L;
    // Both conditions are settled before TryLayout, which uses the font without a null check.
    bool ok = s.font != nullptr && s.fontSize > 0;
    if (!s.font) error_ = "no font";
    if (ok) ok = TryLayout(text, s, s.horizontalOverflow == HorizontalWrapMode::Wrap, r.width, L, error_);
    if (!ok) {
        // Nothing to show, but every character keeps its (degenerate) quad.
        size_t n = kestrel::DecodeUtf8(text).size();
        // Counted with the same decoder as in Prepare, so the number of quads is the same whether
        // or not layout succeeds.
        characterCount_ = static_cast<int>(n);
        TextVertex v{{r.xMin(), r.yMax(), 0}, ToColor32(s.color), {0, 0}};
        verts_.assign(n * 4, v);
        characters_.assign(n + 1, UICharInfo{{r.xMin(), r.yMax()}, 0});
        lines_.push_back({0, 0, r.yMax(), 0, true});
        return error_.empty();  // a size of 0 shows nothing and is no error
    }

    const size_t n = L.items.size();
    characterCount_ = static_cast<int>(n);
    const float spacing = s.lineSpacing;
    size_t kept = L.lines.size();
    if (s.verticalOverflow == VerticalWrapMode::Truncate) {
        kept = 0;
        float above = 0;  // height of the kept lines with the spacing after each
        // Spacing below a line counts only against the lines after it. With height 50, lines of 20
        // and spacing 1.5, the second line fits at 30 + 20 = 50 and a third would need 80. If the
        // first line is too high, nothing is kept.
        while (kept < L.lines.size() && above + L.lines[kept].height <= r.height + 0.01f)
            above += L.lines[kept++].height * spacing;
    }
    const int anchor = static_cast<int>(s.textAnchor);
    // Anchor values are row * 3 + column: MiddleRight is 5, so column 2 gives 1.0 across and row 1
    // gives 0.5 down. Renumbering TextAnchor would break this.
    const float hFactor = (anchor % 3) * 0.5f;
    const float vFactor = (anchor / 3) * 0.5f;
    const float blockHeight = BlockHeight(L, kept, spacing);
    // y grows upward. In a height of 100, a block of 40 with a middle anchor starts 30 below the
    // top edge.
    const float blockTop = r.yMax() - (r.height - blockHeight) * vFactor;
    const Vector2 emptyUv = L.font->emptyUv();

    verts_.reserve(n * 4);
    characters_.reserve(n + 1);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool anyInk = false;
    float top = blockTop;
    float penX = r.xMin();
    float baseline = top;
    // Lines past kept are walked as well, since their characters still need caret entries and
    // degenerate quads.
    for (size_t k = 0; k < L.lines.size(); ++k) {
        const Line& line = L.lines[k];
        const bool visible = k < kept;
        penX = r.xMin() + (r.width - line.width) * hFactor;
        baseline = top - line.ascent;
        lines_.push_back({static_cast<int>(line.start), line.height * spacing, top, line.width, visible});
        bool prevWasGlyph = false;
        for (size_t j = line.start; j < line.end; ++j) {
            const Item& it = L.items[j];
            // Must follow the same rule as BreakLines, or the drawn text would drift from the
            // width used to align it.
            float kern = (prevWasGlyph && it.kind == Kind::Glyph) ? it.kern : 0;
            penX += kern;
            characters_.push_back({{penX, top}, it.advance});
            auto degenerate = [&] {
                for (int q = 0; q < 4; ++q)
                    verts_.push_back({{penX, baseline, 0}, it.color, emptyUv});
            };
            bool drawn = false;
            if (visible && it.kind == Kind::Glyph && it.info.glyphWidth() > 0 && it.info.glyphHeight() > 0) {
                float x0 = penX + it.info.minX, x1 = penX + it.info.maxX;
                float y0 = baseline + it.info.minY, y1 = baseline + it.info.maxY;
                const Rect& uv = it.info.uv;
                verts_.push_back({{x0, y1, 0}, it.color, {uv.xMin(), uv.yMax()}});
                verts_.push_back({{x1, y1, 0}, it.color, {uv.xMax(), uv.yMax()}});
                verts_.push_back({{x1, y0, 0}, it.color, {uv.xMax(), uv.yMin()}});
                verts_.push_back({{x0, y0, 0}, it.color, {uv.xMin(), uv.yMin()}});
                drawn = true;
                // The first drawn glyph seeds the bounds; starting from 0 would stretch them to
                // the origin. Reserved boxes do not count.
                if (!anyInk) minX = x0, maxX = x1, minY = y0, maxY = y1;
                minX = std::min(minX, x0), maxX = std::max(maxX, x1), minY = std::min(minY, y0),
                maxY = std::max(maxY, y1);
                anyInk = true;
            } else if (visible && it.kind == Kind::Quad) {
                float x0 = penX, x1 = penX + it.quadWidth, y0 = baseline, y1 = baseline + it.quadHeight;
                verts_.push_back({{x0, y1, 0}, it.color, emptyUv});
                verts_.push_back({{x1, y1, 0}, it.color, emptyUv});
                verts_.push_back({{x1, y0, 0}, it.color, emptyUv});
                verts_.push_back({{x0, y0, 0}, it.color, emptyUv});
                drawn = true;
            }
            if (!drawn) degenerate();
            if (it.kind != Kind::Tag && it.kind != Kind::ZeroWidth) prevWasGlyph = it.kind == Kind::Glyph;
            if (it.kind != Kind::Newline) penX += it.advance;
        }
        // Kept lines come first, so the last write is the end of the last visible line; with none
        // it stays 0.
        if (visible) characterCountVisible_ = static_cast<int>(line.end);
        // Not moved after the last line, so the closing caret gets that line's top.
        if (k + 1 < L.lines.size()) top -= line.height * spacing;
    }
    // The caret after the last character.
    characters_.push_back({{penX, top}, 0});
    if (anyInk) rectExtents_ = {minX, minY, maxX - minX, maxY - minY};
    return true;
}

float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& s) {
    Layout L;
    // With wrapping off the 0 for maxWidth is not looked at, and only newlines split the text.
    if (!s.font || s.fontSize <= 0 || !TryLayout(text, s, false, 0, L, error_)) return 0;
    float w = 0;
    for (const auto& line : L.lines)
        w = std::max(w, line.width);
    return w;
}

float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& s) {
    Layout L;
    bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    // Wraps at rect.width, so the caller must settle the width before asking for the height.
    if (!s.font || s.fontSize <= 0 || !TryLayout(text, s, wrap, s.rect.width, L, error_)) return 0;
    return BlockHeight(L, L.lines.size(), s.lineSpacing);
}

}  // namespace kestrel
