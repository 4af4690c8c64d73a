/*
 * Checks the button widgets from the outside: which button a screen point reaches, what an empty
 * image draws, and what templates set on the components they create. Clicks go through the
 * fixture's event system and need one engine step to arrive. Templates are parsed from inline JSON
 * and instantiated under the fixture's canvas, so their objects receive input like those built in
 * code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "ui/BriskButton.h"
#include "ui/BriskEmptyImage.h"
#include "ui/IrregulaButton.h"

using namespace kestrel;
using ardenvale::BriskEmptyImage;
using ardenvale::IrregulaButton;
using ardenvale::Brisk::UI::BriskButton;

namespace {

class WidgetsTest : public ui_test::UiTest {};

TEST_F(WidgetsTest, AClickAtAScreenPointReachesTheButtonUnderIt) {
    std::vector<std::string> clicked;
    auto add = [&](const std::string& name, Vector2 at, bool empty) {
        auto go = empty ? MakeRect(name, at) : MakeImage(name, at);
        // The empty image is the only graphic on this object, so it alone can make the rectangle
        // clickable although it draws nothing.
        if (empty) go->AddComponent<BriskEmptyImage>();
        go->AddComponent<BriskButton>()->OnClick()->AddListener(
            [&clicked](std::shared_ptr<BriskButton> b) { clicked.push_back(b->gameObject()->name()); });
        return go;
    };
    add("Left", {300, 300}, false);
    add("Right", {900, 300}, false);
    add("Invisible", {640, 600}, true);
    engine().Step(kDt);

    // Off centre but inside: the default 100 by 60 rectangle around (900, 300) reaches 50 px
    // sideways and 30 px up and down.
    Click({910, 310});
    engine().Step(kDt);
    EXPECT_EQ(clicked, (std::vector<std::string>{"Right"}));
    Run(0.5);
    Click({640, 100});  // nothing there
    engine().Step(kDt);
    EXPECT_EQ(clicked.size(), 1u);
    Run(0.5);
    Click({300, 300});
    engine().Step(kDt);
    Run(0.5);
    Click({620, 590});
    engine().Step(kDt);
    // The list is cumulative, so this also shows the order of the clicks and that none was
    // reported twice.
    EXPECT_EQ(clicked, (std::vector<std::string>{"Right", "Left", "Invisible"}));
}

TEST_F(WidgetsTest, EmptyImageDrawsNothing) {
    auto go = MakeRect("Area", {640, 360});
    auto area = go->AddComponent<BriskEmptyImage>();
    area->SetColor(Color::red());
    // Builds the meshes at once, so they can be read without running a frame.
    Canvas::ForceUpdateCanvases();
    EXPECT_TRUE(area->mesh().vertices.empty());
    EXPECT_TRUE(area->mesh().indices.empty());
    // A plain graphic of the same size does produce a quad: the emptiness is the image's own.
    auto plain = MakeRect("Plain", {640, 360})->AddComponent<Image>();
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(plain->mesh().vertices.size(), 4u);
}

TEST_F(WidgetsTest, IrregulaButtonSetsTheImageHitThresholdWhenCreated) {
    auto go = MakeImage("Shape", {640, 360});
    go->AddComponent<IrregulaButton>();
    // The image was added before the button, which finds it on its own object and applies its
    // default of 0.5.
    EXPECT_EQ(go->GetComponent<Image>()->alphaHitTestMinimumThreshold(), 0.5f);

    auto tpl = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "Star",
        "transform": {"type": "RectTransform"},
        "components": [{"type": "Image"}, {"type": "IrregulaButton", "fields": {"alpahThreshold": 0.25}}]}})",
                                     "star.json");
    auto star = Instantiate(tpl, canvasObject_->transform());
    // The value from the template has to win over the 0.5 default, so it must be in place by the
    // time the threshold is applied. Both numbers are exact in binary, which allows comparing for
    // equality.
    EXPECT_EQ(star->GetComponent<Image>()->alphaHitTestMinimumThreshold(), 0.25f);

    // Without an image there is nothing to set.
    auto bare = MakeRect("Bare", {100, 100});
    EXPECT_NO_THROW(bare->AddComponent<IrregulaButton>());
    EXPECT_TRUE(Logged(LogType::Exception).empty());
}

TEST_F(WidgetsTest, ButtonFromATemplateScalesTheTargetItNames) {
    auto tpl = ObjectTemplate::Parse(R"({"format": 1, "root": {"name": "OkButton",
        "transform": {"type": "RectTransform", "fields": {"sizeDelta": [200, 80]}},
        "components": [{"type": "Image"},
                       {"type": "BriskButton", "fields": {"_showPressed": true, "_pressed": [0.5, 0.5, 1],
                                                          "_pressedDuration": 0.1,
                                                          "_tweenTarget": {"object": "Label"}}}],
        "children": [{"name": "Label", "transform": {"type": "RectTransform"}}]}})",
                                     "ok.json");
    auto button = Instantiate(tpl, canvasObject_->transform());
    // The template gives no position, so the button is moved under the point pressed below.
    button->transform()->SetPosition({640, 360, 0});
    auto label = button->transform()->Find("Label");
    ASSERT_NE(label, nullptr);
    engine().Step(kDt);
    Down({640, 360});
    engine().Step(kDt);
    // 13 frames, about 0.203 s, outlast the 0.1 s press tween. The pointer is still down, so the
    // label rests at exactly the pressed scale.
    Run(0.2);
    EXPECT_EQ(label->localScale(), Vector3(0.5f, 0.5f, 1));
    // The button received the press but names its child as the target, so its own scale must not
    // move.
    EXPECT_EQ(button->transform()->localScale(), Vector3::one());
}

}  // namespace
