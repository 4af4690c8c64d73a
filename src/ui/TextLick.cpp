/*
 * Builds a row of underscores about as wide as the link text, on a separate child text. CreateLink
 * creates or reuses that child, copies the link's look, measures one underscore and then fills in
 * the needed number. Update compares the link's text with builtFor_ and rebuilds on a difference,
 * so a change of size or colour alone does not trigger a rebuild.
 */
#include "ui/TextLick.h"

#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace ardenvale {

namespace {

// The text cut at every "<color=#" and ">", empty pieces dropped.
std::vector<std::string> SplitAtColourTags(const std::string& text) {
    // "<color=#ff0000>Hi</color>" gives "ff0000" and "Hi</color"; the 8 below is the length of
    // "<color=#".
    std::vector<std::string> pieces;
    std::string cur;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 8, "<color=#") == 0) {
            if (!cur.empty()) pieces.push_back(cur);
            cur.clear();
            i += 8;
        } else if (text[i] == '>') {
            if (!cur.empty()) pieces.push_back(cur);
            cur.clear();
            ++i;
        } else {
            cur += text[i++];
        }
    }
    if (!cur.empty()) pieces.push_back(cur);
    return pieces;
}

// Reads two hex digits per channel, in either case: "ff8000" gives 255, 128, 0, each divided by
// 255, with full alpha. Another length or a character that is not a hex digit gives no colour, and
// the caller then keeps the link's own.
std::optional<kestrel::Color> ParseRgb(const std::string& hex) {
    if (hex.size() != 6) return std::nullopt;
    int v[3];
    for (int k = 0; k < 3; ++k) {
        int byte = 0;
        for (int c = 0; c < 2; ++c) {
            char ch = hex[static_cast<size_t>(2 * k + c)];
            int d = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
            if (d < 0) return std::nullopt;
            byte = byte * 16 + d;
        }
        v[k] = byte;
    }
    return kestrel::Color(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, 1.0f);
}

}  // namespace

void TextLick::Awake() {
    linkText = GetComponent<kestrel::Text>();
}

void TextLick::Start() {
    CreateLink();
}

void TextLick::Update() {
    if (!linkText || !copyTxt || linkText->IsDestroyed() || copyTxt->IsDestroyed()) return;
    if (linkText->text() != builtFor_) {
        copyTxt->SetText("");
        CreateLink();
    }
}

void TextLick::CreateLink() {
    if (!linkText || linkText->IsDestroyed()) return;
    // The font is copied just when the child is created; alignment, size and colour are copied on
    // each rebuild.
    if (!copyTxt || copyTxt->IsDestroyed()) {
        auto go = kestrel::GameObject::CreateWith<kestrel::RectTransform>("Underline");
        go->transform()->SetParent(linkText->transform(), false);
        go->transform()->SetLocalScale({1, 1, 1});
        copyTxt = go->AddComponent<kestrel::Text>();
        copyTxt->SetFont(linkText->font());
    }
    copyTxt->SetAlignment(linkText->alignment());
    copyTxt->SetFontSize(linkText->fontSize());
    copyTxt->SetColor(linkText->color());
    copyTxt->SetRaycastTarget(false);
    auto* rt = copyTxt->rectTransform();
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetOffsetMin({0, 0});
    rt->SetOffsetMax({0, 0});
    rt->SetAnchoredPosition({0, 0});

    const std::string& text = linkText->text();
    // This matches a tag at the very start of the text and nowhere else, so the first piece is
    // what stands between "#" and ">".
    if (text.rfind("<color=#", 0) == 0) {
        auto pieces = SplitAtColourTags(text);
        if (!pieces.empty())
            if (auto c = ParseRgb(pieces.front())) copyTxt->SetColor(*c);
    }

    // A single underscore is set first to measure its width in the font and size just applied. It
    // also stays as the result when fewer than two fit or the width is not positive.
    copyTxt->SetText("_");
    const float one = copyTxt->preferredWidth();
    if (one > 0) {
        // A link 95 wide with underscores 10 wide gives 9.5, rounded to 10; 85 gives 8.5, rounded
        // to 8. The cap comes before the string is made, so a tiny underscore width cannot ask for
        // a huge one.
        const double ratio = static_cast<double>(linkText->preferredWidth()) / one;
        const double n =
            std::nearbyint(std::min(ratio, static_cast<double>(kMaxUnderscores)));  // halves to even
        if (n >= 2) copyTxt->SetText(std::string(static_cast<size_t>(n), '_'));
    }
    builtFor_ = text;
}

}  // namespace ardenvale
