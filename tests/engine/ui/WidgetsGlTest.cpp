// Widgets drawn through GlDevice on a 160 x 120 screen: a flipped image and a dropdown's open list
// over the interface below it.

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/render/RenderFixture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIFlippable.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiRendering.h"

using namespace kestrel;
using render_test::Near;
using render_test::ScreenPixel;

namespace {

const Color32 kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

class WidgetsGlTest : public render_test::GlTest {
protected:
    void SetUp() override {
        render_test::GlTest::SetUp();
        Application::isPlaying = true;
        UiRendering::Install();
        RegisterUiComponents();
        auto go = GameObject::CreateWith<RectTransform>("Canvas");
        canvas = go->AddComponent<Canvas>();
        go->AddComponent<GraphicRaycaster>();
    }
    // An image over [x0, x1] x [y0, y1] of the screen below `parent` (the canvas by default).
    std::shared_ptr<Image> MakeImage(const std::string& name, Color color, float x0, float x1, float y0,
                                     float y1, Transform* parent = nullptr) {
        auto go = GameObject::CreateWith<RectTransform>(name);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetParent(parent ? parent : canvas->transform(), false);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({x1 - x0, y1 - y0});
        Vector2 origin;
        if (parent)
            if (auto* p = dynamic_cast<RectTransform*>(parent)) {
                const Vector3 corner = p->GetWorldCorners()[0];
                origin = {corner.x, corner.y};
            }
        rt->SetAnchoredPosition(Vector2(x0, y0) - origin);
        auto image = go->AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
    std::shared_ptr<Canvas> canvas;
};

TEST_F(WidgetsGlTest, AFlippedImageShowsItsSpriteMirrored) {
    auto tex = std::make_shared<Texture2D>(2, 2);
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({kRed, kBlue, kGreen, kWhite});  // bottom row red | blue, top row green | white
    auto image = MakeImage("Picture", Color::white(), 40, 120, 30, 90);
    image->SetSprite(Sprite::Create(tex));
    auto flip = image->gameObject()->AddComponent<UIFlippable>();
    struct Case {
        bool horizontal, vertical;
        Color32 lowerLeft, lowerRight, upperLeft, upperRight;
    } cases[] = {
        {false, false, kRed, kBlue, kGreen, kWhite},
        {true, false, kBlue, kRed, kWhite, kGreen},
        {false, true, kGreen, kWhite, kRed, kBlue},
        {true, true, kWhite, kGreen, kBlue, kRed},
    };
    for (const Case& c : cases) {
        flip->SetHorizontal(c.horizontal);
        flip->SetVertical(c.vertical);
        Frames(1);
        const std::string at = std::to_string(c.horizontal) + std::to_string(c.vertical);
        EXPECT_TRUE(Near(ScreenPixel(60, 45), c.lowerLeft)) << at;
        EXPECT_TRUE(Near(ScreenPixel(100, 45), c.lowerRight)) << at;
        EXPECT_TRUE(Near(ScreenPixel(60, 75), c.upperLeft)) << at;
        EXPECT_TRUE(Near(ScreenPixel(100, 75), c.upperRight)) << at;
        EXPECT_TRUE(Near(ScreenPixel(30, 60), kBlack)) << at;  // nothing drawn outside the rectangle
        EXPECT_TRUE(Near(ScreenPixel(130, 60), kBlack)) << at;
    }
}

TEST_F(WidgetsGlTest, AnOpenDropdownListDrawsOverTheInterfaceBelowIt) {
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // The dropdown at the top; its template (a red panel with a white item) hangs below it over a
    // green panel that comes later in the hierarchy.
    auto box = MakeImage("Dropdown", Color(0.5f, 0.5f, 0.5f, 1), 20, 140, 90, 110);
    auto dropdown = box->gameObject()->AddComponent<Dropdown>();
    auto panel = MakeImage("Template", Color(1, 0, 0, 1), 20, 140, 30, 90, box->transform());
    auto item = MakeImage("Item", Color::white(), 20, 140, 70, 90, panel->transform());
    item->gameObject()->AddComponent<Toggle>();
    dropdown->templateRect = std::static_pointer_cast<RectTransform>(panel->gameObject()->transformRef());
    panel->gameObject()->SetActive(false);
    dropdown->SetOptions({{"a", nullptr}, {"b", nullptr}});
    MakeImage("Later Panel", Color(0, 1, 0, 1), 0, 160, 0, 80);

    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 60), kGreen));
    EXPECT_TRUE(Near(ScreenPixel(80, 85), kBlack));
    dropdown->Show();
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 85), kWhite));  // the first item
    EXPECT_TRUE(Near(ScreenPixel(80, 65), kWhite));  // the second, one item lower
    EXPECT_TRUE(Near(ScreenPixel(80, 40), kRed));    // the list's panel, over the green one
    EXPECT_TRUE(Near(ScreenPixel(5, 40), kGreen));   // beside the list: the blocker is clear
    dropdown->Hide();
    Frames(1);
    EXPECT_TRUE(Near(ScreenPixel(80, 40), kGreen));
}

}  // namespace
