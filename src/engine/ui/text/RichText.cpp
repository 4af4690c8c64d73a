#include "engine/ui/text/RichText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/core/Strings.h"

namespace kestrel::text {

namespace {

enum class TagKind { Bold, Italic, Size, Color, Quad };

// An opening tag carries its parsed value, a closing tag only its kind. Positions are filled in by
// ParseRichText, since ParseTag sees just the body.
struct Tag {
    size_t start = 0;  // index of '<'
    size_t end = 0;    // index one past '>'
    TagKind kind = TagKind::Bold;
    bool closing = false;
    bool matched = false;
    int size = 0;
    Color32 color;
    float quadSize = 0;
    float quadWidth = 1.0f;
};

struct NamedColor {
    const char* name;
    Color32 color;
};

// Names must be lower case here, because the lookup lowers its input before comparing.
constexpr NamedColor kNamedColors[] = {
    {"aqua", {0, 255, 255, 255}},    {"black", {0, 0, 0, 255}},           {"blue", {0, 0, 255, 255}},
    {"brown", {165, 42, 42, 255}},   {"cyan", {0, 255, 255, 255}},        {"darkblue", {0, 0, 160, 255}},
    {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},         {"grey", {128, 128, 128, 255}},
    {"gray", {128, 128, 128, 255}},  {"lightblue", {173, 216, 230, 255}}, {"lime", {0, 255, 0, 255}},
    {"magenta", {255, 0, 255, 255}}, {"maroon", {128, 0, 0, 255}},        {"navy", {0, 0, 128, 255}},
    {"olive", {128, 128, 0, 255}},   {"orange", {255, 165, 0, 255}},      {"purple", {128, 0, 128, 255}},
    {"red", {255, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},    {"teal", {0, 128, 128, 255}},
    {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}},
};

// Strips only a complete pair, so a lone quote stays in the value and makes the later number or
// colour parsing fail.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// A plain non-negative decimal number: digits with an optional fraction.
std::optional<double> ParseNumber(std::string_view v) {
    // The length cap bounds the value and rejects absurdly long input early.
    if (v.empty() || v.size() > 16) return std::nullopt;
    double value = 0;
    // Zero while reading the integer part, 1 at the dot, then a tenth of itself for each further
    // digit. "1.25" goes 1, then 1 + 2 * 0.1, then + 5 * 0.01. A second dot finds scale non-zero
    // and is rejected below.
    double scale = 0;
    bool digits = false;
    for (char c : v) {
        if (c == '.' && scale == 0) {
            scale = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                scale /= 10;
                value += (c - '0') * scale;
            }
        } else {
            return std::nullopt;
        }
    }
    // Catches a lone "."; "5." and ".5" both pass.
    if (!digits) return std::nullopt;
    return value;
}

/// Tag text between '<' and '>' (code points known to be ASCII) to a tag, or nothing.
std::optional<Tag> ParseTag(std::string_view body) {
    Tag tag;
    if (!body.empty() && body.front() == '/') {
        tag.closing = true;
        std::string name = AsciiLower(std::string(body.substr(1)));
        if (name == "b")
            tag.kind = TagKind::Bold;
        else if (name == "i")
            tag.kind = TagKind::Italic;
        else if (name == "size")
            tag.kind = TagKind::Size;
        else if (name == "color")
            tag.kind = TagKind::Color;
        else
            return std::nullopt;
        return tag;
    }
    std::string lower = AsciiLower(std::string(body));
    if (lower == "b") {
        tag.kind = TagKind::Bold;
        return tag;
    }
    if (lower == "i") {
        tag.kind = TagKind::Italic;
        return tag;
    }
    if (lower.starts_with("size=")) {
        auto n = ParseNumber(Unquote(body.substr(5)));
        if (!n || *n < 0.5 || *n > 100000) return std::nullopt;
        tag.kind = TagKind::Size;
        tag.size = static_cast<int>(std::lround(*n));
        return tag;
    }
    if (lower.starts_with("color=")) {
        if (!ParseRichTextColor(body.substr(6), tag.color)) return std::nullopt;
        tag.kind = TagKind::Color;
        return tag;
    }
    if (lower.starts_with("quad") && (lower.size() == 4 || lower[4] == ' ' || lower[4] == '/')) {
        tag.kind = TagKind::Quad;
        std::string_view rest = body.substr(4);
        if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        // Attributes "key=value" separated by spaces; only size and width shape the box.
        size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && rest[i] == ' ')
                ++i;
            size_t j = i;
            while (j < rest.size() && rest[j] != ' ')
                ++j;
            std::string_view attr = rest.substr(i, j - i);
            i = j;
            if (attr.empty()) continue;
            size_t eq = attr.find('=');
            if (eq == std::string_view::npos) continue;
            std::string_view key = attr.substr(0, eq);
            std::string_view value = Unquote(attr.substr(eq + 1));
            bool percent = !value.empty() && value.back() == '%';
            if (percent) value.remove_suffix(1);
            auto n = ParseNumber(value);
            if (EqualsIgnoreCase(key, "size")) {
                if (!n || percent || *n > 100000) return std::nullopt;
                tag.quadSize = static_cast<float>(*n);
            } else if (EqualsIgnoreCase(key, "width")) {
                if (!n || *n > 1000) return std::nullopt;
                tag.quadWidth = static_cast<float>(percent ? *n / 100.0 : *n);
            }
        }
        tag.matched = true;  // stands alone
        return tag;
    }
    return std::nullopt;
}

}  // namespace

bool ParseRichTextColor(std::string_view value, Color32& out) {
    value = Unquote(value);
    if (!value.empty() && value.front() == '#') {
        std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return false;
        uint8_t bytes[4] = {0, 0, 0, 255};
        for (size_t k = 0; k < hex.size(); k += 2) {
            int hi = HexDigit(hex[k]);
            int lo = HexDigit(hex[k + 1]);
            if (hi < 0 || lo < 0) return false;
            bytes[k / 2] = static_cast<uint8_t>(hi * 16 + lo);
        }
        out = {bytes[0], bytes[1], bytes[2], bytes[3]};
        return true;
    }
    for (const auto& nc : kNamedColors) {
        if (EqualsIgnoreCase(value, nc.name)) {
            out = nc.color;
            return true;
        }
    }
    return false;
}

std::vector<RichCharStyle> ParseRichText(std::u32string_view text) {
    // 1. Well-formed tags. A tag body holds printable ASCII only and no '<'.
    std::vector<Tag> tags;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'<') continue;
        size_t j = i + 1;
        std::string body;
        bool ok = true;
        for (; j < text.size() && text[j] != U'>'; ++j) {
            char32_t c = text[j];
            // The size test limits how far a stray '<' makes the scan run ahead. Stopping at
            // another '<' lets that one be tried as a tag start of its own.
            if (c == U'<' || c < 0x20 || c > 0x7E || body.size() > 256) {
                ok = false;
                break;
            }
            body.push_back(static_cast<char>(c));
        }
        // Here i still points at the '<', so the scan resumes just after it: in "<<b>" the second
        // '<' still starts a tag.
        if (!ok || j >= text.size()) continue;
        if (auto tag = ParseTag(body)) {
            tag->start = i;
            tag->end = j + 1;
            tags.push_back(*tag);
            // Jumps to the '>' so that the body is not scanned again.
            i = j;
        }
    }

    // 2. Pair opening and closing tags. A closing tag closes the nearest open tag of its kind;
    // open tags above that one were never closed and stay literal.
    std::vector<size_t> open;
    // In "<b><i>x</b></i>", "</b>" finds b beneath i, drops i and matches b; "</i>" then finds
    // nothing open and stays literal. The matched tags are therefore always properly nested, which
    // the third pass relies on.
    for (size_t t = 0; t < tags.size(); ++t) {
        Tag& tag = tags[t];
        if (tag.kind == TagKind::Quad) continue;
        if (!tag.closing) {
            open.push_back(t);
            continue;
        }
        auto it =
            std::find_if(open.rbegin(), open.rend(), [&](size_t o) { return tags[o].kind == tag.kind; });
        // A closing tag without a partner leaves the open list untouched, so later closing tags
        // can still match.
        if (it == open.rend()) continue;
        size_t depth = static_cast<size_t>(it - open.rbegin());
        open.resize(open.size() - depth);  // drops the unclosed ones above the match
        tags[open.back()].matched = true;
        tag.matched = true;
        open.pop_back();
    }

    // 3. Styles per character.
    std::vector<RichCharStyle> out(text.size());
    struct Active {
        TagKind kind;
        int size;
        Color32 color;
    };
    std::vector<Active> stack;
    RichCharStyle current;
    // Rebuilds the style from the whole stack, outermost first, so an inner size or colour
    // overrides an outer one. Popping then restores the outer value: in
    // "<size=30><size=10>a</size>b</size>", b is 30 again.
    auto restyle = [&] {
        current = RichCharStyle{};
        for (const auto& a : stack) {
            switch (a.kind) {
                case TagKind::Bold:
                    current.bold = true;
                    break;
                case TagKind::Italic:
                    current.italic = true;
                    break;
                case TagKind::Size:
                    current.size = a.size;
                    break;
                case TagKind::Color:
                    current.hasColor = true;
                    current.color = a.color;
                    break;
                case TagKind::Quad:
                    break;
            }
        }
    };
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Steps over unmatched tags and those already passed. As tags are sorted and do not
        // overlap, next only moves forward and the walk stays linear.
        while (next < tags.size() && (!tags[next].matched || tags[next].end <= i))
            ++next;
        if (next < tags.size() && tags[next].start == i) {
            const Tag& tag = tags[next];
            // An opening tag is applied before its own characters are written and a closing tag is
            // removed after, so both carry the style of the text they enclose.
            if (!tag.closing && tag.kind != TagKind::Quad) {
                stack.push_back({tag.kind, tag.size, tag.color});
                restyle();
            }
            for (size_t k = tag.start; k < tag.end; ++k) {
                out[k] = current;
                out[k].tag = true;
            }
            // A quad never enters the stack; its box data goes on the tag's first character alone,
            // in the surrounding style.
            if (tag.kind == TagKind::Quad) {
                out[i].quad = true;
                out[i].quadSize = tag.quadSize;
                out[i].quadWidth = tag.quadWidth;
            }
            if (tag.closing) {
                // Pairing guarantees the innermost counted open tag is this kind.
                if (!stack.empty()) stack.pop_back();
                restyle();
            }
            // Leaves i on the '>', and the loop's increment moves to the first character after the
            // tag.
            i = tag.end - 1;
            continue;
        }
        out[i] = current;
    }
    return out;
}

}  // namespace kestrel::text
