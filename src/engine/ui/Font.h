#pragma once
// Fonts for UI text: FreeType faces rendered at pixel sizes into one glyph atlas per font, and the
// process-wide library of named fonts read from the fonts list in content.
//
// A Font draws glyphs from its own faces (regular, and bold when the list names a bold file) and,
// for characters its faces lack, from its fallback fonts' faces, in order (depth first). Every
// glyph a font hands out lives in that font's atlas, so one text draws with one texture whatever
// face its glyphs came from. Styles a face does not have are synthesized from the outline
// (emboldened, slanted). Characters that no face has show the primary face's missing-glyph box.
//
// The atlas grows when full (up to Font::kMaxAtlasSize square); if even that is full, it is
// cleared and refilled with the characters of the current request. Both change uvs of glyphs
// handed out earlier: textureVersion() changes and the texture-rebuilt listeners run, and holders
// of uvs (texts) ask again. Thread: main.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

namespace text {
class FontFace;
class GlyphAtlas;
}  // namespace text

/// Errors of font files and the fonts list; the message names the file or font and the reason.
class FontError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

/// Placement of one rendered character at one size and style. Distances are pixels, relative to the
/// pen on the baseline, y up.
struct CharacterInfo {
    char32_t index = 0;  // the code point
    int size = 0;
    FontStyle style = FontStyle::Normal;
    float advance = 0;
    int minX = 0;  // bitmap left edge (the bearing)
    int maxX = 0;
    int minY = 0;  // bitmap bottom edge
    int maxY = 0;  // bitmap top edge
    int glyphWidth() const { return maxX - minX; }
    int glyphHeight() const { return maxY - minY; }
    /// Atlas uv rectangle: (x, y) lower-left, normalized. Empty for glyphs without pixels (space).
    Rect uv;
};

/// One character wanted in the atlas at a size and style.
struct CharacterRequest {
    char32_t character = 0;
    int size = 0;
    FontStyle style = FontStyle::Normal;
};

/// Vertical metrics at one pixel size; descent is positive.
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float lineHeight = 0;
};

class Font final : public Object {
public:
    static constexpr int kMinPixelSize = 1;
    /// Larger sizes (from a field or a size tag) are drawn at this size.
    static constexpr int kMaxPixelSize = 256;
    static constexpr int kInitialAtlasSize = 256;
    static constexpr int kMaxAtlasSize = 2048;

    /// A font of face `faceIndex` of one file. Throws FontError naming the path when it cannot be read.
    static std::shared_ptr<Font> FromFile(const std::string& path, int faceIndex = 0);
    /// A font of open faces; `bold` may be null (bold is then synthesized). The atlas may grow to
    /// `maxAtlasSize` square (clamped to 64 .. Texture2D::kMaxSize).
    Font(std::string name, std::shared_ptr<text::FontFace> regular, std::shared_ptr<text::FontFace> bold,
         int maxAtlasSize = kMaxAtlasSize);
    ~Font() override;

    /// Consulted, in order, for characters this font's faces lack (its own fallbacks too, depth
    /// first). A fallback whose chain leads back to this font (or this font itself) is refused with
    /// std::invalid_argument: fonts own their fallbacks. Null is ignored.
    void AddFallback(std::shared_ptr<Font> fallback);
    const std::vector<std::shared_ptr<Font>>& fallbacks() const { return fallbacks_; }
    /// Whether this font or a fallback has a real glyph (not the missing-glyph box) for `c`.
    bool HasCharacter(char32_t c) const;
    /// File paths of the faces, regular first.
    std::vector<std::string> facePaths() const;

    /// Makes sure all these characters are in the atlas at once. Throws FontError when they cannot
    /// fit together even in an empty atlas of the largest size. Sizes are clamped to
    /// [kMinPixelSize, kMaxPixelSize].
    void RequestCharactersInTexture(std::u32string_view characters, int size,
                                    FontStyle style = FontStyle::Normal);
    /// The same for characters of mixed sizes and styles (one text with size and bold tags).
    void RequestCharactersInTexture(std::span<const CharacterRequest> characters);
    /// The character's placement; false when it has not been requested into the atlas (or was
    /// dropped by a clear since).
    bool GetCharacterInfo(char32_t c, CharacterInfo& info, int size,
                          FontStyle style = FontStyle::Normal) const;
    /// Kerning adjustment in pixels for the pair (0 when the two come from different faces or the
    /// face has no kerning data).
    float GetKerning(char32_t left, char32_t right, int size, FontStyle style = FontStyle::Normal);
    FontMetrics GetMetrics(int size);
    static int ClampSize(int size);

    /// The atlas texture every glyph of this font is drawn in.
    const std::shared_ptr<Texture2D>& texture() const;
    /// Changes whenever uvs handed out earlier became invalid.
    uint64_t textureVersion() const;
    /// A uv inside a transparent part of the atlas, for quads that must draw nothing.
    Vector2 emptyUv() const;
    /// Called after the atlas grew or was cleared. Returns an id for RemoveTextureRebuiltListener.
    int AddTextureRebuiltListener(std::function<void()> listener);
    void RemoveTextureRebuiltListener(int id);

private:
    struct Glyph {
        text::FontFace* face = nullptr;
        uint32_t glyphIndex = 0;
        bool embolden = false;
        bool oblique = false;
        float advance = 0;
        int left = 0, top = 0, width = 0, height = 0;
        bool rendered = false;  // metrics known
        bool placed = false;    // in the atlas (or needs no pixels)
        int atlasX = 0, atlasY = 0;
    };
    using GlyphKey = std::tuple<char32_t, int, int>;  // code point, size, style

    struct FaceChoice {
        text::FontFace* face = nullptr;
        uint32_t glyphIndex = 0;
        bool embolden = false;
    };
    /// The face that draws `c` in `style`, searching fallbacks; null face when none has it.
    FaceChoice FindFace(char32_t c, FontStyle style, std::vector<const Font*>& visited) const;
    bool Reaches(const Font* target) const;
    Glyph& Resolve(char32_t c, int size, FontStyle style);
    bool Place(Glyph& g, int size);
    void NotifyRebuilt();

    std::shared_ptr<text::FontFace> regular_;
    std::shared_ptr<text::FontFace> bold_;
    std::vector<std::shared_ptr<Font>> fallbacks_;
    std::unique_ptr<text::GlyphAtlas> atlas_;
    std::map<GlyphKey, Glyph> glyphs_;
    std::map<int, FontMetrics> metrics_;
    std::map<int, std::function<void()>> listeners_;
    int nextListenerId_ = 1;
    uint64_t notifiedVersion_ = 0;
};

/// The named fonts of the client, from the fonts list (content/fonts/fonts.json):
///
///   {
///     "format": 1,
///     "default": "Noto Sans CJK SC",
///     "fonts": {
///       "Noto Sans CJK SC": {
///         "files": ["/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "NotoSansCJK-Regular.ttc"],
///         "face": 2,
///         "bold": ["/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"],
///         "fallbacks": ["DejaVu Sans"]
///       }
///     }
///   }
///
/// "files" are candidates, the first existing one is used; relative paths are relative to the list
/// file's folder. "face" (default 0) picks the face of a collection (.ttc), also in the bold file.
/// "bold" (optional) names candidates of the bold face; without one bold is synthesized.
/// "fallbacks" (optional) names other fonts of the list. Thread: main.
class FontLibrary {
public:
    /// Reads the list, replacing the previous one (fonts already handed out stay valid). Throws
    /// FontError as "<file>: <JSON path>: <problem>" for an unreadable file, bad JSON, a wrong
    /// format version, unknown or duplicate keys, wrong value types, fallback names that are not in
    /// the list or that form a cycle; the previous list then stays.
    static void Load(const std::string& listFile);
    /// The font of that name, opened on first use and shared afterwards. Throws FontError for a name
    /// not in the list and for a font none of whose files exists or opens (naming every path). A
    /// fallback that cannot be opened is logged as an error and left out.
    static std::shared_ptr<Font> Get(const std::string& name);
    /// The list's "default" font (or its first font); throws FontError when no list is loaded.
    static std::shared_ptr<Font> GetDefault();
    static std::string defaultFontName();
    static bool Contains(const std::string& name);
    static std::vector<std::string> FontNames();
    /// Forgets the list and the opened fonts (test isolation).
    static void Clear();
};

}  // namespace kestrel
