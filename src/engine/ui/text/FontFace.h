#pragma once
// One face of a font file, opened through FreeType. Faces are shared: a font and the fonts that
// use it as a fallback hold the same face. Thread: main.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::text {

/// Vertical metrics at one pixel size, in pixels; descent is positive (below the baseline).
struct FaceMetrics {
    float ascent = 0;
    float descent = 0;
    float lineHeight = 0;  // baseline to baseline
};

/// A rendered glyph: an 8-bit coverage bitmap, top row first, and its placement relative to the pen
/// on the baseline (x to the right, y up).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;                   // pen to the bitmap's left edge
    int top = 0;                    // baseline to the bitmap's top edge
    float advance = 0;              // pen movement
    std::vector<uint8_t> coverage;  // width * height
};

class FontFace {
public:
    /// Opens face `faceIndex` of the file. Throws FontError naming the path and FreeType's reason
    /// (missing file, not a font, no such face index, a face without scalable outlines).
    static std::shared_ptr<FontFace> Open(const std::string& path, int faceIndex);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& path() const { return path_; }
    int faceIndex() const { return faceIndex_; }
    /// "Noto Sans CJK SC Regular".
    std::string familyName() const;
    bool isBold() const;
    bool hasKerning() const;

    /// Glyph index of a code point; 0 when the face has no glyph for it.
    uint32_t GlyphIndex(char32_t codepoint) const;
    FaceMetrics Metrics(int pixelSize);
    /// Renders glyph `glyphIndex`; `embolden` and `oblique` synthesize bold and italic from the outline.
    GlyphBitmap Render(uint32_t glyphIndex, int pixelSize, bool embolden, bool oblique);
    /// Kerning adjustment in pixels between two glyphs of this face (0 without kerning data).
    float Kerning(uint32_t leftGlyph, uint32_t rightGlyph, int pixelSize);

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl, std::string path, int faceIndex);
    void SetSize(int pixelSize);

    std::unique_ptr<Impl> impl_;
    std::string path_;
    int faceIndex_;
};

}  // namespace kestrel::text
