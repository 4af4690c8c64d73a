#pragma once
// A UI graphic that shows a text in one font: wrapped, aligned and styled in its rectangle, with
// optional rich-text tags (<b>, <i>, <size=n>, <color=...>, <quad .../>; see text/RichText.h).
//
// Mesh contract: exactly one quad of four vertices per character of text() (code points of the
// UTF-8 text), tags and invisible characters included, in text order, so vertices 4k .. 4k+3
// belong to character k; characters that show nothing have all four vertices at one point.
// Vertex order in a quad: top-left, top-right, bottom-right, bottom-left; two triangles per quad.
// Vertices carry the position in the rectangle's local space, the colour (color(), or a colour
// tag's colour with its alpha scaled by color().a) and uv0 into the font's atlas (mainTexture()).
//
// The font is chosen by name from FontLibrary (the list's default when the name is empty) unless
// one is set directly. A font that cannot be had is logged once as an error; the text then shows
// nothing (its quads stay, degenerate). The layout is cached and redone only when the text, a
// setting, the rectangle or the font's atlas changes. Thread: main.

#include <memory>
#include <optional>
#include <string>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ITextTarget.h"
#include "engine/ui/text/TextGenerator.h"

namespace kestrel {

class Text : public Graphic, public ITextTarget {
public:
    Text();
    ~Text() override;

    const std::string& text() const { return text_; }
    /// Replaces the text (UTF-8; malformed bytes show as U+FFFD). Overrides may process markup first.
    void SetText(const std::string& value) override;
    std::string GetText() const override { return text_; }

    /// The font's name in FontLibrary ("" for the default font).
    const std::string& fontName() const { return fontName_; }
    void SetFontName(const std::string& name);
    /// The font in use: the one set by SetFont, else the named one (null when it cannot be had).
    std::shared_ptr<Font> font() const;
    /// Uses this font directly; fontName() becomes its name. Null returns to the named font.
    void SetFont(std::shared_ptr<Font> font);

    /// Pixel size; sizes above Font::kMaxPixelSize draw at that size, 0 or less shows nothing.
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor anchor);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing);
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode mode);
    bool supportRichText() const { return supportRichText_; }
    void SetSupportRichText(bool on);

    /// Width of the widest line without wrapping.
    float preferredWidth() const;
    /// Height of all lines wrapped at the rectangle's width (as horizontalOverflow says).
    float preferredHeight() const;

    /// The settings the layout uses for a rectangle.
    TextGenerationSettings GetGenerationSettings(const Rect& rect) const;
    /// The layout for the current rectangle (carets, lines), up to date.
    const TextGenerator& cachedTextGenerator() const;

    std::shared_ptr<Texture2D> mainTexture() const override;
    std::string TypeName() const override { return "Text"; }
    void Serialize(Serializer& s) override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Rect LayoutRect() const;
    void Changed();  // a setting changed: layout and preferred sizes are stale
    void ListenTo(const std::shared_ptr<Font>& font) const;

    std::string text_;
    std::string fontName_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    float lineSpacing_ = 1.0f;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
    bool supportRichText_ = true;

    std::shared_ptr<Font> explicitFont_;
    mutable std::shared_ptr<Font> namedFont_;
    mutable bool namedFontResolved_ = false;
    mutable std::optional<std::string> failedFontName_;  // logged once

    struct Cache {
        bool valid = false;
        std::string text;
        TextGenerationSettings settings;
        uint64_t atlasVersion = 0;
    };
    mutable TextGenerator generator_;
    mutable Cache layout_;
    mutable TextGenerator measurer_;
    mutable Cache preferredWidth_, preferredHeight_;
    mutable float preferredWidthValue_ = 0, preferredHeightValue_ = 0;
    mutable bool inLayout_ = false;
    mutable std::weak_ptr<Font> listenedFont_;
    mutable int listenerId_ = 0;
};

/// Registers "Text" with the ComponentRegistry (safe to call more than once). Thread: main, at start-up.
void RegisterTextComponents();

}  // namespace kestrel
