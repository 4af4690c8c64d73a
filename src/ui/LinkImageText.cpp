/*
 * Shows text with clickable links and inline images. SetText rewrites the markup: ProcessLinks
 * turns links into colour tags and records their vertex ranges, ProcessImages matches quad tags
 * with pooled child images and animated stickers. The mesh build then places the images, measures
 * one box per link and line, and adds underlines. Clicks are tested against those boxes and
 * otherwise passed to what lies beneath. Vertex indices tie the steps together: four per character
 * of the processed string, tags included, so a change to that string must go through SetText.
 */
#include "ui/LinkImageText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "ui/detail/PassEvent.h"

namespace ardenvale {

using kestrel::Image;
using kestrel::Rect;
using kestrel::UIVertex;
using kestrel::Vector2;
using kestrel::Vector3;
using kestrel::VertexHelper;

ardenvale::LinkTexthEvent LinkImageText::LinkTexthEvent = [](const std::string&) {
    return std::string("blue");
};
ardenvale::ImageTexthEvent LinkImageText::ImageTexthEvent = [](std::shared_ptr<Image>, const std::string&) {};

namespace {

// The markup; [\s\S] stands for "any character, line breaks included".
const std::regex& QuadPattern() {
    static const std::regex r(
        R"(<quad name=([\s\S]+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?) frame=([\s\S]+?)/>)");
    return r;
}
const std::regex& GradientLinkPattern() {
    static const std::regex r(R"(<a href=([^>\n]+) g=([\s\S]+?)>([\s\S]*?)(</a>))");
    return r;
}
const std::regex& LinkPattern() {
    static const std::regex r(R"(<a href=([^>\n]+)>([\s\S]*?)(</a>))");
    return r;
}
const std::regex& KeepSpacesPattern() {
    static const std::regex r(R"(<quad name=([\s\S]*?)>|<a href=([\s\S]*?)>)");
    return r;
}

/// Characters (code points) of UTF-8 text: every byte that does not continue a sequence.
int CharCount(std::string_view s) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Turns each space outside the link and image tags into a no-break space (U+00A0, two bytes).
// Spaces inside those tags stay, because the patterns that read them later look for plain ones.
// The byte length grows but the character count does not, so vertex indices are unaffected.
std::string ProtectSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    auto protect = [&out](std::string_view part) {
        for (char c : part) {
            if (c == ' ')
                out += "\xC2\xA0";
            else
                out += c;
        }
    };
    size_t last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), KeepSpacesPattern());
         it != std::sregex_iterator(); ++it) {
        size_t at = static_cast<size_t>(it->position(0));
        protect(std::string_view(text).substr(last, at - last));
        out += it->str(0);
        last = at + static_cast<size_t>(it->length(0));
    }
    protect(std::string_view(text).substr(last));
    return out;
}

// True only when the whole string is a number. On "12a" it returns false although out already
// holds 12, so callers must look at the result first.
bool ParseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

/// A number of the markup ("12", "0.5", "150%" as 1.5 when `percent`); false when it is none.
bool ParseNumber(std::string s, bool percentAllowed, float& out) {
    bool percent = !s.empty() && s.back() == '%';
    if (percent) s.pop_back();
    try {
        size_t used = 0;
        float v = std::stof(s, &used);
        if (used != s.size() || !std::isfinite(v) || v < 0) return false;
        // Where a percentage is not allowed the sign is dropped and the number kept: a size of
        // "20%" reads as 20.
        out = percent && percentAllowed ? v / 100.0f : v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

std::string SpriteName(const std::shared_ptr<Image>& image) {
    auto sprite = image->sprite();
    return sprite ? sprite->name() : std::string();
}

}  // namespace

LinkImageText::LinkImageText() = default;
LinkImageText::~LinkImageText() = default;

void LinkImageText::SetText(const std::string& text) {
    const std::string value = text;  // may be this text's own storage
    _rawText = value;
    if (value.size() > kMaxMarkupBytes) {
        kestrel::Debug::LogWarning("LinkImageText.SetText: a text of " + std::to_string(value.size()) +
                                   " bytes is shown without its markup (at most " +
                                   std::to_string(kMaxMarkupBytes) + ")");
        m_HrefInfos.clear();
        _lsText = value;
    } else {
        _lsText = ProcessLinks(ProtectSpaces(value));
    }
    Text::SetText(_lsText);
    ProcessImages();
    SetVerticesDirty();  // the images and links need the mesh even when the text is unchanged
}

std::string LinkImageText::ProcessLinks(const std::string& text) {
    m_HrefInfos.clear();
    // One gradient link switches the whole text to the gradient pattern, which matches only links
    // that carry g=.
    bool gradient = std::regex_search(text, GradientLinkPattern());
    const std::regex& pattern = gradient ? GradientLinkPattern() : LinkPattern();
    std::string out;
    out.reserve(text.size() + 32);
    int outChars = 0;
    auto append = [&](std::string_view s) {
        out += s;
        outChars += CharCount(s);
    };
    size_t last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        size_t at = static_cast<size_t>(m.position(0));
        append(std::string_view(text).substr(last, at - last));
        HrefInfo info;
        info.name = m.str(1);
        const std::string linkText = m.str(gradient ? 3 : 2);
        if (gradient) {
            int flag = 0;
            info.isGradient = ParseInt(m.str(2), flag) && flag == 1;
        }
        std::string colour = "blue";
        try {
            if (LinkImageText::LinkTexthEvent) colour = LinkImageText::LinkTexthEvent(info.name);
        } catch (...) {
            detail::LogDelegateFailure("LinkImageText.LinkTexthEvent");
        }
        append("<color=" + colour + ">");
        // Four vertices per character, counting the tag just appended. For a blue link "go" after
        // "Hi ", 3 characters and the 12 of the colour tag come first, so the range starts at 60
        // and ends at 17 * 4 - 1 = 67. An empty link text gives an end below the start, which
        // MeasureLinks skips.
        info.startIndex = outChars * 4;
        append(linkText);
        info.endIndex = outChars * 4 - 1;
        append("</color>");
        m_HrefInfos.push_back(std::move(info));
        last = at + static_cast<size_t>(m.length(0));
    }
    append(std::string_view(text).substr(last));
    return out;
}

// Makes a child with no offset, turn or scale of its own. It takes no raycasts, so a click on it
// still goes to the text or to what lies beneath.
std::shared_ptr<Image> LinkImageText::NewPoolImage() {
    auto go = kestrel::GameObject::CreateWith<kestrel::RectTransform>("Image");
    go->SetLayer(gameObject()->layer());
    auto* t = go->transform();
    t->SetParent(transform(), false);
    t->SetLocalPosition(Vector3::zero());
    t->SetLocalRotation(kestrel::Quaternion::identity());
    t->SetLocalScale(Vector3::one());
    auto image = go->AddComponent<Image>();
    image->SetRaycastTarget(false);
    return image;
}

// Pairs the n-th quad tag of _lsText with the n-th pool image, sets its sprite and size, and
// attaches animated ones to one sticker per emoticon number. Stickers of the previous text are
// cleared and reused, and images left over at the end are disabled, not destroyed. PlaceImages
// relies on m_ImagesVertexIndex and m_ImagesPool having the same order.
void LinkImageText::ProcessImages() {
    m_ImagesVertexIndex.clear();
    for (auto& [id, sticker] : m_Stickers) {
        sticker->Clear();
        m_StickersPool.push_back(sticker);
    }
    m_Stickers.clear();

    size_t used = 0;
    if (_lsText.size() <= kMaxMarkupBytes) {
        for (auto it = std::sregex_iterator(_lsText.begin(), _lsText.end(), QuadPattern());
             it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            const int p = CharCount(std::string_view(_lsText).substr(0, static_cast<size_t>(m.position(0))));
            // Last vertex of the quad of the tag's first character: a tag after 5 characters gives
            // 23, in the quad 20 to 23.
            m_ImagesVertexIndex.push_back(p * 4 + 3);
            if (!gameObject()) continue;  // a bare component (a template being checked) has no children

            std::erase_if(m_ImagesPool,
                          [](const std::shared_ptr<Image>& i) { return !i || i->IsDestroyed(); });
            // An empty pool first takes over images among the direct children, such as those that
            // came along when the object was copied, so they are not doubled.
            if (m_ImagesPool.empty()) {
                for (int c = 0; c < transform()->childCount(); ++c)
                    if (auto i = transform()->GetChild(c)->gameObject()->GetComponent<Image>())
                        m_ImagesPool.push_back(i);
            }
            if (m_ImagesVertexIndex.size() > m_ImagesPool.size()) m_ImagesPool.push_back(NewPoolImage());
            auto image = m_ImagesPool[used++];

            const std::string name = m.str(1);
            // An image that already shows the sprite of that name is left alone, so setting the
            // same text again does not ask the handler anew.
            if (SpriteName(image) != name) {
                try {
                    if (LinkImageText::ImageTexthEvent) LinkImageText::ImageTexthEvent(image, name);
                } catch (...) {
                    detail::LogDelegateFailure("LinkImageText.ImageTexthEvent");
                }
            }
            float size = 0, width = 1;
            if (!ParseNumber(m.str(2), false, size)) size = static_cast<float>(fontSize());
            if (!ParseNumber(m.str(3), true, width)) width = 1;
            if (auto* rt = static_cast<kestrel::RectTransform*>(image->rectTransform()))
                rt->SetSizeDelta({size * width, size});
            image->gameObject()->SetActive(true);
            image->SetEnabled(true);

            const std::vector<std::string> pieces = SplitCommas(m.str(4));
            int frameCount = 0, id = 0;
            if (pieces.size() > 1 && ParseInt(pieces[0], frameCount) && frameCount > 1) {
                // The further frames are named by counting up from this number. Checking it before
                // the map lookup also keeps a null entry out of m_Stickers, whose entries Update
                // calls unchecked.
                if (!ParseInt(name, id)) {
                    kestrel::Debug::LogWarning("LinkImageText.SetText: the animated image \"" + name +
                                               "\" is not named by an emoticon number; it stays still");
                    continue;
                }
                auto& slot = m_Stickers[id];
                if (slot) {
                    slot->AddImage(image);  // equal emoticons animate in step
                    continue;
                }
                if (!m_StickersPool.empty()) {
                    slot = m_StickersPool.back();
                    m_StickersPool.pop_back();
                } else {
                    slot = std::make_shared<Sticker>();
                }
                slot->AddImage(image);
                LoadSticker(*slot, image, id, pieces, frameCount);
            }
        }
    }
    for (size_t k = used; k < m_ImagesPool.size(); ++k)
        if (m_ImagesPool[k] && !m_ImagesPool[k]->IsDestroyed()) m_ImagesPool[k]->SetEnabled(false);
}

// Collects the frames by having the handler put each one on the image and reading the sprite back:
// number 7 with 3 frames keeps the present sprite and asks for "8" and "9".
void LinkImageText::LoadSticker(Sticker& sticker, const std::shared_ptr<Image>& image, int id,
                                const std::vector<std::string>& pieces, int frameCount) {
    // Bounded by the markup's length: a frame list cannot name more frames than it has bytes for,
    // except through its count, which is capped here.
    constexpr int kMaxFrames = 256;
    frameCount = std::min(frameCount, kMaxFrames);
    // "3,0.1" has 2 pieces, fewer than 3 + 1, so 0.1 holds for all frames; "3,0.1,0.2,0.1" has 4
    // and gives each frame its own time. Piece 1 exists in both cases because the caller requires
    // more than one piece.
    const bool constant = static_cast<int>(pieces.size()) < frameCount + 1;
    auto frameTime = [&](int k) {
        float t = 0;
        const std::string& piece = pieces[constant ? 1 : static_cast<size_t>(k) + 1];
        if (!ParseNumber(piece, false, t)) t = 0;
        return t;
    };
    if (constant) sticker.SetConstFrameTime(frameTime(0));
    auto first = image->sprite();
    sticker.AddFrame(first, frameTime(0));
    for (int k = 1; k < frameCount; ++k) {
        try {
            if (LinkImageText::ImageTexthEvent) LinkImageText::ImageTexthEvent(image, std::to_string(id + k));
        } catch (...) {
            detail::LogDelegateFailure("LinkImageText.ImageTexthEvent");
        }
        sticker.AddFrame(image->sprite(), frameTime(k));
    }
    // Puts the first frame back, so that the sprite's name can match the tag again the next time
    // the text is set.
    image->SetSprite(first);
}

void LinkImageText::OnPopulateMesh(VertexHelper& vh) {
    Vector2 solid;
    // Asked for before the text writes its glyph uvs, since adding this glyph may itself change
    // the atlas.
    bool haveSolid = linkUnderline && !m_HrefInfos.empty() && SolidUv(solid);
    Text::OnPopulateMesh(vh);
    // The order matters: the images' quads are collapsed before the links are measured, and the
    // underlines are appended last, so they do not shift the text's vertex indices.
    PlaceImages(vh);
    MeasureLinks(vh);
    if (linkUnderline && !m_HrefInfos.empty()) {
        // The text's own glyphs may have rebuilt the atlas after the solid texel was placed.
        if (haveSolid && SolidUv(solid))
            AddUnderlines(vh, solid);
        else
            _rebuildForUnderline = true;
    }
}

void LinkImageText::PlaceImages(VertexHelper& vh) {
    const int count = vh.currentVertCount();
    for (size_t i = 0; i < m_ImagesVertexIndex.size() && i < m_ImagesPool.size(); ++i) {
        const int v = m_ImagesVertexIndex[i];
        auto& image = m_ImagesPool[i];
        if (v < 3 || v >= count || !image || image->IsDestroyed()) continue;
        UIVertex corner, first;
        vh.PopulateUIVertex(corner, v);
        vh.PopulateUIVertex(first, v - 3);
        auto* rt = image->rectTransform();
        Vector2 size = rt ? rt->rect().size() : Vector2::zero();
        // Offset by half the size from the quad's fourth vertex, less 6 units in height: corner
        // (100, -20) and size 30 x 20 give (115, -16).
        image->transform()->SetLocalPosition(
            {corner.position.x + size.x / 2, corner.position.y + size.y / 2 - 6, 0});
        // Shrinks the tag's quad to a point so that it draws nothing; its vertices stay, because
        // the link ranges count them.
        for (int k = v - 3; k <= v; ++k) {
            UIVertex q;
            vh.PopulateUIVertex(q, k);
            q.position = first.position;
            vh.SetUIVertex(q, k);
        }
        image->SetEnabled(true);
        m_NeedRefreshMask = true;
    }
}

// Walks each link quad by quad and closes a box whenever a new line begins, so a link wrapped over
// two lines gets two boxes. For gradient links it also records the vertex range of each line, in
// step with the boxes, and then writes uv1.
void LinkImageText::MeasureLinks(VertexHelper& vh) {
    const int count = vh.currentVertCount();
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        info.gradientInfos.clear();
        if (info.startIndex >= count || info.startIndex > info.endIndex) continue;
        UIVertex v;
        vh.PopulateUIVertex(v, info.startIndex);
        float xMin = v.position.x, xMax = xMin, yMin = v.position.y, yMax = yMin;
        // A quad starts a new line when it begins left of the previous quad (the line wrapped back)
        // or lies entirely below it by more than half a line (a wrap that lands further right).
        float prevX = xMin, prevBottom = yMin;
        const float drop = static_cast<float>(std::max(fontSize(), 1)) * 0.5f;
        int lineStart = info.startIndex;
        const int end = std::min(info.endIndex, count - 1);
        for (int q = info.startIndex; q <= end; q += 4) {
            vh.PopulateUIVertex(v, q);
            const float qx = v.position.x, qTop = v.position.y;
            // With font size 20 the drop is 10: after a quad whose bottom is at -18, a quad whose
            // top is at -30 starts a new line, as -30 is below -28.
            if (q > info.startIndex && (qx < prevX || qTop < prevBottom - drop)) {
                info.boxes.push_back(Rect(xMin, yMin, xMax - xMin, yMax - yMin));
                // The end is exclusive here and in the last entry below, unlike the inclusive
                // endIndex of HrefInfo.
                if (info.isGradient) info.gradientInfos.push_back({lineStart, q});
                lineStart = q;
                xMin = xMax = qx;
                yMin = yMax = qTop;
            }
            float qBottom = qTop;
            for (int i = q; i <= end && i < q + 4; ++i) {
                vh.PopulateUIVertex(v, i);
                xMin = std::min(xMin, v.position.x);
                xMax = std::max(xMax, v.position.x);
                yMin = std::min(yMin, v.position.y);
                yMax = std::max(yMax, v.position.y);
                qBottom = std::min(qBottom, v.position.y);
            }
            prevX = qx;
            prevBottom = qBottom;
        }
        info.boxes.push_back(Rect(xMin, yMin, xMax - xMin, yMax - yMin));
        if (!info.isGradient) continue;
        info.gradientInfos.push_back({lineStart, end + 1});
        // The gradient runs on through the lines as one strip. With widths 120 and 80 the second
        // line starts at 120 / 200 = 0.6, and a vertex 40 units into it gets 0.8.
        float total = 0;
        for (const Rect& b : info.boxes)
            total += b.width;
        if (total <= 0) continue;
        float offset = 0;
        for (size_t j = 0; j < info.gradientInfos.size() && j < info.boxes.size(); ++j) {
            const Rect& box = info.boxes[j];
            for (int k = info.gradientInfos[j].startIndex; k < info.gradientInfos[j].endIndex && k < count;
                 ++k) {
                vh.PopulateUIVertex(v, k);
                gradientUV = {(offset + v.position.x - box.xMin()) / total, 0.5f};
                v.uv1 = kestrel::Vector4(gradientUV.x, gradientUV.y, 0, 0);
                vh.SetUIVertex(v, k);
            }
            offset += box.width;
        }
    }
}

// Finds a covered point in the font atlas, so that a quad with this one uv at all four corners is
// filled evenly. Fails when there is no font or the glyph cannot be had.
bool LinkImageText::SolidUv(Vector2& uv) {
    auto f = font();
    if (!f) return false;
    // A full block has solid coverage in its middle; an underscore drawn large is the fallback.
    const char32_t c = f->HasCharacter(U'\u2588') ? U'\u2588' : U'_';
    const int size = c == U'_' ? kestrel::Font::kMaxPixelSize : 16;
    kestrel::CharacterInfo info;
    if (!f->GetCharacterInfo(c, info, size)) {
        try {
            f->RequestCharactersInTexture(std::u32string(1, c), size);
        } catch (const std::exception& e) {
            kestrel::Debug::LogError(std::string("LinkImageText: ") + e.what());
            return false;
        }
        if (!f->GetCharacterInfo(c, info, size)) return false;
    }
    uv = info.uv.center();
    return true;
}

void LinkImageText::AddUnderlines(VertexHelper& vh, Vector2 uv) {
    const int count = vh.currentVertCount();
    // Font size 14 gives 1 unit, 28 gives 2, and small sizes do not go below 1.
    const float thickness = std::max(1.0f, std::round(static_cast<float>(fontSize()) / 14.0f));
    for (const HrefInfo& info : m_HrefInfos) {
        if (info.startIndex >= count) continue;
        UIVertex colourOf;
        vh.PopulateUIVertex(colourOf, info.startIndex);
        for (const Rect& box : info.boxes) {
            if (box.width <= 0) continue;
            const float y1 = box.yMin() - 1, y0 = y1 - thickness;
            int base = vh.currentVertCount();
            for (Vector3 p : {Vector3(box.xMin(), y1, 0), Vector3(box.xMax(), y1, 0),
                              Vector3(box.xMax(), y0, 0), Vector3(box.xMin(), y0, 0)})
                vh.AddVert(p, colourOf.color, uv);
            vh.AddTriangle(base, base + 1, base + 2);
            vh.AddTriangle(base + 2, base + 3, base);
        }
    }
}

void LinkImageText::Update() {
    Text::Update();
    // Set while the mesh was being built; the new build is asked for here, outside that one.
    if (_rebuildForUnderline) {
        _rebuildForUnderline = false;
        SetVerticesDirty();
    }
    if (m_NeedRefreshMask) {
        auto mask = gameObject()->GetComponentInParent<kestrel::RectMask2D>();
        if (mask && mask->isActiveAndEnabled()) {
            mask->SetEnabled(false);
            mask->SetEnabled(true);
        }
        m_NeedRefreshMask = false;
    }
    for (auto& [id, sticker] : m_Stickers)
        sticker->Update();
}

void LinkImageText::OnPointerClick(kestrel::PointerEventData& eventData) {
    // Keeps this text alive while listeners run, as one of them may destroy it.
    auto keep = shared_from_this();
    Vector2 local;
    auto* rt = rectTransform();
    // The boxes are in local mesh coordinates and date from the last mesh build, so a link can be
    // hit only after its mesh was built. The first box that contains the point wins, and the click
    // is then not passed on.
    if (rt && rt->ScreenPointToLocalPoint(eventData.position, local)) {
        for (const HrefInfo& info : m_HrefInfos)
            for (const Rect& box : info.boxes)
                if (box.Contains(local)) {
                    const std::string name = info.name;  // a listener may change the text
                    m_OnHrefClick.Invoke(name);
                    return;
                }
    }
    PassClick(eventData);
}

// Hands the click to the first live object under the pointer that is neither this text nor one
// that detail::PassesEvents picks out, as a submit and then a click, and looks no further. At most
// 100 hits are considered.
void LinkImageText::PassClick(kestrel::PointerEventData& eventData) {
    auto hits = detail::HitsUnder(eventData);
    const size_t n = std::min<size_t>(hits.size(), 100);
    for (size_t i = 0; i < n; ++i) {
        auto& go = hits[i].gameObject;
        if (!go || go->IsDestroyed() || go.get() == gameObject()) continue;
        if (detail::PassesEvents(go.get())) continue;
        kestrel::ExecuteEvents::Execute(go, eventData, &kestrel::ISubmitHandler::OnSubmit);
        kestrel::ExecuteEvents::Execute(go, eventData, &kestrel::IPointerClickHandler::OnPointerClick);
        return;
    }
}

void LinkImageText::Serialize(kestrel::Serializer& s) {
    if (!s.reading() && !s.clearing()) {
        // Written with its markup, so that a copy reads the same links and images.
        const std::string shown = text();
        // Swaps the markup in through the base method, so that links and images are not processed
        // again, and puts the shown string back afterwards.
        Text::SetText(_rawText);
        Text::Serialize(s);
        Text::SetText(shown);
        s.Field("linkUnderline", linkUnderline);
        return;
    }
    Text::Serialize(s);
    s.Field("linkUnderline", linkUnderline);
    if (s.reading() && ReadingValues(s)) SetText(std::string(text()));
}

}  // namespace ardenvale
