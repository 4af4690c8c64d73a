/*
 * Lays out a string with a font and turns the glyph quads into the graphic's mesh. Setters go
 * through Changed, which drops the cached results and marks the graphic dirty; the work happens
 * later, when the mesh or a preferred size is asked for. The caches also remember the text and
 * settings they were made from, so a new rectangle or color is noticed without a setter here. The
 * text listens to its font, because a rebuilt glyph atlas makes the mesh's texture coordinates
 * stale.
 */
#include "engine/ui/Text.h"

#include <cmath>
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

namespace {

/// Clears a flag when the scope ends, however it ends.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

void RegisterTextComponents() {
    ComponentRegistry::Register<Text>("Text");
}

Text::Text() = default;

// The listener captures a raw pointer to this object, so it must be removed before the object goes
// away. The font is held weakly; if it is already gone, there is nothing to remove.
Text::~Text() {
    if (auto f = listenedFont_.lock()) f->RemoveTextureRebuiltListener(listenerId_);
}

void Text::Changed() {
    layout_.valid = false;
    preferredWidth_.valid = false;
    preferredHeight_.valid = false;
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::SetText(const std::string& value) {
    if (detail::Change(text_, value)) Changed();
}

void Text::SetFontName(const std::string& name) {
    // The same name still counts as a change while an explicit font is set, because the text then
    // switches from that object to the one found by name.
    if (name == fontName_ && !explicitFont_) return;
    fontName_ = name;
    explicitFont_.reset();
    namedFont_.reset();
    namedFontResolved_ = false;
    Changed();
    SetMaterialDirty();
}

void Text::SetFont(std::shared_ptr<Font> font) {
    if (!detail::Change(explicitFont_, std::move(font))) return;
    // Keeping the name in step lets Serialize, which stores only the name, record this font.
    // Passing null keeps the last name, so font() goes back to looking that one up.
    if (explicitFont_) fontName_ = explicitFont_->name();
    namedFont_.reset();
    namedFontResolved_ = false;
    Changed();
    SetMaterialDirty();
}

std::shared_ptr<Font> Text::font() const {
    if (explicitFont_) return explicitFont_;
    // The flag is set only after a successful lookup. A failed one leaves it false and returns
    // null, so the next call tries again.
    if (namedFontResolved_) return namedFont_;
    try {
        namedFont_ = fontName_.empty() ? FontLibrary::GetDefault() : FontLibrary::Get(fontName_);
        namedFontResolved_ = true;
        failedFontName_.reset();
    } catch (const FontError& e) {
        // Asked again on the next layout (the list may be loaded later), logged once per name.
        namedFont_.reset();
        if (failedFontName_ != fontName_) {
            Debug::LogError(std::string("Text: ") + e.what());
            failedFontName_ = fontName_;
        }
    }
    return namedFont_;
}

void Text::SetFontSize(int size) {
    if (detail::Change(fontSize_, size)) Changed();
}

void Text::SetFontStyle(FontStyle style) {
    detail::CheckEnum("Text.fontStyle", style, FontStyle::Normal, FontStyle::BoldAndItalic);
    if (detail::Change(fontStyle_, style)) Changed();
}

void Text::SetAlignment(TextAnchor anchor) {
    detail::CheckEnum("Text.alignment", anchor, TextAnchor::UpperLeft, TextAnchor::LowerRight);
    if (detail::Change(alignment_, anchor)) Changed();
}

void Text::SetLineSpacing(float spacing) {
    detail::CheckFinite("Text.lineSpacing", spacing);
    if (detail::Change(lineSpacing_, spacing)) Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    detail::CheckEnum("Text.horizontalOverflow", mode, HorizontalWrapMode::Wrap,
                      HorizontalWrapMode::Overflow);
    if (detail::Change(horizontalOverflow_, mode)) Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode mode) {
    detail::CheckEnum("Text.verticalOverflow", mode, VerticalWrapMode::Truncate, VerticalWrapMode::Overflow);
    if (detail::Change(verticalOverflow_, mode)) Changed();
}

void Text::SetSupportRichText(bool on) {
    if (detail::Change(supportRichText_, on)) Changed();
}

Rect Text::LayoutRect() const {
    RectTransform* rt = rectTransform();
    return rt ? rt->rect() : Rect{};
}

TextGenerationSettings Text::GetGenerationSettings(const Rect& rect) const {
    TextGenerationSettings s;
    s.font = font();
    s.fontSize = fontSize_;
    s.fontStyle = fontStyle_;
    s.textAnchor = alignment_;
    s.lineSpacing = lineSpacing_;
    s.richText = supportRichText_;
    s.horizontalOverflow = horizontalOverflow_;
    s.verticalOverflow = verticalOverflow_;
    s.color = color();
    s.rect = rect;
    return s;
}

void Text::ListenTo(const std::shared_ptr<Font>& font) const {
    auto current = listenedFont_.lock();
    // Also covers the case of no font before and none now. Otherwise the old registration goes
    // first, so the text listens to at most one font at a time.
    if (current == font) return;
    if (current) current->RemoveTextureRebuiltListener(listenerId_);
    listenedFont_ = font;
    listenerId_ = 0;
    if (font) {
        // The atlas grew or was cleared: every uv of this text's mesh is stale.
        Text* self = const_cast<Text*>(this);  // components are never const objects
        listenerId_ = font->AddTextureRebuiltListener([self] {
            // Populate can itself cause a rebuild by adding glyphs. The layout in progress takes
            // care of that one, so marking the mesh dirty again would only cause a needless
            // rebuild.
            if (!self->inLayout_) self->SetVerticesDirty();
        });
    }
}

const TextGenerator& Text::cachedTextGenerator() const {
    TextGenerationSettings s = GetGenerationSettings(LayoutRect());
    uint64_t version = s.font ? s.font->textureVersion() : 0;
    // The atlas version is part of the test because the same text with the same settings still
    // needs new texture coordinates after a rebuild.
    if (layout_.valid && layout_.text == text_ && layout_.settings == s && layout_.atlasVersion == version)
        return generator_;
    {
        // The guard clears inLayout_ even if Populate throws; a flag left set would make the
        // listener ignore later rebuilds.
        FlagGuard guard(inLayout_);
        ListenTo(s.font);
        if (!generator_.Populate(text_, s) && s.font) Debug::LogError("Text: " + generator_.error());
    }
    // Marked valid even when Populate failed, so the error is logged once and not on each call
    // until an input changes.
    layout_.valid = true;
    layout_.text = text_;
    layout_.settings = s;
    // The version is read again because Populate may have raised it. If it went from 3 to 4,
    // storing 3 would make the next call lay out the same text again.
    layout_.atlasVersion = s.font ? s.font->textureVersion() : 0;
    return generator_;
}

float Text::preferredWidth() const {
    // The empty rectangle keeps the object's own size out of the settings, so resizing does not
    // discard the measured width.
    TextGenerationSettings s = GetGenerationSettings(Rect{});
    if (!(preferredWidth_.valid && preferredWidth_.text == text_ && preferredWidth_.settings == s)) {
        // Measuring uses its own generator, so it does not disturb the vertices that
        // cachedTextGenerator hands out by reference. The version stored as 0 below is not
        // compared.
        preferredWidthValue_ = measurer_.GetPreferredWidth(text_, s);
        preferredWidth_ = {true, text_, s, 0};
    }
    return preferredWidthValue_;
}

float Text::preferredHeight() const {
    Rect r = LayoutRect();
    // Only the width goes in, since wrapping depends on it; a change of height alone keeps the
    // cached value.
    TextGenerationSettings s = GetGenerationSettings(Rect{0, 0, r.width, 0});
    if (!(preferredHeight_.valid && preferredHeight_.text == text_ && preferredHeight_.settings == s)) {
        preferredHeightValue_ = measurer_.GetPreferredHeight(text_, s);
        preferredHeight_ = {true, text_, s, 0};
    }
    return preferredHeightValue_;
}

std::shared_ptr<Texture2D> Text::mainTexture() const {
    auto f = font();
    return f ? f->texture() : nullptr;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    const auto& verts = cachedTextGenerator().verts();
    // Four vertices make one quad, and an incomplete group at the end is skipped. The second quad
    // has base 4 and gives the triangles 4, 5, 6 and 6, 7, 4, which share the diagonal from 4 to
    // 6.
    for (size_t q = 0; q + 3 < verts.size(); q += 4) {
        int base = vh.currentVertCount();
        for (size_t k = 0; k < 4; ++k)
            vh.AddVert(verts[q + k].position, verts[q + k].color, verts[q + k].uv);
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
    }
}

void Text::OnEnable() {
    Graphic::OnEnable();
}

void Text::OnDisable() {
    // A disabled text stops listening. The layout must be invalidated with it, because
    // cachedTextGenerator returns early on a valid one and would not reach ListenTo again.
    if (auto f = listenedFont_.lock()) f->RemoveTextureRebuiltListener(listenerId_);
    listenedFont_.reset();
    listenerId_ = 0;
    layout_.valid = false;  // listening again on the next layout
    Graphic::OnDisable();
}

void Text::Serialize(Serializer& s) {
    Graphic::Serialize(s);
    s.Field("text", text_);
    s.Field("font", fontName_);
    s.Field("fontSize", fontSize_);
    s.Field("fontStyle", fontStyle_);
    s.Field("alignment", alignment_);
    s.Field("lineSpacing", lineSpacing_);
    s.Field("horizontalOverflow", horizontalOverflow_);
    s.Field("verticalOverflow", verticalOverflow_);
    s.Field("supportRichText", supportRichText_);
    if (s.reading()) {
        detail::CheckEnum("Text.fontStyle", fontStyle_, FontStyle::Normal, FontStyle::BoldAndItalic);
        detail::CheckEnum("Text.alignment", alignment_, TextAnchor::UpperLeft, TextAnchor::LowerRight);
        detail::CheckFinite("Text.lineSpacing", lineSpacing_);
        detail::CheckEnum("Text.horizontalOverflow", horizontalOverflow_, HorizontalWrapMode::Wrap,
                          HorizontalWrapMode::Overflow);
        detail::CheckEnum("Text.verticalOverflow", verticalOverflow_, VerticalWrapMode::Truncate,
                          VerticalWrapMode::Overflow);
        // An explicit font would win over the name just read, and a resolved one may belong to the
        // old name, so both are dropped and font() looks the new name up.
        explicitFont_.reset();
        namedFont_.reset();
        namedFontResolved_ = false;
        Changed();
    }
}

}  // namespace kestrel
