#pragma once
// A UI text for chat and descriptions that shows inline images (animated emoticons included) and
// clickable, coloured links, all written as markup in the text:
//
//   <quad name=N size=S width=W frame=F/>   an image of sprite N, S pixels high and S x W wide; F is
//                                           "1" for a still image, or "n,t" (n frames of t seconds
//                                           each) or "n,t0,t1,...,t(n-1)" for emoticon N (an integer
//                                           id) whose frames are the sprites N, N+1, ... N+n-1
//   <a href=NAME>text</a>                   a link; its text is coloured by LinkTexthEvent(NAME)
//   <a href=NAME g=1>text</a>               a link whose vertices carry gradient coordinates in uv1
//                                           (x from 0 to 1 along the whole link, across line breaks)
//
// When a text has at least one link with the g= flag, only that form is read (the other stays as
// it is written). Spaces outside the quad and link tags become no-break spaces, so lines never
// wrap at them. Writing the text (SetText) processes the markup; text() returns the processed text.
// Links are underlined (linkUnderline) in their colour.
//
// Images are child objects named "Image" (existing image children are reused first); each
// sprite is loaded through ImageTexthEvent, which the scripts install. A click on a link raises
// onHrefClick with the link's name; a click elsewhere is passed on (as a submit, then a click) to
// the first object beneath that does not pass events on. Texts longer than kMaxMarkupBytes are
// shown as they are, without markup processing. Thread: main.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Events.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"
#include "ui/Sticker.h"

namespace ardenvale {

/// One range of a link's vertices on one line.
struct GradientInfo {
    int startIndex = 0;
    int endIndex = 0;
};

/// A link of the current text. Indices are vertex indices of the link's text in the mesh; boxes
/// (one per line) are in the text's local space.
struct HrefInfo {
    int startIndex = 0;
    int endIndex = 0;
    std::string name;
    bool isGradient = false;
    std::vector<kestrel::Rect> boxes;
    std::vector<GradientInfo> gradientInfos;
};

/// Raised with the link's name.
class HrefClickEvent : public kestrel::UIEvent<std::string> {};

class LinkImageText : public kestrel::Text, public kestrel::IPointerClickHandler {
public:
    static constexpr size_t kMaxMarkupBytes = 8192;

    LinkImageText();
    ~LinkImageText() override;

    /// Maps a link name to its colour (a rich-text colour value). Default: "blue".
    static ardenvale::LinkTexthEvent LinkTexthEvent;
    /// Loads a sprite by name into an image. Default: does nothing.
    static ardenvale::ImageTexthEvent ImageTexthEvent;

    /// Processes the markup and shows the result.
    void SetText(const std::string& text) override;
    /// The text as written, markup included.
    const std::string& rawText() const { return _rawText; }

    HrefClickEvent& onHrefClick() { return m_OnHrefClick; }
    /// Draw a line under every link (serialized, default on).
    bool linkUnderline = true;

    const std::vector<HrefInfo>& hrefInfos() const { return m_HrefInfos; }
    const std::vector<int>& imagesVertexIndex() const { return m_ImagesVertexIndex; }
    const std::vector<std::shared_ptr<kestrel::Image>>& imagesPool() const { return m_ImagesPool; }
    const std::map<int, std::shared_ptr<Sticker>>& stickers() const { return m_Stickers; }

    void OnPointerClick(kestrel::PointerEventData& eventData) override;

    std::string TypeName() const override { return "LinkImageText"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void OnPopulateMesh(kestrel::VertexHelper& vh) override;
    void Update() override;

private:
    std::string ProcessLinks(const std::string& text);
    void ProcessImages();
    void LoadSticker(Sticker& sticker, const std::shared_ptr<kestrel::Image>& image, int id,
                     const std::vector<std::string>& pieces, int frameCount);
    std::shared_ptr<kestrel::Image> NewPoolImage();
    void PlaceImages(kestrel::VertexHelper& vh);
    void MeasureLinks(kestrel::VertexHelper& vh);
    void AddUnderlines(kestrel::VertexHelper& vh, kestrel::Vector2 solidUv);
    bool SolidUv(kestrel::Vector2& uv);
    void PassClick(kestrel::PointerEventData& eventData);

    std::string _rawText;
    std::string _lsText;
    std::vector<std::shared_ptr<kestrel::Image>> m_ImagesPool;
    std::vector<int> m_ImagesVertexIndex;
    std::map<int, std::shared_ptr<Sticker>> m_Stickers;
    std::vector<std::shared_ptr<Sticker>> m_StickersPool;
    std::vector<HrefInfo> m_HrefInfos;
    HrefClickEvent m_OnHrefClick;
    bool m_NeedRefreshMask = false;
    bool _rebuildForUnderline = false;
    kestrel::Vector2 gradientUV{0, 0.5f};
};

}  // namespace ardenvale
