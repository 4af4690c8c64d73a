// LinkImageText drawn through GlDevice: an emoticon animating inside a line of text, and link
// underlines under exactly the link's glyphs.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRendering.h"
#include "ui/LinkImageText.h"
#include "ui/UiComponents.h"

using namespace kestrel;
using ardenvale::LinkImageText;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

// Draws real frames and reads pixels back, so it covers what a mesh check cannot: that textures,
// colours and positions arrive on the screen together.
class LinkImageTextGlTest : public render_test::GlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {320, 120}; }
    // The base fixture is set up first, then the UI drawing, the component types and the fonts,
    // all before a test makes its first text.
    void SetUp() override {
        render_test::GlTest::SetUp();
        UiRendering::Install();
        ardenvale::RegisterUiComponents();
        FontLibrary::Load((testing_support::SourceDir() / "content" / "fonts" / "fonts.json").string());
        // Emoticon 100's frames are solid red, green and blue.
        const std::map<std::string, Color32> colours = {
            {"100", {255, 0, 0, 255}}, {"101", {0, 255, 0, 255}}, {"102", {0, 0, 255, 255}}};
        for (auto& [name, c] : colours) {
            auto tex = std::make_shared<Texture2D>(4, 4);
            tex->SetPixels32(std::vector<Color32>(16, c));
            auto s = Sprite::Create(tex);
            s->SetName(name);
            sprites_[name] = s;
        }
        // LinkImageText asks this hook for the sprite of each image name. An unknown name leaves
        // the image as it was.
        LinkImageText::ImageTexthEvent = [this](std::shared_ptr<Image> image, const std::string& id) {
            auto it = sprites_.find(id);
            if (it != sprites_.end()) image->SetSprite(it->second);
        };
        LinkImageText::LinkTexthEvent = [](const std::string&) { return std::string("#00ff00"); };
    }
    // The fonts are dropped while the base fixture is still up, the reverse of the order in SetUp.
    void TearDown() override {
        FontLibrary::Clear();
        render_test::GlTest::TearDown();
    }

    // Puts the text on its own canvas, anchored to the lower-left corner at (160, 60), the middle
    // of the 320 x 120 screen. The markup is set last, when size, font size and alignment are
    // already in place.
    std::shared_ptr<LinkImageText> MakeText(const std::string& markup, int fontSize) {
        auto canvas = GameObject::CreateWith<RectTransform>("Canvas");
        canvas->AddComponent<Canvas>();
        auto go = GameObject::CreateWith<RectTransform>("Chat");
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetParent(canvas->transform(), false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta({300, 100});
        rt->SetAnchoredPosition({160, 60});
        auto t = go->AddComponent<LinkImageText>();
        t->SetFontSize(fontSize);
        t->SetAlignment(TextAnchor::MiddleLeft);
        t->SetText(markup);
        return t;
    }
    // World units on an overlay canvas are screen pixels, so the transformed point can be used for
    // reading pixels as it is.
    static Vector2 ToScreen(const LinkImageText& t, Vector2 local) {
        Vector3 w = t.transform()->TransformPoint({local.x, local.y, 0});
        return {w.x, w.y};
    }
    // Rounds down to the pixel that contains the point: (12.7, 5.2) reads pixel (12, 5).
    static Color32 At(Vector2 p) {
        return ScreenPixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }

    std::map<std::string, std::shared_ptr<Sprite>> sprites_;
};

TEST_F(LinkImageTextGlTest, AnEmoticonInALineOfTextShowsItsFramesInTurn) {
    auto t = MakeText("hi <quad name=100 size=24 width=1 frame=3,0.1/> there", 20);
    Frames(1, 0.01);
    auto image = t->imagesPool().at(0);
    Vector3 c = image->transform()->position();  // screen pixels on an overlay canvas
    // The image is 24 pixels square, so its edges lie 12 from the centre. The point 9 left and 9
    // up is 3 pixels inside the corner, which shows that the sprite fills the square.
    const Vector2 centre{c.x, c.y}, corner{c.x - 9, c.y + 9};
    EXPECT_TRUE(Near(At(centre), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(At(corner), {255, 0, 0, 255}));
    // The text around it is drawn too, left and right of the image.
    auto lit = [](const std::vector<Color32>& px) {
        // White text has both red and green high. The emoticon's solid red, green and blue frames
        // each lack at least one of them, so the image can never be counted as text.
        return std::count_if(px.begin(), px.end(), [](Color32 p) { return p.r > 128 && p.g > 128; });
    };
    // Covers x from 40 to 15 pixels left of the centre, ending 3 pixels short of the image. The
    // area on the right starts 4 pixels beyond the image's other edge.
    auto left =
        Graphics::device().ReadPixels(0, {static_cast<int>(c.x) - 40, static_cast<int>(c.y) - 10, 25, 20});
    auto right =
        Graphics::device().ReadPixels(0, {static_cast<int>(c.x) + 16, static_cast<int>(c.y) - 10, 40, 20});
    EXPECT_GT(lit(left), 5);
    EXPECT_GT(lit(right), 5);

    Frames(1, 0.12);  // past the first frame's 0.1 s
    EXPECT_TRUE(Near(At(centre), {0, 255, 0, 255}));
    Frames(1, 0.1);
    EXPECT_TRUE(Near(At(centre), {0, 0, 255, 255}));
    // The steps add up to about 0.33 s. Three frames of 0.1 s make a cycle of 0.3 s, so the time
    // wraps to about 0.03 s and the first frame is back.
    Frames(1, 0.1);
    EXPECT_TRUE(Near(At(centre), {255, 0, 0, 255}));
}

TEST_F(LinkImageTextGlTest, TheUnderlineRunsUnderExactlyTheLinksGlyphs) {
    // The letters o and n have no descenders, so no glyph reaches down into the row where the
    // underline is looked for.
    auto t = MakeText("oooo <a href=x>nnnnnn</a> oooo", 28);
    Frames(1);
    ASSERT_EQ(t->hrefInfos().size(), 1u);
    ASSERT_EQ(t->hrefInfos()[0].boxes.size(), 1u);
    // This is a copy, because setting the text again below rebuilds the link infos. The same
    // markup gives the same layout, so the copy still fits then.
    const Rect box = t->hrefInfos()[0].boxes[0];
    // Two pixels thick at 28 px, one pixel below the glyphs' lowest edge.
    const float y = box.yMin() - 2;
    const Color32 green{0, 255, 0, 255}, black{0, 0, 0, 255};
    // The underline covers yMin - 3 to yMin - 1, which puts y in its middle. The samples run from
    // 2% to 98% of the width, and the wider tolerance allows for blended edges.
    for (float f : {0.02f, 0.25f, 0.5f, 0.75f, 0.98f})
        EXPECT_TRUE(Near(At(ToScreen(*t, {box.xMin() + box.width * f, y})), green, 40)) << f;
    // Not under the neighbouring words, nor past the link's ends.
    for (float dx : {-20.0f, -3.0f})
        EXPECT_TRUE(Near(At(ToScreen(*t, {box.xMin() + dx, y})), black)) << dx;
    for (float dx : {3.0f, 20.0f})
        EXPECT_TRUE(Near(At(ToScreen(*t, {box.xMax() + dx, y})), black)) << dx;
    // The link's glyphs are green, the words around them white.
    auto inkOf = [&](float x0, float x1) {
        auto p0 = ToScreen(*t, {x0, box.yMin()}), p1 = ToScreen(*t, {x1, box.yMax()});
        auto px =
            Graphics::device().ReadPixels(0, {static_cast<int>(p0.x), static_cast<int>(p0.y),
                                              static_cast<int>(p1.x - p0.x), static_cast<int>(p1.y - p0.y)});
        int white = 0, greenOnly = 0;
        for (Color32 p : px) {
            // Smoothed glyph edges are dimmer and mostly count as neither, so the two counts rest
            // on fully inked pixels.
            if (p.r > 200 && p.g > 200) ++white;
            if (p.g > 200 && p.r < 60) ++greenOnly;
        }
        return std::pair{white, greenOnly};
    };
    auto [linkWhite, linkGreen] = inkOf(box.xMin(), box.xMax());
    EXPECT_GT(linkGreen, 20);
    EXPECT_EQ(linkWhite, 0);
    // The strip is 48 pixels wide and stops 12 pixels before the link, inside the gap or the word,
    // so no green edge can leak into it.
    auto [wordWhite, wordGreen] = inkOf(box.xMin() - 60, box.xMin() - 12);
    EXPECT_GT(wordWhite, 20);
    EXPECT_EQ(wordGreen, 0);

    // Without underlines the row below the glyphs stays empty.
    t->linkUnderline = false;
    // The raw text still has the link tag. text() has colour tags in its place, so passing that
    // would leave no link and the check below would prove nothing.
    t->SetText(t->rawText());
    Frames(1);
    EXPECT_TRUE(Near(At(ToScreen(*t, {box.center().x, y})), black));
}

}  // namespace
