// The interface drawn through GlDevice: images, raw images, masks, text, and the update window.

#include <gtest/gtest.h>

#include "common/AssetDataPath.h"
#include "common/LanguageConfig.h"
#include "engine/core/Transform.h"
#include "engine/core/Utf8.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiRendering.h"
#include "ui/UiComponents.h"
#include "update/HotFixWindow.h"

using namespace kestrel;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

class UiGlTest : public render_test::GlTest {
protected:
    // The base fixture is set up first, since the canvas renderer and the fonts are used on top of
    // the device it provides. Fonts are read from the source tree, so the text cases draw with the
    // project's own font list.
    void SetUp() override {
        render_test::GlTest::SetUp();
        UiRendering::Install();
        auto content = testing_support::SourceDir() / "content";
        FontLibrary::Load((content / "fonts" / "fonts.json").string());
    }

    std::shared_ptr<GameObject> MakeCanvas() {
        auto go = GameObject::CreateWith<RectTransform>("Canvas");
        go->AddComponent<Canvas>();
        return go;
    }
    // A rectangle of `size` at `pos` (its centre, in screen pixels from the lower-left corner).
    std::shared_ptr<GameObject> MakeRect(const std::string& name, Transform* parent, Vector2 pos,
                                         Vector2 size) {
        auto go = GameObject::CreateWith<RectTransform>(name);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetParent(parent, false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return go;
    }
};

}  // namespace

// Red covers x 20 to 60 and y 40 to 80, with green inside it from 30 to 50 and 50 to 70. The
// samples at x 10, 25 and 40 therefore hit the background, red alone and the overlap.
TEST_F(UiGlTest, ImagesRawImagesAndMasksReachTheScreen) {
    auto canvas = MakeCanvas();
    auto red = MakeRect("Red", canvas->transform(), {40, 60}, {40, 40})->AddComponent<Image>();
    red->SetColor(Color::red());
    auto green = MakeRect("Green", canvas->transform(), {40, 60}, {20, 20})->AddComponent<Image>();
    green->SetColor(Color(0, 1, 0, 0.5f));  // half over red

    auto tex = std::make_shared<Texture2D>(2, 2);
    // Point filtering keeps the four texels flat. Each fills 20 x 20 pixels of the 40 x 40 image,
    // so samples near its corners read pure colours.
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
    auto raw = MakeRect("Raw", canvas->transform(), {120, 60}, {40, 40})->AddComponent<RawImage>();
    raw->SetTexture(tex);

    // A mask around the lower half of a tall image hides its upper half.
    auto mask = MakeRect("Mask", canvas->transform(), {80, 20}, {20, 20});
    mask->AddComponent<RectMask2D>();
    // The position counts from the mask's lower-left corner (70, 10), so the image spans y 10 to
    // 50 and the mask keeps 10 to 30. The samples at y 15 and 35 lie on either side of that cut.
    auto masked = MakeRect("Masked", mask->transform(), {10, 20}, {20, 40})->AddComponent<Image>();
    masked->SetColor(Color::blue());

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(25, 60), {255, 0, 0, 255}));
    // Half green over opaque red gives 0.5 in both channels, or 128. Alpha goes through the same
    // blend: 0.5 * 0.5 + 1 * 0.5 = 0.75, or 191.
    EXPECT_TRUE(Near(ScreenPixel(40, 60), {128, 128, 0, 191}, 2));  // alpha blended, alpha too
    EXPECT_TRUE(Near(ScreenPixel(10, 60), {0, 0, 0, 255}));
    // Raw image texels, bottom row first: red, green / blue, white.
    EXPECT_TRUE(Near(ScreenPixel(108, 48), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(132, 48), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(ScreenPixel(108, 72), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(ScreenPixel(132, 72), {255, 255, 255, 255}));
    EXPECT_TRUE(Near(ScreenPixel(80, 15), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(ScreenPixel(80, 35), {0, 0, 0, 255}));  // clipped by the mask

    // Same material and texture in a row: one batch for red and green.
    EXPECT_EQ(UiRendering::lastBatchCount(), 3);
}

TEST_F(UiGlTest, LaunchTextsOfAllFourLanguagesDrawGlyphsNotBoxes) {
    auto canvas = MakeCanvas();
    auto text = MakeRect("Text", canvas->transform(), {80, 60}, {160, 120})->AddComponent<Text>();
    text->SetFontSize(40);
    text->SetAlignment(TextAnchor::MiddleCenter);
    // Renders one string by itself and returns the whole 160 x 120 frame. Size and centring stay
    // the same between calls, so two frames can be compared as a whole.
    auto shot = [&](const std::string& s) {
        text->SetText(s);
        Frames(1);
        return Graphics::device().ReadPixels(0, {0, 0, 160, 120});
    };
    auto lit = [](const std::vector<Color32>& px) {
        return std::count_if(px.begin(), px.end(), [](Color32 c) { return c.r > 128; });
    };
    const auto box = shot("\xEE\x80\x80");  // U+E000: not in the font, drawn as its missing-glyph box
    // Without a visible box the comparison below would prove nothing, as a drawn glyph would
    // differ from an empty frame anyway.
    ASSERT_GT(lit(box), 0);

    // The first launch text of each channel language.
    std::vector<std::string> texts;
    for (int channel : {1, 2, 3, 5}) {
        ardenvale::AssetDataPath::ChannelStatus = channel;
        // Init has to fill the dictionary anew after the reset, so the text under key 1 belongs to
        // the channel just set.
        ardenvale::LanguageConfig::Dictionary.reset();
        ardenvale::LanguageConfig::Init();
        texts.push_back(ardenvale::LanguageConfig::Dictionary->at(1));
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        for (char32_t c : DecodeUtf8(t)) {
            // A space lights no pixels and a full stop only a few, so neither suits the 20-pixel
            // minimum.
            if (c == U' ' || c == U'.') continue;
            std::string one = EncodeUtf8(std::u32string(1, c));
            auto px = shot(one);
            // Both checks are needed: a blank frame would also differ from the box, and the box
            // itself would pass the pixel count.
            EXPECT_GT(lit(px), 20) << one;
            EXPECT_NE(px, box) << one << " is drawn as the missing-glyph box";
        }
    }
}

namespace {
class HotFixWindowGlTest : public UiGlTest {
protected:
    std::pair<int, int> ScreenSize() const override { return {640, 360}; }
    // The resource path and the component registrations must be in place before a test opens the
    // window.
    void SetUp() override {
        UiGlTest::SetUp();
        Application::resourcesPath = (testing_support::SourceDir() / "content" / "resources").string();
        RegisterUiComponents();
        RegisterTextComponents();
        ardenvale::RegisterUiComponents();
    }
};
}  // namespace

TEST_F(HotFixWindowGlTest, ProgressBarAtHalfIsFilledToTheMiddle) {
    ardenvale::HotFixWindow::OnResLoading(0.5f, "");
    Frames(1);
    auto view = ardenvale::HotFixWindow::View();
    ASSERT_TRUE(view);
    // The samples right of the middle lie inside this rectangle too, yet must show the track.
    // Progress changes how much of the fill is drawn, not the width of its rectangle.
    auto* fill = static_cast<RectTransform*>(view->transform()->Find("MessagePanel/Slider/Fill"));
    ASSERT_TRUE(fill);
    auto corners =
        fill->GetWorldCorners();  // screen pixels: lower-left, upper-left, upper-right, lower-right
    float x0 = corners[0].x, x1 = corners[2].x, y = (corners[0].y + corners[1].y) / 2;
    // With more than 40 pixels of width, the samples at 0.45 and 0.55 stay over 2 pixels from the
    // edge at the middle, so rounding to whole pixels cannot move them across it.
    ASSERT_GT(x1 - x0, 40);
    const Color32 fillColor{77, 204, 102, 255}, track{38, 38, 51, 255};
    for (float f : {0.05f, 0.25f, 0.45f})
        EXPECT_TRUE(Near(ScreenPixel(static_cast<int>(x0 + (x1 - x0) * f), static_cast<int>(y)), fillColor))
            << f;
    for (float f : {0.55f, 0.75f, 0.95f})
        EXPECT_TRUE(Near(ScreenPixel(static_cast<int>(x0 + (x1 - x0) * f), static_cast<int>(y)), track)) << f;
    // The window is reached through static functions and not owned by the fixture, so the test
    // closes it itself.
    ardenvale::HotFixWindow::OnDestroy();
}

namespace {
class GuiLabel : public Behaviour {
public:
    void OnGUI() override {
        GuiStyle style;
        style.fontSize = 24;
        style.textColor = Color::red();
        ImmediateGui::Label({10, 10, 140, 40}, "fps:30.00", style);  // top-left origin
        ImmediateGui::Box({10, 80, 40, 30}, "");
    }
};
}  // namespace

TEST_F(UiGlTest, ImmediateGuiLabelsAndBoxesAreDrawnAfterOnGui) {
    GameObject::Create("Gui")->AddComponent<GuiLabel>();
    Frames(1);
    auto px = Graphics::device().ReadPixels(0, {0, 0, 160, 120});
    // ReadPixels returns the bottom row first, while the GUI counts from the top. For example,
    // at(30, 95) reads row 119 - 95 = 24, index 24 * 160 + 30 = 3870.
    auto at = [&](int x, int yFromTop) { return px[static_cast<size_t>((119 - yFromTop) * 160 + x)]; };
    int red = 0, elsewhere = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            Color32 c = at(x, y);
            bool inLabel = x >= 10 && x < 150 && y >= 10 && y < 50;
            // The grey box and the black background fail the red test, so a count outside the
            // label can only come from text that left its rectangle.
            if (c.r > 128 && c.g < 64) (inLabel ? red : elsewhere)++;
        }
    EXPECT_GT(red, 40);
    EXPECT_EQ(elsewhere, 0);
    // Colour is 0.1 * 0.6 * 255, about 15; alpha is 0.6 * 0.6 + 1 * 0.4 = 0.76, about 194.
    EXPECT_TRUE(Near(at(30, 95), {15, 15, 15, 194}, 3));  // the box: 0.1 grey at 0.6 alpha over black
    EXPECT_TRUE(Near(at(80, 95), {0, 0, 0, 255}));
}

TEST_F(UiGlTest, RawImageShowsWhatACameraRenderedIntoATexture) {
    auto rt = std::make_shared<RenderTexture>(32, 32, 16);
    auto cam = MakeCamera({0, 0, -5}, Color(1, 0.5f, 0, 1));
    // Nothing stands in the scene, so the texture holds just the camera's background colour. With
    // its output sent there, the screen outside the raw image stays black.
    cam->targetTexture = rt;
    auto canvas = MakeCanvas();
    auto raw = MakeRect("Raw", canvas->transform(), {80, 60}, {40, 40})->AddComponent<RawImage>();
    raw->SetTexture(std::shared_ptr<Texture>(rt));
    // A render texture is shown but not handed back by texture().
    EXPECT_EQ(raw->texture(), nullptr);
    // One frame is enough only if the camera fills the texture before the interface samples it.
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 60), {255, 128, 0, 255}, 2));
    EXPECT_TRUE(Near(ScreenPixel(10, 10), {0, 0, 0, 255}));
    // The native size comes from the render texture, so 40 x 40 becomes 32 x 32.
    raw->SetNativeSize();
    EXPECT_EQ(static_cast<RectTransform*>(raw->transform())->sizeDelta(), Vector2(32, 32));
}
