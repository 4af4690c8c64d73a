/*
 * Renders characters into one glyph atlas texture per font and opens named fonts on demand from a
 * JSON list. A request resolves each character to a face, renders it and places it in the atlas;
 * after that its metrics and uv can be read. A request that does not fit clears the atlas and
 * refills it with that request alone, so glyphs placed earlier must be requested again. The
 * library validates a whole list before replacing its process-wide state, opens a font at its
 * first lookup and then shares it until the next load or clear.
 */
#include "engine/ui/Font.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/io/File.h"
#include "engine/io/Json.h"
#include "engine/io/Path.h"
#include "engine/ui/text/FontFace.h"
#include "engine/ui/text/GlyphAtlas.h"

namespace kestrel {

namespace {

bool HasBold(FontStyle s) {
    return s == FontStyle::Bold || s == FontStyle::BoldAndItalic;
}
bool HasItalic(FontStyle s) {
    return s == FontStyle::Italic || s == FontStyle::BoldAndItalic;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Font

std::shared_ptr<Font> Font::FromFile(const std::string& path, int faceIndex) {
    // With no bold face given, bold text from this font is emboldened from the regular face.
    auto face = text::FontFace::Open(path, faceIndex);
    std::string name = face->familyName();
    return std::make_shared<Font>(name, std::move(face), nullptr);
}

// Both atlas limits come from maxAtlasSize and are at least 64: a value of 32 gives an atlas that
// starts at 64 and may not grow. A larger value moves the starting size up to kInitialAtlasSize at
// most, and the rest is left for growth.
Font::Font(std::string name, std::shared_ptr<text::FontFace> regular, std::shared_ptr<text::FontFace> bold,
           int maxAtlasSize)
    : Object(std::move(name)),
      regular_(std::move(regular)),
      bold_(std::move(bold)),
      atlas_(std::make_unique<text::GlyphAtlas>(std::clamp(maxAtlasSize, 64, kInitialAtlasSize),
                                                std::clamp(maxAtlasSize, 64, Texture2D::kMaxSize))) {
    // The parameter hides the name() method and has already been moved from, hence the explicit
    // this.
    if (!regular_) throw FontError("font " + this->name() + ": no regular face");
    // Counts the fresh atlas as already announced, so the first request notifies listeners only if
    // the version moves on from here.
    notifiedVersion_ = atlas_->version();
}

Font::~Font() = default;

int Font::ClampSize(int size) {
    return std::clamp(size, kMinPixelSize, kMaxPixelSize);
}

// The recursion ends because AddFallback refuses any link that would close a loop. A font reached
// by two routes is allowed and is simply looked at twice.
bool Font::Reaches(const Font* target) const {
    if (this == target) return true;
    for (const auto& fb : fallbacks_)
        if (fb->Reaches(target)) return true;
    return false;
}

void Font::AddFallback(std::shared_ptr<Font> fallback) {
    if (!fallback) return;
    // Also refuses the font as its own fallback, since Reaches is true for the font itself.
    // Without this check Reaches could recurse forever.
    if (fallback->Reaches(this))
        throw std::invalid_argument("font " + name() + ": fallback " + fallback->name() +
                                    " leads back to it");
    fallbacks_.push_back(std::move(fallback));
}

std::vector<std::string> Font::facePaths() const {
    std::vector<std::string> out{regular_->path()};
    if (bold_) out.push_back(bold_->path());
    return out;
}

// Search order is the font's own bold face, its regular face, then the fallbacks depth first. If A
// falls back to B and C, and B to D, the order is A, B, D, C. A character missing from the bold
// face is therefore taken from the same font's regular face and emboldened before a fallback is
// tried. The visited list keeps a font shared by several branches from being searched again.
Font::FaceChoice Font::FindFace(char32_t c, FontStyle style, std::vector<const Font*>& visited) const {
    if (std::find(visited.begin(), visited.end(), this) != visited.end()) return {};
    visited.push_back(this);
    bool bold = HasBold(style);
    if (bold && bold_) {
        // Glyph index 0 means the face lacks the character, so it counts as not found.
        if (uint32_t gi = bold_->GlyphIndex(c)) return {bold_.get(), gi, false};
    }
    if (uint32_t gi = regular_->GlyphIndex(c)) return {regular_.get(), gi, bold};
    for (const auto& fb : fallbacks_) {
        FaceChoice choice = fb->FindFace(c, style, visited);
        if (choice.face) return choice;
    }
    return {};
}

bool Font::HasCharacter(char32_t c) const {
    std::vector<const Font*> visited;
    // With the normal style only regular faces are asked, here and in the fallbacks.
    return FindFace(c, FontStyle::Normal, visited).face != nullptr;
}

// Picks the face for a character once per size and style and caches the choice, including the
// fallback to the missing-glyph box. Nothing is rendered here, so an entry made for kerning alone
// stays unplaced until a request needs its bitmap. The face pointer is not owned: it stays valid
// because the font holds its faces and its fallbacks through shared pointers.
Font::Glyph& Font::Resolve(char32_t c, int size, FontStyle style) {
    GlyphKey key{c, size, static_cast<int>(style)};
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    std::vector<const Font*> visited;
    FaceChoice choice = FindFace(c, style, visited);
    Glyph g;
    if (choice.face) {
        g.face = choice.face;
        g.glyphIndex = choice.glyphIndex;
        g.embolden = choice.embolden;
    } else {
        g.face = regular_.get();  // glyph 0: the missing-glyph box
        g.embolden = HasBold(style);
    }
    g.oblique = HasItalic(style);
    return glyphs_.emplace(key, g).first->second;
}

// Renders into this font's atlas even when the face belongs to a fallback, so one texture serves
// text that mixes both. Returns false when the atlas has no room; the metrics are then filled in
// but placed stays false, and a later attempt renders the glyph again.
bool Font::Place(Glyph& g, int size) {
    text::GlyphBitmap bitmap = g.face->Render(g.glyphIndex, size, g.embolden, g.oblique);
    g.advance = bitmap.advance;
    g.left = bitmap.left;
    g.top = bitmap.top;
    g.width = bitmap.width;
    g.height = bitmap.height;
    g.rendered = true;
    // A glyph without pixels, such as a space, needs no atlas room. It counts as placed, and its
    // advance is all that matters.
    if (bitmap.width == 0 || bitmap.height == 0) {
        g.placed = true;
        return true;
    }
    text::AtlasRect rect;
    if (!atlas_->Add(bitmap, rect)) return false;
    g.atlasX = rect.x;
    g.atlasY = rect.y;
    g.placed = true;
    return true;
}

void Font::RequestCharactersInTexture(std::u32string_view characters, int size, FontStyle style) {
    std::vector<CharacterRequest> requests;
    requests.reserve(characters.size());
    for (char32_t c : characters)
        requests.push_back({c, size, style});
    RequestCharactersInTexture(requests);
}

// Ensures that all the given characters are in the atlas at the same time. Characters needed
// together must be passed in one call, because a later request may clear the atlas and drop what
// an earlier one placed. Glyphs already placed are skipped, so repeating a request is cheap.
void Font::RequestCharactersInTexture(std::span<const CharacterRequest> characters) {
    for (int attempt = 0;; ++attempt) {
        bool ok = true;
        for (const auto& r : characters) {
            int size = ClampSize(r.size);
            Glyph& g = Resolve(r.character, size, r.style);
            if (!g.placed && !Place(g, size)) {
                ok = false;
                break;
            }
        }
        if (ok) break;
        // The second pass started from an empty atlas, so failing again means that the request
        // alone is too large and another try cannot help.
        if (attempt == 1) {
            // The atlas was cleared and partly refilled, so listeners must hear of the change even
            // though the request fails.
            NotifyRebuilt();
            throw FontError("font " + name() + ": " + std::to_string(characters.size()) +
                            " characters do not fit together into a " + std::to_string(atlas_->maxSize()) +
                            "x" + std::to_string(atlas_->maxSize()) + " glyph atlas");
        }
        // Full at the largest size: start over with only what this request needs.
        atlas_->Clear();
        // Every glyph with pixels lost its place, including those of other requests;
        // GetCharacterInfo returns false for them until they are requested again. Glyphs without
        // pixels never had a place and stay valid.
        for (auto& [key, g] : glyphs_)
            if (g.width > 0 && g.height > 0) g.placed = false;
    }
    NotifyRebuilt();
}

// Reads what an earlier request placed and renders nothing itself; false means the character must
// be requested first. The size is clamped as in the request, so an out-of-range size finds the
// same entry.
bool Font::GetCharacterInfo(char32_t c, CharacterInfo& info, int size, FontStyle style) const {
    size = ClampSize(size);
    auto it = glyphs_.find(GlyphKey{c, size, static_cast<int>(style)});
    if (it == glyphs_.end() || !it->second.placed) return false;
    const Glyph& g = it->second;
    info.index = c;
    info.size = size;
    info.style = style;
    info.advance = g.advance;
    info.minX = g.left;
    info.maxX = g.left + g.width;
    info.maxY = g.top;
    // Vertical values are relative to the baseline with y up: a top of 12 and a height of 15 give
    // minY -3, three pixels below it.
    info.minY = g.top - g.height;
    info.uv = (g.width > 0 && g.height > 0) ? atlas_->Uv({g.atlasX, g.atlasY, g.width, g.height}) : Rect{};
    return true;
}

float Font::GetKerning(char32_t left, char32_t right, int size, FontStyle style) {
    size = ClampSize(size);
    // The first reference must survive the second call, which may insert an entry, so glyphs_ has
    // to be a container that keeps references valid on insertion.
    const Glyph& a = Resolve(left, size, style);
    const Glyph& b = Resolve(right, size, style);
    // Kerning pairs exist within one face, so a pair split between the regular face and a fallback
    // gets none.
    if (a.face != b.face) return 0;
    return a.face->Kerning(a.glyphIndex, b.glyphIndex, size);
}

FontMetrics Font::GetMetrics(int size) {
    size = ClampSize(size);
    auto it = metrics_.find(size);
    if (it != metrics_.end()) return it->second;
    // Line metrics come from the regular face alone, so bold text and fallback glyphs do not
    // change the line height.
    text::FaceMetrics m = regular_->Metrics(size);
    FontMetrics out{m.ascent, m.descent, m.lineHeight};
    metrics_.emplace(size, out);
    return out;
}

const std::shared_ptr<Texture2D>& Font::texture() const {
    return atlas_->texture();
}

uint64_t Font::textureVersion() const {
    return atlas_->version();
}

Vector2 Font::emptyUv() const {
    return atlas_->EmptyUv();
}

int Font::AddTextureRebuiltListener(std::function<void()> listener) {
    int id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Font::RemoveTextureRebuiltListener(int id) {
    listeners_.erase(id);
}

// Several atlas changes within one request lead to a single notification, because only the version
// last announced is compared.
void Font::NotifyRebuilt() {
    if (notifiedVersion_ == atlas_->version()) return;
    // Recorded before the calls, so a listener that requests characters again does not set off
    // another round unless the atlas changes once more.
    notifiedVersion_ = atlas_->version();
    // Listeners may add or remove entries while being called, so the loop runs over a copy of the
    // ids. One added meanwhile is not called in this round.
    std::vector<int> ids;
    for (const auto& [id, fn] : listeners_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = listeners_.find(id);  // an earlier listener may have removed it
        if (it != listeners_.end() && it->second) it->second();
    }
}

// ---------------------------------------------------------------------------------------------
// FontLibrary

namespace {

struct FontEntry {
    std::vector<std::string> files;
    int face = 0;
    std::vector<std::string> bold;
    std::vector<std::string> fallbacks;
};

// What one fonts list yields: its entries as read, plus the fonts opened from it so far. Load and
// Clear replace it as a whole, so opened never holds fonts of an earlier list.
struct LibraryState {
    std::string listFile;
    std::vector<std::string> order;  // names in list order
    std::map<std::string, FontEntry> entries;
    std::string defaultName;
    std::map<std::string, std::shared_ptr<Font>> opened;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

// Builds the path shown in error messages: Body under $.fonts becomes $.fonts.Body, while a name
// with a space, a leading digit or a non-ASCII byte is put in brackets and quotes, as in
// $.fonts["2nd"].
std::string QuotedMember(const std::string& base, const std::string& name) {
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (plain && !(name[0] >= '0' && name[0] <= '9')) return base + "." + name;
    std::string escaped;
    for (char c : name) {
        if (c == '"' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return base + "[\"" + escaped + "\"]";
}

class ListReader {
public:
    explicit ListReader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw FontError(file_ + ": " + (path.empty() ? "" : path + ": ") + problem);
    }

    /// Refuses duplicate keys and, unless `known` is null, keys not in `known`.
    void CheckKeys(const rapidjson::Value& obj, const std::string& path,
                   const std::vector<std::string>* known) const {
        std::set<std::string> seen;
        for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
            std::string key(it->name.GetString(), it->name.GetStringLength());
            // RapidJSON keeps duplicate members and FindMember returns the first, so a repeated
            // key would otherwise be ignored silently.
            if (!seen.insert(key).second) Fail(QuotedMember(path, key), "duplicate key");
            if (known && std::find(known->begin(), known->end(), key) == known->end())
                Fail(QuotedMember(path, key), "unknown key");
        }
    }

    std::vector<std::string> Strings(const rapidjson::Value& v, const std::string& path,
                                     bool required) const {
        if (!v.IsArray()) Fail(path, "expected an array of strings");
        if (required && v.Empty()) Fail(path, "expected at least one entry");
        std::vector<std::string> out;
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
            const auto& s = v[i];
            std::string at = path + "[" + std::to_string(i) + "]";
            if (!s.IsString()) Fail(at, "expected a string");
            if (s.GetStringLength() == 0) Fail(at, "empty string");
            std::string text(s.GetString(), s.GetStringLength());
            // JSON can encode a NUL, which would cut a path short wherever it is used as a C
            // string.
            if (text.find('\0') != std::string::npos) Fail(at, "NUL character in string");
            out.push_back(std::move(text));
        }
        return out;
    }

    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// Relative paths are taken from the list file's directory, not the working directory: a.ttf listed
// in ui/fonts.json is looked for in ui.
std::string ResolveCandidate(const std::string& listFile, const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string dir = Path::DirectoryName(listFile);
    return dir.empty() ? path : Path::Combine(dir, path);
}

/// Opens the first candidate that exists and is a font; throws naming every candidate and why.
/// `what` names the font in the message ("font \"Noto Sans CJK SC\"").
std::shared_ptr<text::FontFace> OpenFirst(const std::string& what, const std::vector<std::string>& files,
                                          int face) {
    std::string reasons;
    for (const auto& path : files) {
        if (!reasons.empty()) reasons += "; ";
        if (!File::Exists(path)) {
            reasons += path + " does not exist";
            continue;
        }
        try {
            return text::FontFace::Open(path, face);
        } catch (const FontError& e) {
            reasons += e.what();
        }
    }
    throw FontError(what + ": no usable font file (" + reasons + ")");
}

}  // namespace

// Everything is read and checked into a local state that replaces the current one in the last
// step, so a list that fails leaves the previous list and its opened fonts in use. Font files are
// not opened here; a missing one shows up in Get.
void FontLibrary::Load(const std::string& listFile) {
    ListReader r(listFile);
    std::string textContent;
    try {
        textContent = File::ReadAllText(listFile);
    } catch (const IoError& e) {
        throw FontError(std::string("fonts list: ") + e.what());
    }
    rapidjson::Document doc;
    if (auto err = ParseJson<rapidjson::kParseDefaultFlags>(doc, textContent))
        r.Fail(TextPosition::Of(textContent, err->offset).ToString(), "malformed JSON: " + err->message);
    if (!doc.IsObject()) r.Fail("$", "expected an object");
    static const std::vector<std::string> kTopKeys{"format", "default", "fonts"};
    static const std::vector<std::string> kFontKeys{"files", "face", "bold", "fallbacks"};
    r.CheckKeys(doc, "$", &kTopKeys);
    auto format = doc.FindMember("format");
    if (format == doc.MemberEnd()) r.Fail("$", "missing key \"format\"");
    if (!format->value.IsInt() || format->value.GetInt() != 1)
        r.Fail("$.format", "unsupported format version (this build reads 1)");
    auto fonts = doc.FindMember("fonts");
    if (fonts == doc.MemberEnd()) r.Fail("$", "missing key \"fonts\"");
    if (!fonts->value.IsObject()) r.Fail("$.fonts", "expected an object");
    r.CheckKeys(fonts->value, "$.fonts", nullptr);  // every name is allowed, once
    LibraryState next;
    next.listFile = listFile;
    for (auto it = fonts->value.MemberBegin(); it != fonts->value.MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        std::string path = QuotedMember("$.fonts", name);
        if (name.empty()) r.Fail(path, "empty font name");
        const auto& v = it->value;
        if (!v.IsObject()) r.Fail(path, "expected an object");
        r.CheckKeys(v, path, &kFontKeys);
        FontEntry entry;
        auto files = v.FindMember("files");
        if (files == v.MemberEnd()) r.Fail(path, "missing key \"files\"");
        for (auto& f : r.Strings(files->value, path + ".files", true))
            entry.files.push_back(ResolveCandidate(listFile, f));
        if (auto face = v.FindMember("face"); face != v.MemberEnd()) {
            // The type is tested first because GetInt may only be called on a value that is an
            // int.
            if (!face->value.IsInt() || face->value.GetInt() < 0 || face->value.GetInt() > 0xFFFF)
                r.Fail(path + ".face", "expected a face index from 0 to 65535");
            entry.face = face->value.GetInt();
        }
        if (auto bold = v.FindMember("bold"); bold != v.MemberEnd())
            for (auto& f : r.Strings(bold->value, path + ".bold", false))
                entry.bold.push_back(ResolveCandidate(listFile, f));
        if (auto fb = v.FindMember("fallbacks"); fb != v.MemberEnd())
            entry.fallbacks = r.Strings(fb->value, path + ".fallbacks", false);
        next.order.push_back(name);
        // CheckKeys has refused duplicate names, so the insertion succeeds and order and entries
        // hold the same names.
        next.entries.emplace(name, std::move(entry));
    }
    if (next.order.empty()) r.Fail("$.fonts", "no fonts listed");
    // Runs after all entries are read, so a font may name a fallback listed further down. The
    // cycle search below relies on it, as its lookups would otherwise create entries for unknown
    // names.
    for (const auto& name : next.order) {
        const auto& fallbacks = next.entries[name].fallbacks;
        for (size_t i = 0; i < fallbacks.size(); ++i)
            if (!next.entries.count(fallbacks[i]))
                r.Fail(QuotedMember("$.fonts", name) + ".fallbacks[" + std::to_string(i) + "]",
                       "\"" + fallbacks[i] + "\" is not a font of this list");
    }
    // Fallback cycles: depth-first search with colours.
    std::map<std::string, int> colour;  // 0 new, 1 on the path, 2 done
    // Meeting a font with colour 1 means the path has come back to itself: with A to B to A, the
    // search marks A, then B, and fails on seeing A again. If A leads to B and C and both lead to
    // D, D has colour 2 at the second meeting and is skipped, so shared fallbacks pass.
    std::function<void(const std::string&)> visit = [&](const std::string& n) {
        colour[n] = 1;
        for (const auto& f : next.entries[n].fallbacks) {
            if (colour[f] == 1)
                r.Fail(QuotedMember("$.fonts", n) + ".fallbacks", "fallback cycle through \"" + f + "\"");
            if (colour[f] == 0) visit(f);
        }
        colour[n] = 2;
    };
    for (const auto& name : next.order)
        if (colour[name] == 0) visit(name);
    if (auto def = doc.FindMember("default"); def != doc.MemberEnd()) {
        if (!def->value.IsString()) r.Fail("$.default", "expected a string");
        next.defaultName.assign(def->value.GetString(), def->value.GetStringLength());
        if (!next.entries.count(next.defaultName))
            r.Fail("$.default", "\"" + next.defaultName + "\" is not a font of this list");
    } else {
        next.defaultName = next.order.front();
    }
    // Drops the opened fonts of the old list; those still held elsewhere live on with their
    // holders.
    State() = std::move(next);
}

// Opens the font and, through recursion, its fallbacks; each is stored under its own name, so
// fonts with a common fallback share one instance. An unusable regular face throws and nothing is
// stored, so the next call tries again. The recursion ends because Load refuses cycles.
std::shared_ptr<Font> FontLibrary::Get(const std::string& name) {
    LibraryState& s = State();
    if (auto it = s.opened.find(name); it != s.opened.end()) return it->second;
    if (s.listFile.empty()) throw FontError("font \"" + name + "\": no fonts list loaded");
    auto entry = s.entries.find(name);
    if (entry == s.entries.end())
        throw FontError("font \"" + name + "\" is not in the fonts list " + s.listFile);
    const FontEntry e = entry->second;
    auto regular = OpenFirst("font \"" + name + "\"", e.files, e.face);
    std::shared_ptr<text::FontFace> bold;
    if (!e.bold.empty()) {
        try {
            // The face index of the entry applies to the bold files too.
            bold = OpenFirst("bold face of font \"" + name + "\"", e.bold, e.face);
        } catch (const FontError& err) {
            // A missing bold face is not fatal: the font is built without one and FindFace
            // emboldens the regular face.
            Debug::LogWarning(std::string("FontLibrary: ") + err.what() + "; bold is synthesized");
        }
    }
    auto font = std::make_shared<Font>(name, std::move(regular), std::move(bold));
    s.opened[name] = font;
    for (const auto& fb : e.fallbacks) {
        try {
            // A fallback that cannot be opened costs only itself; the font stays usable with the
            // others, in list order.
            font->AddFallback(Get(fb));
        } catch (const FontError& err) {
            Debug::LogError("FontLibrary: fallback \"" + fb + "\" of font \"" + name +
                            "\" left out: " + err.what());
        }
    }
    return font;
}

std::shared_ptr<Font> FontLibrary::GetDefault() {
    if (State().listFile.empty()) throw FontError("no fonts list loaded");
    return Get(State().defaultName);
}

std::string FontLibrary::defaultFontName() {
    return State().defaultName;
}

bool FontLibrary::Contains(const std::string& name) {
    return State().entries.count(name) > 0;
}

std::vector<std::string> FontLibrary::FontNames() {
    return State().order;
}

void FontLibrary::Clear() {
    // Fonts still held by callers stay alive, but Get throws until a list is loaded again.
    State() = LibraryState{};
}

}  // namespace kestrel
