/*
 * Wraps one FreeType face so that glyph lookup, metrics, rendering and kerning are available in
 * pixels. Open loads the face, rejects unusable ones and hands it to the new object, which owns it
 * through Impl. The pixel size is state of the face itself, so the size-dependent methods go
 * through SetSize first, and Render also overwrites the face's glyph slot. Most failures surface
 * as FontError, while Kerning falls back to 0.
 */
#include "engine/ui/text/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cmath>
#include <cstring>

#include "engine/ui/Font.h"

namespace kestrel::text {

namespace {

// Builds its table by including FreeType's error header with macros that turn each entry into a
// code and message pair. Undefining the include guard lets the header expand here even if it was
// included before.
const char* FreeTypeMessage(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
    { 0, nullptr }        \
    }                     \
    ;
    static const struct {
        int code;
        const char* message;
    } kErrors[] =
#include FT_ERRORS_H
        for (const auto& e : kErrors) if (e.message && e.code == error) return e.message;
    return "unknown FreeType error";
}

/// The process's FreeType instance, shared by every face so that it outlives them all.
std::shared_ptr<FT_LibraryRec_> Library() {
    // Weak, so the library shuts down with the last face holding it, and a later call starts a new
    // one.
    static std::weak_ptr<FT_LibraryRec_> shared;
    if (auto lib = shared.lock()) return lib;
    FT_Library raw = nullptr;
    if (FT_Error e = FT_Init_FreeType(&raw))
        throw FontError(std::string("cannot start FreeType: ") + FreeTypeMessage(e));
    std::shared_ptr<FT_LibraryRec_> lib(raw, [](FT_Library l) { FT_Done_FreeType(l); });
    shared = lib;
    return lib;
}

// 26.6 fixed point counts 64ths of a pixel: 832 becomes 13.0.
float From26Dot6(FT_Pos v) {
    return static_cast<float>(v) / 64.0f;
}

}  // namespace

struct FontFace::Impl {
    std::shared_ptr<FT_LibraryRec_> library;
    FT_Face face = nullptr;
    int currentSize = 0;
    // The body runs before the members are destroyed, so the face is closed while its library is
    // still alive.
    ~Impl() {
        if (face) FT_Done_Face(face);
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl, std::string path, int faceIndex)
    : impl_(std::move(impl)), path_(std::move(path)), faceIndex_(faceIndex) {}

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::Open(const std::string& path, int faceIndex) {
    // FreeType takes a negative index as a query about the file, not as a face to open.
    if (faceIndex < 0)
        throw FontError("font file " + path + ": invalid face index " + std::to_string(faceIndex));
    auto impl = std::make_unique<Impl>();
    impl->library = Library();
    if (FT_Error e = FT_New_Face(impl->library.get(), path.c_str(), faceIndex, &impl->face)) {
        // Keeps ~Impl from closing a face that was never opened.
        impl->face = nullptr;
        std::string reason = FreeTypeMessage(e);
        if (e == FT_Err_Cannot_Open_Resource) reason = "cannot open the file";
        throw FontError("font file " + path + " (face " + std::to_string(faceIndex) + "): " + reason);
    }
    if (!FT_IS_SCALABLE(impl->face))
        throw FontError("font file " + path + ": the face has no scalable outlines");
    // FreeType selects a Unicode map by itself when it opens a face, so null means it found none.
    if (!impl->face->charmap)
        throw FontError("font file " + path + ": the face has no Unicode character map");
    return std::shared_ptr<FontFace>(new FontFace(std::move(impl), path, faceIndex));
}

std::string FontFace::familyName() const {
    std::string name = impl_->face->family_name ? impl_->face->family_name : "";
    if (impl_->face->style_name) name += std::string(" ") + impl_->face->style_name;
    return name;
}

bool FontFace::isBold() const {
    return (impl_->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool FontFace::hasKerning() const {
    return FT_HAS_KERNING(impl_->face);
}

uint32_t FontFace::GlyphIndex(char32_t codepoint) const {
    return FT_Get_Char_Index(impl_->face, codepoint);
}

void FontFace::SetSize(int pixelSize) {
    if (impl_->currentSize == pixelSize) return;
    if (FT_Error e = FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize)))
        throw FontError("font file " + path_ + ": cannot use pixel size " + std::to_string(pixelSize) + ": " +
                        FreeTypeMessage(e));
    // Recorded only after success, so a size that failed is tried again on the next call.
    impl_->currentSize = pixelSize;
}

FaceMetrics FontFace::Metrics(int pixelSize) {
    SetSize(pixelSize);
    const FT_Size_Metrics& m = impl_->face->size->metrics;
    FaceMetrics out;
    out.ascent = From26Dot6(m.ascender);
    // FreeType's descender is normally negative, below the baseline; FaceMetrics wants it
    // positive.
    out.descent = -From26Dot6(m.descender);
    out.lineHeight = From26Dot6(m.height);
    // Keeps successive lines from overlapping: ascent 12, descent 4 and height 15 give a line
    // height of 16.
    if (out.lineHeight < out.ascent + out.descent) out.lineHeight = out.ascent + out.descent;
    return out;
}

GlyphBitmap FontFace::Render(uint32_t glyphIndex, int pixelSize, bool embolden, bool oblique) {
    SetSize(pixelSize);
    FT_Face face = impl_->face;
    // Embedded bitmaps are refused because the slant and emboldening below need an outline, and
    // both must come before rendering turns it into pixels.
    if (FT_Error e = FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
        throw FontError("font file " + path_ + ": cannot load glyph " + std::to_string(glyphIndex) + ": " +
                        FreeTypeMessage(e));
    FT_GlyphSlot slot = face->glyph;
    if (oblique) FT_GlyphSlot_Oblique(slot);
    if (embolden) FT_GlyphSlot_Embolden(slot);
    if (FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        throw FontError("font file " + path_ + ": cannot render glyph " + std::to_string(glyphIndex) + ": " +
                        FreeTypeMessage(e));
    GlyphBitmap out;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    // Read after emboldening, which can widen the advance.
    out.advance = From26Dot6(slot->advance.x);
    out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int row = 0; row < out.height; ++row) {
        // A row may be padded beyond its width, so rows are copied one by one. With a negative
        // pitch the bottom row is stored first: at height 3 and pitch -8, row 0 is read from
        // offset 16.
        const unsigned char* src = bm.pitch >= 0
                                       ? bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch
                                       : bm.buffer + static_cast<ptrdiff_t>(out.height - 1 - row) * -bm.pitch;
        // Blank glyphs such as a space have no pixels, and indexing the empty vector would be
        // invalid.
        if (out.width > 0) std::memcpy(&out.coverage[static_cast<size_t>(row) * out.width], src, out.width);
    }
    return out;
}

float FontFace::Kerning(uint32_t leftGlyph, uint32_t rightGlyph, int pixelSize) {
    // Index 0 is the missing glyph, which has no meaningful pair adjustment.
    if (!hasKerning() || leftGlyph == 0 || rightGlyph == 0) return 0;
    SetSize(pixelSize);
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(impl_->face, leftGlyph, rightGlyph, FT_KERNING_DEFAULT, &delta)) return 0;
    return From26Dot6(delta.x);
}

}  // namespace kestrel::text
