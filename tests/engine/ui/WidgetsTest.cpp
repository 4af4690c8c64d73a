// Buttons, dropdowns, layout fitters, the input module and sprite atlases, driven by injected input
// on the 800 x 600 canvas of UiTest.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/AssetResolver.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/Font.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/ui/StandaloneInputModule.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIFlippable.h"
#include "support/TempDir.h"

namespace ui_test {
namespace {

// ---------------------------------------------------------------- Button

class ButtonTest : public UiTest {
protected:
    // Puts the button over x 100 to 300 and y 100 to 150, so (150, 120) lies on it while (50, 50)
    // and (500, 500) miss it. The listener captures `this` and counts presses in `clicks`, the
    // number the tests compare.
    void SetUp() override {
        UiTest::SetUp();
        image = ImageAt("Button", 100, 100, 200, 50);
        button = image->gameObject()->AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
    }
    std::shared_ptr<Image> image;
    std::shared_ptr<Button> button;
    int clicks = 0;
};

TEST_F(ButtonTest, PointerClicksAndSubmitsPressOnceEach) {
    // Injected input waits in the event system until a frame runs, so the count is read only after
    // Frames(1).
    Click({150, 120});
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // A press that ends elsewhere, the right button and a press outside do not press it.
    events->InjectPointerDown({150, 120});
    // The press begins on the button, but the release at (500, 500) is off it, so down and up
    // don't make a click.
    events->InjectPointerUp({500, 500});
    events->InjectPointerDown({150, 120}, InputButton::Right);
    events->InjectPointerUp({150, 120}, InputButton::Right);
    Click({50, 50});
    Frames(1);
    EXPECT_EQ(clicks, 1);

    // A submit carries no position: it goes to the selected object, so the button has to be
    // selected first.
    events->SetSelectedGameObject(button->gameObject()->ref());
    events->InjectSubmit();
    Frames(1);
    EXPECT_EQ(clicks, 2);

    // Pointer and submit are both tried again on a button that takes no interaction; the count has
    // to stay at 2.
    button->SetInteractable(false);
    Click({150, 120});
    events->InjectSubmit();
    Frames(1);
    EXPECT_EQ(clicks, 2);
}

// Follows one running count: 1 and 2 for the two submit-and-click pairs, 4 after an injected
// submit and a real click in one frame, 5 after a lone hand-made click. Only a hand-made click
// that follows a submit in the same frame is swallowed.
TEST_F(ButtonTest, ASubmitFollowedByAHandMadeClickIsOnePress) {
    // What a script helper does to "click" an object: a submit, then a click with fresh event data.
    auto clickByHand = [&] {
        // Execute calls the handler directly and skips the input queue, so the press has happened
        // when the helper returns and no frame is needed before the check. Each call gets event
        // data of its own, so nothing in the data links the click to the submit.
        PointerEventData submit(events.get());
        ExecuteEvents::Execute(button->gameObject()->ref(), submit, &ISubmitHandler::OnSubmit);
        PointerEventData click(events.get());
        ExecuteEvents::Execute(button->gameObject()->ref(), click, &IPointerClickHandler::OnPointerClick);
    };
    clickByHand();
    EXPECT_EQ(clicks, 1);
    // In the next frame the same helper presses again; a real click in the frame of a submit counts.
    Frames(1);
    // The frame before this call separates the pairs. Without it this submit and click would share
    // a frame with the first pair.
    clickByHand();
    EXPECT_EQ(clicks, 2);
    Frames(1);
    events->SetSelectedGameObject(button->gameObject()->ref());
    // Both go through the queue and are handled in the same frame, and both count: 2 + 2 = 4.
    events->InjectSubmit();
    Click({150, 120});
    Frames(1);
    EXPECT_EQ(clicks, 4);
    // A hand-made click alone presses too.
    Frames(1);
    // The frame just run keeps the injected submit from being paired with this click, which
    // therefore counts by itself.
    PointerEventData click(events.get());
    ExecuteEvents::Execute(button->gameObject()->ref(), click, &IPointerClickHandler::OnPointerClick);
    EXPECT_EQ(clicks, 5);
}

TEST_F(ButtonTest, SubmitShowsThePressedColourUntilTheNextFrame) {
    button->SetTargetGraphic(image);
    // `auto` makes a copy of the colour block, so the changes reach the button only through
    // SetColors.
    auto colors = button->colors();
    // With no fade the tint changes at once, which lets the test compare the exact colour right
    // after the submit instead of some blend on the way to it.
    colors.fadeDuration = 0;
    colors.pressedColor = {1, 0, 0, 1};
    button->SetColors(colors);
    Frames(1);
    PointerEventData submit(events.get());
    ExecuteEvents::Execute(button->gameObject()->ref(), submit, &ISubmitHandler::OnSubmit);
    EXPECT_EQ(image->rendererColor(), Color(1, 0, 0, 1));
    // Gives the button time to leave the pressed look. The check then asks only that the colour is
    // no longer the pressed one, not which colour follows.
    Frames(2);
    EXPECT_NE(image->rendererColor(), Color(1, 0, 0, 1));
}

// ---------------------------------------------------------------- Dropdown

class DropdownTest : public UiTest {
protected:
    // Builds the hierarchy the dropdown copies when it opens. The box spans y 400 to 440, and the
    // click positions in the tests follow from the rectangles set here.
    void SetUp() override {
        UiTest::SetUp();
        // A 200 x 40 dropdown at (100, 400) with a caption; its inactive template below it holds a
        // 30 high item (a toggle with a label and an icon).
        auto box = ImageAt("Dropdown", 100, 400, 200, 40);
        dropdown = box->gameObject()->AddComponent<Dropdown>();
        caption = MakeRect("Label", box->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0})->AddComponent<Text>();
        // Anchored to the box's bottom edge with its pivot at the top, so the template hangs from
        // y = 400 down to 250 and is as wide as the box.
        auto tmpl = MakeRect("Template", box->transform(), {0, 0}, {1, 0}, {0, 0}, {0, 150}, {0.5f, 1});
        tmpl->AddComponent<Image>();
        // Stretched along the template's top edge with its centre 15 below it: 400 - 15 = 385, so
        // the item covers y 370 to 400. The row positions in the tests start from this centre.
        auto item = MakeRect("Item", tmpl->transform(), {0, 1}, {1, 1}, {0, -15}, {0, 30});
        item->AddComponent<Image>();
        item->AddComponent<Toggle>();
        auto label = MakeRect("Item Label", item->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
        // A column 20 wide at the item's left edge, as high as the item.
        auto icon = MakeRect("Item Icon", item->transform(), {0, 0}, {0, 1}, {10, 0}, {20, 0});
        dropdown->templateRect = std::static_pointer_cast<RectTransform>(tmpl->transformRef());
        dropdown->captionText = caption;
        dropdown->itemText = label->AddComponent<Text>();
        dropdown->itemImage = icon->AddComponent<Image>();
        // Switched off only when it is complete; the list that opens is an object of its own, and
        // the template has to stay inactive throughout.
        tmpl->SetActive(false);
        sprite = Sprite::Create(std::make_shared<Texture2D>(4, 4));
        sprite->SetName("gem");
        // Only the middle option has a sprite, so the tests can check rows with an icon and rows
        // without one.
        dropdown->SetOptions({{"Low", nullptr}, {"Medium", sprite}, {"High", nullptr}});
        // Added after the options are set, so `values` holds only changes that a test makes
        // itself.
        dropdown->onValueChanged.AddListener([this](int v) { values.push_back(v); });
    }
    // Collects the rows of the open list by their toggles, in hierarchy order, which the tests
    // take as option order. Call it only while the dropdown is expanded, since it goes through
    // list() without a null check.
    std::vector<std::shared_ptr<GameObject>> Items() const {
        std::vector<std::shared_ptr<GameObject>> out;
        for (auto& t : dropdown->list()->GetComponentsInChildren<Toggle>())
            out.push_back(t->gameObject()->ref());
        return out;
    }
    std::shared_ptr<Dropdown> dropdown;
    std::shared_ptr<Text> caption;
    std::shared_ptr<Sprite> sprite;
    std::vector<int> values;
};

// Goes through a whole choice: open by click, check the rows against the options, pick the second,
// then pick it again. The click positions are the centre of the box, y = 420, and of the second
// row, y = 355.
TEST_F(DropdownTest, AClickOpensTheListAndClickingAnItemChoosesIt) {
    Frames(1);
    EXPECT_EQ(caption->text(), "Low");
    Click({200, 420});
    Frames(1);
    ASSERT_TRUE(dropdown->IsExpanded());
    auto items = Items();
    ASSERT_EQ(items.size(), 3u);
    // Items go down by the item's height from the template's item; the chosen one is on.
    const float ys[] = {385, 355, 325};
    for (size_t i = 0; i < 3; ++i) {
        // Corners 0 and 1 are the lower and upper left ones, so their mean y is the row's centre.
        // For the second row that is (340 + 370) / 2 = 355, one item height below 385.
        auto corners = RT(items[i])->GetWorldCorners();
        EXPECT_NEAR((corners[0].y + corners[1].y) / 2, ys[i], 0.01f) << i;
        EXPECT_EQ(items[i]->GetComponent<Toggle>()->isOn(), i == 0) << i;
        EXPECT_EQ(items[i]->GetComponentInChildren<Text>()->text(),
                  (std::vector<std::string>{"Low", "Medium", "High"})[i]);
    }
    // Index 0 is the background image on the item itself, index 1 the icon below it. The size
    // check has to come first, as the next line indexes the vector.
    auto icons = items[1]->GetComponentsInChildren<Image>();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[1]->sprite(), sprite);
    EXPECT_FALSE(items[0]->GetComponentsInChildren<Image>(true)[1]->enabled());  // no sprite, no icon

    // The second row covers y 340 to 370, so this picks option 1, "Medium".
    Click({200, 355});
    Frames(1);
    EXPECT_EQ(dropdown->value(), 1);
    EXPECT_EQ(values, std::vector<int>{1});
    EXPECT_EQ(caption->text(), "Medium");
    EXPECT_FALSE(dropdown->IsExpanded());
    // Closing has to remove both objects that opening created, the list and the blocker, and not
    // just hide them. One left behind would still be found by name.
    EXPECT_FALSE(GameObject::Find("Dropdown List"));
    EXPECT_FALSE(GameObject::Find("Blocker"));

    // Choosing the chosen item again closes the list without an event.
    Click({200, 420});
    Frames(1);
    // The rows stand where they stood the first time, whichever option is chosen, so y = 355 is
    // "Medium" again.
    Click({200, 355});
    Frames(1);
    EXPECT_EQ(values, std::vector<int>{1});
    EXPECT_FALSE(dropdown->IsExpanded());
}

TEST_F(DropdownTest, AClickElsewhereClosesTheListAndCancelDoesToo) {
    Click({200, 420});
    Frames(1);
    ASSERT_TRUE(dropdown->IsExpanded());
    // This point is outside the box and the list. The click closes the list and leaves the value
    // alone, so the listener hears nothing.
    Click({700, 100});
    Frames(1);
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_TRUE(values.empty());

    events->SetSelectedGameObject(dropdown->gameObject()->ref());
    events->InjectSubmit();
    Frames(1);
    ASSERT_TRUE(dropdown->IsExpanded());
    // Selects the dropdown again before the cancel, so that the cancel reaches it whatever opening
    // the list did to the selection.
    events->SetSelectedGameObject(dropdown->gameObject()->ref());
    events->InjectCancel();
    Frames(1);
    EXPECT_FALSE(dropdown->IsExpanded());
    // The template itself stays as it was.
    EXPECT_FALSE(dropdown->templateRect->gameObject()->activeSelf());
}

// Checks clamping and which calls notify. With three options the range is 0 to 2, so 7 becomes 2
// and -3 becomes 0. Only these two SetValue calls may appear in `values`; the later changes update
// value and caption silently.
TEST_F(DropdownTest, ValueStaysWithinTheOptions) {
    dropdown->SetValue(7);
    EXPECT_EQ(dropdown->value(), 2);
    dropdown->SetValue(-3);
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_EQ(values, (std::vector<int>{2, 0}));
    // Leaves the value at 1, which the single option set next can't hold, so SetOptions has to
    // bring it back to 0 and refresh the caption, again without an event.
    dropdown->SetValueWithoutNotify(1);
    EXPECT_EQ(caption->text(), "Medium");
    dropdown->SetOptions({{"Only", nullptr}});
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_EQ(caption->text(), "Only");
    // With no options left there is no text to show, and the caption becomes empty instead of
    // keeping "Only".
    dropdown->ClearOptions();
    EXPECT_EQ(caption->text(), "");
    EXPECT_EQ(values, (std::vector<int>{2, 0}));
}

TEST_F(DropdownTest, WithoutAUsableTemplateNothingOpens) {
    dropdown->SetInteractable(false);
    dropdown->Show();
    EXPECT_FALSE(dropdown->IsExpanded());
    dropdown->SetInteractable(true);
    // The template is inactive, so the search needs `true` to find its toggle. The immediate form
    // removes the toggle before the next Show, where a deferred one would leave it in place for
    // that call.
    Object::DestroyImmediate(dropdown->templateRect->gameObject()->GetComponentInChildren<Toggle>(true));
    dropdown->Show();
    EXPECT_FALSE(dropdown->IsExpanded());
    dropdown->templateRect = nullptr;
    dropdown->Show();
    EXPECT_FALSE(dropdown->IsExpanded());
    // Three refused calls leave two errors in the log, so not each refusal is reported as an
    // error.
    EXPECT_EQ(Logged(LogType::Error).size(), 2u);
}

TEST_F(DropdownTest, DisablingTheDropdownClosesItsList) {
    // Show builds the list within the call, so it can be checked without a frame in between.
    dropdown->Show();
    ASSERT_TRUE(dropdown->IsExpanded());
    dropdown->SetEnabled(false);
    EXPECT_FALSE(dropdown->IsExpanded());
    // The dropdown counts as closed at once, but its list object may last until the frame ends, so
    // the search by name comes after a frame.
    Frames(1);
    EXPECT_FALSE(GameObject::Find("Dropdown List"));
}

// ---------------------------------------------------------------- ContentSizeFitter

class FitterTest : public UiTest {};

// Starts from a 10 x 10 rectangle holding a 64 x 32 sprite, so a size of 10 means that the fitter
// left the axis alone and 64 that it took the sprite's width.
TEST_F(FitterTest, FitsEachAxisToTheContentsLayoutSize) {
    auto go = MakeRect("Icon", root(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10});
    auto image = go->AddComponent<Image>();
    image->SetSprite(Sprite::Create(std::make_shared<Texture2D>(64, 32)));
    auto fitter = go->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    Frames(1);
    EXPECT_EQ(RT(go)->rect().width, 64);
    EXPECT_EQ(RT(go)->rect().height, 10);  // unconstrained

    // A layout element's sizes come first; MinSize takes its minimum.
    auto element = go->AddComponent<LayoutElement>();
    // Differs from the sprite's height of 32, so a result of 48 can come only from the layout
    // element.
    element->preferredHeight = 48;
    element->minWidth = 20;
    fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->SetHorizontalFit(ContentSizeFitter::FitMode::MinSize);
    Frames(1);
    EXPECT_EQ(RT(go)->rect().width, 20);
    EXPECT_EQ(RT(go)->rect().height, 48);
    // The height drops to 0, not back to the sprite's 32: with ignoreLayout set, the fitter gets
    // no size from the image either. Nothing is called on the fitter here; the next frame picks
    // the change up.
    element->ignoreLayout = true;
    Frames(1);
    EXPECT_EQ(RT(go)->rect().width, 0);
    EXPECT_EQ(RT(go)->rect().height, 0);
}

// With anchors stretched across the 300 wide panel, the width is 300 + sizeDelta.x. The fitter
// therefore reaches a width w by storing w - 300: a text 50 wide gives a sizeDelta.x of -250.
// Needs the DejaVu font file at the path given below.
TEST_F(FitterTest, StretchedAnchorsAreSizedThroughTheSizeDeltaAndTextGrows) {
    auto parent = MakeRect("Panel", root(), {0, 0}, {0, 0}, {100, 100}, {300, 200}, {0, 0});
    auto go = MakeRect("Label", parent->transform(), {0, 0}, {1, 0}, {0, 0}, {0, 20}, {0.5f, 0});
    auto text = go->AddComponent<Text>();
    text->SetFont(Font::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    text->SetFontSize(20);
    text->SetText("short");
    auto fitter = go->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    // Runs the layout at once, so sizes can be read without a frame.
    Canvas::ForceUpdateCanvases();
    const float shortWidth = RT(go)->rect().width;
    EXPECT_NEAR(shortWidth, text->preferredWidth(), 0.01f);
    EXPECT_GT(shortWidth, 0);
    EXPECT_NEAR(RT(go)->sizeDelta().x, shortWidth - 300, 0.01f);  // anchors stay stretched
    EXPECT_EQ(RT(go)->anchorMax(), Vector2(1, 0));
    EXPECT_GT(RT(go)->rect().height, 0);
    // 26 characters instead of 5, so more than twice the width is a loose bound that doesn't
    // depend on exact glyph widths.
    text->SetText("a much longer line of text");
    Canvas::ForceUpdateCanvases();
    EXPECT_GT(RT(go)->rect().width, shortWidth * 2);
    // A disabled fitter leaves the size alone.
    fitter->SetEnabled(false);
    // With the fitter on, a single character would shrink the label far below the bound. The width
    // stays, which shows that it was not fitted again.
    text->SetText("x");
    Canvas::ForceUpdateCanvases();
    EXPECT_GT(RT(go)->rect().width, shortWidth * 2);
}

// The cast gets a number past the type system, so the setter has to check it at run time. A
// refused mode must leave the stored one unchanged.
TEST_F(FitterTest, BadFitModesAreRefused) {
    auto fitter = MakeRect("F", root(), {0, 0}, {0, 0}, {0, 0}, {5, 5})->AddComponent<ContentSizeFitter>();
    EXPECT_THROW(fitter->SetVerticalFit(static_cast<ContentSizeFitter::FitMode>(3)), std::invalid_argument);
    EXPECT_EQ(fitter->verticalFit(), ContentSizeFitter::FitMode::Unconstrained);
}

// ---------------------------------------------------------------- StandaloneInputModule

class InputModuleTest : public UiTest {
protected:
    // Record makes the target write each event it receives to `log` as "Target:" and the event's
    // name. The target covers 100 to 200 on both axes, so (150, 150) is its centre.
    void SetUp() override {
        UiTest::SetUp();
        Record(ImageAt("Target", 100, 100, 100, 100)->gameObject()->ref());
    }
};

// Down and up are both injected before the frame, and one frame has to deliver the whole sequence
// in this order, with the enter ahead of the press.
TEST_F(InputModuleTest, AnEnabledModuleDeliversTheInputAsTheEventSystemDid) {
    auto module = events->gameObject()->AddComponent<StandaloneInputModule>();
    EXPECT_TRUE(module->IsActiveModule());
    Click({150, 150});
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"Target:enter", "Target:down", "Target:potential", "Target:up",
                                             "Target:click1"}));
}

TEST_F(InputModuleTest, ADisabledModuleReadsNothingAndEndsThePressInProgress) {
    auto module = events->gameObject()->AddComponent<StandaloneInputModule>();
    // Leaves a press open, with no release, and clears the log so that it holds only what
    // disabling the module causes.
    events->InjectPointerDown({150, 150});
    Frames(1);
    log.clear();
    module->SetEnabled(false);
    EXPECT_FALSE(module->IsActiveModule());
    // Checked without a frame: disabling ends the press within the call. The target gets its up
    // and exit but no click, so switching input off can't trigger a button.
    EXPECT_EQ(log, (std::vector<std::string>{"Target:up", "Target:exit"}));
    log.clear();
    Click({150, 150});
    Frames(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(events->pendingInputCount(), 0u);  // dropped, not kept for later
    // Enabling again must not replay the click made while the module was off. Only the fresh click
    // after it arrives.
    module->SetEnabled(true);
    Frames(1);
    EXPECT_TRUE(log.empty());
    Click({150, 150});
    Frames(1);
    EXPECT_EQ(log.back(), "Target:click1");
}

// ---------------------------------------------------------------- SpriteAtlas

class SpriteAtlasTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterUiComponents();
    }
    // Encodes a plain white image of the given size. The tests look at sizes and rectangles, not
    // at the picture.
    static std::vector<uint8_t> Png(int w, int h) {
        return ScreenCapture::EncodePng(
            std::vector<Color32>(static_cast<size_t>(w * h), {255, 255, 255, 255}), w, h);
    }
    // Wraps a sprite list in an atlas document. `sprites` is pasted in as it stands, so a test can
    // pass a faulty list on purpose. The 50 pixels per unit is what the bundle test later expects
    // to find on a sprite.
    static std::string Atlas(const std::string& sprites, const std::string& texture = "ui/icons.png") {
        return R"({"texture": {"asset": ")" + texture + R"("}, "pixelsPerUnit": 50, "sprites": )" + sprites +
               "}";
    }
};

// Covers the way from bundle to sprite. The 64 x 32 texture is split into two 32 x 32 sprites, so
// the shield, 32 + 32 = 64, ends exactly at the right edge and is still accepted.
TEST_F(SpriteAtlasTest, LoadsFromABundleWithItsSpritesCutFromTheTexture) {
    EXPECT_EQ(AssetKindForFileName("ui/Icons.SPRITEATLAS"), AssetKind::SpriteAtlas);
    EXPECT_STREQ(AssetKindName(AssetKind::SpriteAtlas), "sprite atlas");
    AssetBundleBuilder builder("ui");
    builder.Add(AssetKind::Texture, "ui/icons.png", Png(64, 32));
    builder.Add(AssetKind::SpriteAtlas, "ui/icons.spriteatlas",
                Atlas(R"([{"name": "sword", "rect": [0, 0, 32, 32], "pivot": [0.5, 0]},
                          {"name": "shield", "rect": [32, 0, 32, 32], "border": [4, 4, 4, 4]}])"));
    // 48 + 32 = 80 goes past the texture's width of 64. The bundle still builds and loads; the
    // fault comes up only when this asset is asked for.
    builder.Add(AssetKind::SpriteAtlas, "ui/broken.spriteatlas",
                Atlas(R"([{"name": "off", "rect": [48, 0, 32, 32]}])"));
    auto bundle = AssetBundle::LoadFromMemory(builder.Build());
    ASSERT_TRUE(bundle);
    auto atlas = bundle->LoadAsset<SpriteAtlas>("ui/icons.spriteatlas");
    ASSERT_TRUE(atlas);
    // The name is the file name without directory and extension.
    EXPECT_EQ(atlas->name(), "icons");
    EXPECT_EQ(atlas->spriteCount(), 2);
    auto shield = atlas->GetSprite("shield");
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->rect().x, 32);
    EXPECT_EQ(shield->border(), Vector4(4, 4, 4, 4));
    EXPECT_EQ(shield->pixelsPerUnit(), 50);
    // Compares pointers: the atlas has to share the texture the bundle hands out, not decode a
    // second copy.
    EXPECT_EQ(shield->texture(), bundle->LoadAsset<Texture2D>("ui/icons.png"));
    EXPECT_EQ(atlas->GetSprite("sword")->normalizedPivot(), Vector2(0.5f, 0));
    // Sprite names are matched by case, unlike the file extension at the top of the test.
    EXPECT_FALSE(atlas->GetSprite("Sword"));
    auto all = atlas->GetSprites();
    ASSERT_EQ(all.size(), 2u);
    // Sprites keep the document's order, and both ways of asking return the same object.
    EXPECT_EQ(all[1], shield);
    // A sprite outside the texture refuses the asset, naming it.
    EXPECT_FALSE(bundle->LoadAsset("ui/broken.spriteatlas"));
    ASSERT_EQ(Logged(LogType::Error).size(), 1u);
    EXPECT_NE(Logged(LogType::Error)[0].find("ui/broken.spriteatlas"), std::string::npos);
    bundle->Unload(true);
}

TEST_F(SpriteAtlasTest, TemplatesNameAtlasSpritesInTheResourcesDirectory) {
    testing_support::TempDir dir;
    // Resolve looks names up below this global path, so it has to be set before the first call.
    Application::resourcesPath = dir.str();
    const auto png = Png(16, 8);
    dir.Write("ui/icons.png", std::string(png.begin(), png.end()));
    dir.Write("ui/icons.spriteatlas",
              R"({"texture": {"asset": "ui/icons.png"}, "sprites": [)"
              R"({"name": "a", "rect": [0, 0, 8, 8]}, {"name": "b", "rect": [8, 0, 8, 8]}]})");
    // The part before # names the atlas file, the part after it the sprite within that atlas.
    auto b = Sprite::Resolve("ui/icons.spriteatlas#b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->rect().x, 8);
    EXPECT_EQ(Sprite::Resolve("ui/icons.spriteatlas#a")->texture(), b->texture());  // one atlas, loaded once
    EXPECT_FALSE(Sprite::Resolve("ui/icons.spriteatlas#c"));
    EXPECT_FALSE(Sprite::Resolve("ui/none.spriteatlas#a"));
    EXPECT_TRUE(Logged(LogType::Error).size() >= 1u);  // the missing atlas is reported
}

// Answers with the three outcomes Decode has to tell apart: a 16 x 16 texture, an object of
// another type, and nothing. The texture is the same on each call, and its size sets the limit for
// the rectangles below.
class TextureResolver : public AssetResolver {
public:
    std::shared_ptr<Object> Resolve(const std::string& name) override {
        if (name == "tex") return texture;
        if (name == "text") return std::make_shared<Object>();
        return nullptr;
    }
    std::string Describe() const override { return "the test"; }
    std::shared_ptr<Texture2D> texture = std::make_shared<Texture2D>(16, 16);
};

// Each case has one fault, and `where` is the piece of the message that must point to it. Among
// them are a rectangle of three numbers, a repeated name, a rectangle reaching 12 + 8 = 20 in a 16
// wide texture, and a border of 9 in an 8 x 8 sprite.
TEST_F(SpriteAtlasTest, BadDocumentsAreRefusedNamingTheField) {
    TextureResolver resolver;
    const std::string ok = R"([{"name": "a", "rect": [0, 0, 8, 8]}])";
    struct Case {
        std::string json, where;
    } cases[] = {
        {"[]", "$"},
        {"{\"sprites\": []}", "$.texture"},
        {Atlas(ok, "missing"), "no asset \"missing\""},
        {Atlas(ok, "text"), "is not a texture"},
        {Atlas(R"([{"name": "a", "rect": [0, 0, 8]}])", "tex"), "$.sprites[0].rect"},
        {Atlas(R"([{"name": "a", "rect": [0, 0, 8, 8]}, {"name": "a", "rect": [8, 8, 8, 8]}])", "tex"),
         "$.sprites[1].name"},
        {Atlas(R"([{"name": "", "rect": [0, 0, 8, 8]}])", "tex"), "$.sprites[0].name"},
        {Atlas(R"([{"name": "a", "rect": [12, 0, 8, 8]}])", "tex"), "$.sprites[0]"},
        {Atlas(R"([{"name": "a", "rect": [0, 0, 8, 8], "scale": 2}])", "tex"), "$.sprites[0].scale"},
        {Atlas(R"([{"name": "a", "rect": [0, 0, 8, 8], "border": [0, 0, 9, 0]}])", "tex"), "$.sprites[0]"},
    };
    for (const Case& c : cases) {
        try {
            SpriteAtlas::Decode(c.json, "src", &resolver);
            // Reached only if Decode accepts the document. An exception of another type isn't
            // caught here and fails the test as well.
            ADD_FAILURE() << c.json;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
    // The document is valid, but without a resolver its texture can't be found, which must be an
    // AssetError too and not a crash.
    EXPECT_THROW(SpriteAtlas::Decode(Atlas(ok, "tex"), "src", nullptr), AssetError);
    std::string many = "[";
    // `<=` makes one sprite more than allowed. The names differ and each rectangle fits the
    // texture, so the number of sprites is what breaks the rules.
    for (size_t i = 0; i <= SpriteAtlas::kMaxSprites; ++i)
        many +=
            std::string(i ? "," : "") + R"({"name": "s)" + std::to_string(i) + R"(", "rect": [0, 0, 1, 1]})";
    EXPECT_THROW(SpriteAtlas::Decode(Atlas(many + "]", "tex"), "src", &resolver), AssetError);
    // The counterpart to the refusals: the same document and resolver do decode when nothing is
    // wrong with them.
    EXPECT_EQ(SpriteAtlas::Decode(Atlas(ok, "tex"), "src", &resolver)->spriteCount(), 1);
}

// ---------------------------------------------------------------- UIFlippable

TEST_F(FitterTest, AFlippableMirrorsTheMeshAboutTheRectangleCentreKeepingTheWinding) {
    // The pivot at (0, 0) puts the local origin in the lower left corner, so position / size runs
    // from 0 to 1 across the rectangle.
    auto go = MakeRect("Flip", root(), {0, 0}, {0, 0}, {100, 100}, {40, 20}, {0, 0});
    auto image = go->AddComponent<Image>();
    image->SetSprite(Sprite::Create(std::make_shared<Texture2D>(4, 4)));
    auto flip = go->AddComponent<UIFlippable>();
    // Twice the triangle's area, with a sign that tells its winding; `t` is the position of its
    // first index, not the triangle's number. For (0,0), (0,20), (40,20) it gives 0 * 20 - 20 * 40
    // = -800, and with the last two swapped +800.
    auto signedArea = [](const UIMesh& m, size_t t) {
        Vector3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                c = m.vertices[m.indices[t + 2]].position;
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    // Each corner's uv tells where it was: the rectangle is 0..40 x 0..20 in local space.
    struct Case {
        bool horizontal, vertical;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    float unflipped = 0;  // the image's own winding
    for (const Case& c : cases) {
        flip->SetHorizontal(c.horizontal);
        flip->SetVertical(c.vertical);
        // Rebuilds the mesh at once with the flags just set, so no frame is needed.
        image->Rebuild();
        const UIMesh& m = image->mesh();
        ASSERT_EQ(m.triangleCount(), 2);
        for (int i : m.indices) {
            const UIVertex& v = m.vertices[static_cast<size_t>(i)];
            const float u = v.position.x / 40, w = v.position.y / 20;
            // Flipped horizontally, the corner at x = 40 has u = 1 and must carry the uv 0 that
            // belonged to the left edge.
            EXPECT_NEAR(v.uv0.x, c.horizontal ? 1 - u : u, 1e-4f) << c.horizontal << c.vertical;
            EXPECT_NEAR(v.uv0.y, c.vertical ? 1 - w : w, 1e-4f) << c.horizontal << c.vertical;
        }
        // Taken in the first pass only, so the unflipped case has to stay first in the array. 0
        // means not yet set, as a real triangle's area is never 0.
        if (unflipped == 0) unflipped = signedArea(m, 0);
        for (size_t t = 0; t < m.indices.size(); t += 3)
            EXPECT_GT(signedArea(m, t) * unflipped, 0) << c.horizontal << c.vertical;  // same winding
    }
}

}  // namespace
}  // namespace ui_test
