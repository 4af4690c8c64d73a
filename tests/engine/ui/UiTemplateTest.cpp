// UI objects written as templates: fields and references read, written back, and refused when bad.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIFlippable.h"

namespace ui_test {
namespace {

// Builds UI objects from JSON templates and checks the live components, then writes the objects
// back to JSON and builds a second copy from that. Parsing already validates the fields, so a bad
// value is refused with an AssetError before any object exists. References are written as paths
// from the template's root, optionally with a component type, and must lead to objects of the same
// instance, which is why the copies are checked against their own children. Where original and
// copy must agree on everything, one lambda checks both.
const char* kWindow = R"({
  "format": 1,
  "root": {
    "name": "Window",
    "transform": {"type": "RectTransform", "fields": {
      "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-100, -100]}},
    "components": [
      {"type": "CanvasGroup", "fields": {"alpha": 0.5, "interactable": false}},
      {"type": "Image", "fields": {"color": [1, 0, 0, 1], "type": 3, "fillMethod": 0, "fillAmount": 0.5}}
    ],
    "children": [
      {"name": "Volume",
       "transform": {"type": "RectTransform", "fields": {
         "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [20, -20],
         "sizeDelta": [200, 20]}},
       "components": [
         {"type": "Slider", "fields": {"minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 4,
                                       "fillRect": {"object": "Volume/Fill"}, "targetGraphic": null}}
       ],
       "children": [
         {"name": "Fill", "transform": {"type": "RectTransform",
                                        "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}}
       ]},
      {"name": "Mute", "transform": {"type": "RectTransform"},
       "components": [
         {"type": "Image"},
         {"type": "Toggle", "fields": {"isOn": true, "targetGraphic": {"object": "Mute", "component": "Image"}}}
       ]}
    ]
  }
})";

// Adds nothing to UiTest; TEST_F takes the suite's name from the fixture class.
class UiTemplateTest : public UiTest {};

TEST_F(UiTemplateTest, TemplatesBuildLaidOutUiWithReferences) {
    auto tpl = ObjectTemplate::Parse(kWindow, "Window.json");
    auto window = Instantiate(tpl, root());
    auto* rt = RT(window);
    EXPECT_EQ(rt->rect().size(), Vector2(700, 500));  // the 800 x 600 canvas, 50 in from each side
    EXPECT_FLOAT_EQ(window->GetComponent<CanvasGroup>()->alpha(), 0.5f);
    auto image = window->GetComponent<Image>();
    EXPECT_EQ(image->type(), Image::Type::Filled);
    // Builds the mesh now, so its vertices can be read without a canvas update.
    image->Rebuild();
    // Vertex 2 is the upper right corner of the filled part. The rectangle is centred on its
    // pivot, 700 x 500, so the left half ends at x = 0 and the top is at y = 250.
    EXPECT_EQ(image->mesh().vertices[2].position, Vector3(0, 250, 0));  // half of 700 wide from -350

    auto volume = rt->Find("Volume")->gameObject()->ref();
    auto slider = volume->GetComponent<Slider>();
    // The value only fits because the template also raises the maximum to 10.
    EXPECT_FLOAT_EQ(slider->value(), 4);
    EXPECT_FALSE(slider->IsInteractable());  // the window's group blocks interaction
    // Must hold before the next line reads through it. The reference names only an object, with no
    // component, and gives its RectTransform.
    ASSERT_NE(slider->fillRect(), nullptr);
    // 4 of 0 to 10 is 0.4, so the fill was already placed when the template was built.
    EXPECT_FLOAT_EQ(slider->fillRect()->anchorMax().x, 0.4f);
    auto corners = RT(volume)->GetWorldCorners();
    // Corner 1 is the upper left one. The window's own upper left corner is at (50, 550), and the
    // slider is anchored and pivoted there, so its offset of (20, -20) applies directly.
    EXPECT_NEAR(corners[1].x, 50 + 20, 1e-3f);  // top-left corner 20 in from the window's
    EXPECT_NEAR(corners[1].y, 550 - 20, 1e-3f);

    auto mute = rt->Find("Mute")->gameObject()->GetComponent<Toggle>();
    EXPECT_TRUE(mute->isOn());
    // A reference may lead to a component on the same object, here the Image listed before the
    // Toggle.
    EXPECT_EQ(mute->targetGraphic(), mute->gameObject()->GetComponent<Image>());
}

TEST_F(UiTemplateTest, LiveUiIsWrittenAndReadBack) {
    auto window = Instantiate(ObjectTemplate::Parse(kWindow, "Window.json"), root());
    // These two values differ from the template, so finding them in the copy shows that the live
    // object was written and not the text it came from.
    RT(window)->SetAnchoredPosition({5, 6});
    window->GetComponent<Image>()->SetFillOrigin(1);
    auto json = ObjectTemplate::FromObject(*window)->ToJson();
    auto copy = Instantiate(ObjectTemplate::Parse(json, "copy"), root());
    EXPECT_EQ(RT(copy)->anchoredPosition(), Vector2(5, 6));
    // Not touched after building, so this one has to survive the round trip unchanged.
    EXPECT_EQ(RT(copy)->sizeDelta(), Vector2(-100, -100));
    EXPECT_EQ(copy->GetComponent<Image>()->fillOrigin(), 1);
    auto slider = RT(copy)->Find("Volume")->gameObject()->GetComponent<Slider>();
    // The path is resolved inside the copy. A reference still leading to the first window's fill
    // would fail here.
    EXPECT_EQ(slider->fillRect().get(), RT(copy)->Find("Volume/Fill"));
}

// A canvas drawn by a camera of the same template, on its own sorting layer, with extra channels.
TEST_F(UiTemplateTest, CanvasRenderFieldsAreReadAndWrittenBack) {
    // The layer has to exist before the template is parsed, because an unknown sorting layer name
    // is refused. Templates store the name, while the components hold the id returned here.
    int hud = SortingLayer::Add("Hud");
    const char* json = R"({"format": 1, "root": {"name": "Hud", "transform": {"type": "RectTransform"},
      "components": [{"type": "Canvas", "fields": {"renderMode": 1, "planeDistance": 12,
        "worldCamera": {"object": "Eye", "component": "Camera"}, "sortingLayerName": "Hud",
        "sortingOrder": 4, "additionalShaderChannels": 9}}],
      "children": [{"name": "Eye", "components": [{"type": "Camera"},
        {"type": "MeshRenderer", "fields": {"sortingLayerName": "Hud"}}]}]}})";
    // Looks up the camera below the object it is given, so the comparison with worldCamera fails
    // if a copy still draws with the camera of the first instance.
    auto check = [&](const std::shared_ptr<GameObject>& go) {
        auto c = go->GetComponent<Canvas>();
        auto eye = static_cast<RectTransform*>(go->transform())->Find("Eye")->gameObject();
        EXPECT_EQ(c->renderMode(), RenderMode::ScreenSpaceCamera);
        EXPECT_EQ(c->worldCamera(), eye->GetComponent<Camera>().get());
        EXPECT_FLOAT_EQ(c->planeDistance(), 12);
        EXPECT_EQ(c->sortingLayerID(), hud);
        EXPECT_EQ(c->sortingOrder(), 4);
        // The 9 in the template is 8 + 1, the two flags combined.
        EXPECT_EQ(c->additionalShaderChannels(),
                  AdditionalCanvasShaderChannels::TexCoord1 | AdditionalCanvasShaderChannels::Normal);
        // Renderers outside the UI name their layer the same way and end up with the same id.
        EXPECT_EQ(eye->GetComponent<MeshRenderer>()->sortingLayerID, hud);
    };
    // Instantiated without a parent, so this canvas is not nested in the fixture's.
    auto first = Instantiate(ObjectTemplate::Parse(json, "hud.json"));
    check(first);
    auto copy = Instantiate(ObjectTemplate::Parse(ObjectTemplate::FromObject(*first)->ToJson(), "copy"));
    check(copy);  // the copy's canvas uses the copy's camera

    // Defaults: an overlay on "Default" with no camera and no extra channels.
    auto plain = Instantiate(ObjectTemplate::Parse(
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Canvas"}]}})", "plain.json"));
    auto c = plain->GetComponent<Canvas>();
    EXPECT_EQ(c->worldCamera(), nullptr);
    EXPECT_EQ(c->sortingLayerName(), "Default");
    EXPECT_FLOAT_EQ(c->planeDistance(), 100);
    EXPECT_EQ(c->additionalShaderChannels(), AdditionalCanvasShaderChannels::None);
}

// The engine's widgets and layout components as a template gives them, and written back.
const char* kSettings = R"({
  "format": 1,
  "root": {
    "name": "Settings",
    "transform": {"type": "RectTransform", "fields": {"sizeDelta": [300, 40]}},
    "components": [
      {"type": "Image"},
      {"type": "Dropdown", "fields": {
        "template": {"object": "Template", "component": "RectTransform"},
        "captionText": {"object": "Caption", "component": "Text"},
        "itemText": {"object": "Template/Item/Label", "component": "Text"},
        "options": [{"text": "Low"}, {"text": "High", "image": ""}], "value": 1}},
      {"type": "ContentSizeFitter", "fields": {"horizontalFit": 2, "verticalFit": 1}},
      {"type": "LayoutElement", "fields": {"minHeight": 40, "preferredWidth": 320}},
      {"type": "UIFlippable", "fields": {"vertical": true}}
    ],
    "children": [
      {"name": "Caption", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]},
      {"name": "Template", "active": false, "transform": {"type": "RectTransform", "fields": {"sizeDelta": [300, 100]}},
       "children": [
         {"name": "Item", "transform": {"type": "RectTransform", "fields": {"sizeDelta": [300, 20]}},
          "components": [{"type": "Toggle"}, {"type": "Button"}],
          "children": [{"name": "Label", "transform": {"type": "RectTransform"}, "components": [{"type": "Text"}]}]}
       ]}
    ]
  }
})";

// Covers references into an inactive child, a list of options, enums given as numbers and fields
// left out. The checks run once on the object from the template and once on the copy made from its
// written form.
TEST_F(UiTemplateTest, WidgetsAndFittersAreReadAndWrittenBack) {
    auto settings = Instantiate(ObjectTemplate::Parse(kSettings, "Settings.json"), root());
    auto check = [&](const std::shared_ptr<GameObject>& go) {
        auto dropdown = go->GetComponent<Dropdown>();
        // A failed ASSERT leaves only this lambda, not the whole test. It keeps the lines below
        // from reading through a null dropdown or past the end of the options.
        ASSERT_TRUE(dropdown);
        ASSERT_EQ(dropdown->options().size(), 2u);
        EXPECT_EQ(dropdown->options()[1].text, "High");
        EXPECT_EQ(dropdown->value(), 1);
        // The list template is inactive, and Find still reaches it and the objects below it.
        EXPECT_EQ(dropdown->templateRect.get(), RT(go)->Find("Template"));
        EXPECT_EQ(dropdown->captionText->gameObject(), RT(go)->Find("Caption")->gameObject());
        EXPECT_EQ(dropdown->itemText->gameObject(), RT(go)->Find("Template/Item/Label")->gameObject());
        auto fitter = go->GetComponent<ContentSizeFitter>();
        // The template gives the fit modes as numbers: 2 for the preferred size and 1 for the
        // minimum.
        EXPECT_EQ(fitter->horizontalFit(), ContentSizeFitter::FitMode::PreferredSize);
        EXPECT_EQ(fitter->verticalFit(), ContentSizeFitter::FitMode::MinSize);
        EXPECT_EQ(go->GetComponent<LayoutElement>()->preferredWidth, 320);
        EXPECT_TRUE(go->GetComponent<UIFlippable>()->vertical());
        // Left out of the template, so it keeps its default.
        EXPECT_FALSE(go->GetComponent<UIFlippable>()->horizontal());
        EXPECT_TRUE(RT(go)->Find("Template/Item")->gameObject()->GetComponent<Button>());
    };
    check(settings);
    // Runs the layout, which is when the fitter sets the size.
    Canvas::ForceUpdateCanvases();
    // The template's width of 300 gives way to the layout element's preferred 320, since the
    // horizontal fit uses the preferred size. The height of 40 is the element's minimum.
    EXPECT_EQ(RT(settings)->rect().size(), Vector2(320, 40));
    // Opening the list works from what the template gave.
    settings->GetComponent<Dropdown>()->Show();
    EXPECT_TRUE(settings->GetComponent<Dropdown>()->IsExpanded());
    // Closed again before the object is written, so the copy is made from the same state that was
    // checked first.
    settings->GetComponent<Dropdown>()->Hide();

    auto json = ObjectTemplate::FromObject(*settings)->ToJson();
    // No layout update has run on this copy, so the checks cover only what reading the template
    // set.
    check(Instantiate(ObjectTemplate::Parse(json, "copy"), root()));
}

// Each entry puts its fault in the first component of the root, so one error prefix fits them all.
// Some values are out of range by themselves, such as a scale factor of 0. Others are wrong only
// in context: a dropdown value of 1 with a single option, where 0 is the only index, or a sorting
// layer name that was never added.
TEST_F(UiTemplateTest, BadValuesRefuseTheTemplate) {
    const char* bad[] = {
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Image", "fields": {"fillOrigin": 7}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Canvas", "fields": {"scaleFactor": 0}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Canvas", "fields": {"planeDistance": 0}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Canvas", "fields": {"additionalShaderChannels": 32}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Canvas", "fields": {"sortingLayerName": "Nowhere"}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "MeshRenderer", "fields": {"sortingLayerName": "Nowhere"}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Slider", "fields": {"direction": 9}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "InputField", "fields": {"text": "\u00e9", "characterLimit": -1}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "ContentSizeFitter", "fields": {"verticalFit": 3}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Dropdown", "fields": {"options": [{"text": "a"}], "value": 1}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "Dropdown", "fields": {"value": -1}}]}})",
        R"({"format": 1, "root": {"name": "X", "components": [{"type": "LayoutElement", "fields": {"minWidth": "NaN"}}]}})",
    };
    for (const char* json : bad) {
        // Names the template in the output, since all entries fail on the same lines.
        SCOPED_TRACE(json);
        // Written out instead of using EXPECT_THROW because the message is checked too. An
        // exception of another type is not caught here and ends the test.
        try {
            ObjectTemplate::Parse(json, "bad.json");
            // Reached only when nothing was thrown. It records the failure and the loop goes on,
            // so one run shows every template that was wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const AssetError& e) {
            // The component's own reason, with the file and the place of the fields.
            EXPECT_THAT(e.what(), testing::StartsWith("bad.json: $.root.components[0].fields: "));
        }
    }
    // A field the component does not have is the reader's error.
    EXPECT_THROW(
        ObjectTemplate::Parse(
            R"({"format": 1, "root": {"name": "X", "components": [{"type": "Image", "fields": {"fill": 1}}]}})",
            "bad.json"),
        AssetError);
}

}  // namespace
}  // namespace ui_test
