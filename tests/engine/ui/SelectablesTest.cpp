// Controls driven by injected input: sliders, toggles, scroll rects and input fields.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ITextTarget.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace ui_test {
namespace {

// Drives sliders, toggles, scroll views and input fields through the event system and checks the
// state and callbacks that result. Each fixture builds its control on the canvas of UiTest; where
// callbacks matter, a listener collects their arguments in a vector, so a test can check the
// number and order of changes as well as the final value. Input is injected first, then at least
// one frame runs, and only then are the results read. A test that prepares a control from code may
// clear the vector first, so that only the player's input is counted. Navigation is checked
// without input, by asking a control for its neighbours.
std::shared_ptr<RectTransform> RTRef(const std::shared_ptr<GameObject>& go) {
    return std::static_pointer_cast<RectTransform>(go->transformRef());
}

// The slider spans x = 100 to x = 300, so with the default direction a press at x stands for (x -
// 100) / 200 of the range.
class SliderTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A 200 x 20 slider at (100, 100) with a fill and a 20 x 20 handle in a stretched area.
        auto go = ImageAt("Slider", 100, 100, 200, 20);
        slider = go->gameObject()->AddComponent<Slider>();
        auto fill = MakeRect("Fill", go->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
        auto area = MakeRect("Handle Area", go->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
        // Pinned to the left edge of the area at full height and 20 wide. The slider shows its
        // value by moving these anchors, so the position follows from the value and not from a
        // stored offset.
        handle = MakeRect("Handle", area->transform(), {0, 0}, {0, 1}, {0, 0}, {20, 0});
        handle->AddComponent<Image>();
        slider->SetFillRect(RTRef(fill));
        slider->SetHandleRect(RTRef(handle));
        // Added last, so nothing the setup does to the slider ends up in values.
        slider->onValueChanged.AddListener([this](float v) { values.push_back(v); });
    }
    // Presses at the first x, moves through the others and releases at the last, all at y = 110,
    // halfway up the slider. With a single x it is a press and release without movement. The list
    // must not be empty, because its first and last elements are read directly.
    void Drag(std::initializer_list<float> xs) {
        auto it = xs.begin();
        events->InjectPointerDown({*it, 110});
        for (++it; it != xs.end(); ++it)
            events->InjectPointerMove({*it, 110});
        events->InjectPointerUp({*(xs.end() - 1), 110});
        Frames(1);
    }
    std::shared_ptr<Slider> slider;
    std::shared_ptr<GameObject> handle;
    std::vector<float> values;
};

// The handle starts centred on x = 100 and covers 90 to 110, so the press at 150 misses it and the
// value jumps there: 50 / 200 = 0.25. The move to 250 gives 0.75. The move to 400 lies past the
// right end and is clamped to exactly 1. The release adds no fourth change.
TEST_F(SliderTest, PressAndDragSetTheValueAlongTheSlider) {
    Drag({150, 250, 400});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 0.25f, 1e-5f);
    EXPECT_NEAR(values[1], 0.75f, 1e-5f);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_EQ(slider->fillRect()->anchorMax(), Vector2(1, 1));
    EXPECT_EQ(RT(handle)->anchorMin().x, 1.0f);
    // The handle sits at the value: centred on x = 300.
    EXPECT_NEAR(RT(handle)->GetWorldCorners()[0].x, 290, 1e-3f);
    // Pressing a control also selects it.
    EXPECT_EQ(events->currentSelectedGameObject().get(), slider->gameObject());
}

TEST_F(SliderTest, GrabbingTheHandleKeepsTheOffset) {
    slider->SetValue(0.5f);  // handle centred on x = 200
    // SetValue notifies the listener as well; without this the 0.5 would be counted with the drag.
    values.clear();
    // The press at 205 is on the handle, 5 to the right of its centre, and changes nothing. The
    // move to 215 puts the centre at 210, which gives 110 / 200 = 0.55. If the offset were lost
    // the result would be 0.575, and the press would have reported a change of its own.
    Drag({205, 215});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], 0.55f, 1e-5f);
}

TEST_F(SliderTest, WholeNumbersReversedDirectionAndInteractable) {
    slider->SetMinValue(0);
    slider->SetMaxValue(10);
    slider->SetWholeNumbers(true);
    values.clear();
    // 63 / 200 of the range 0 to 10 is 3.15, which rounds to 3.
    Drag({163});
    EXPECT_FLOAT_EQ(slider->value(), 3.0f);
    slider->SetDirection(Slider::Direction::RightToLeft);
    Drag({145});
    EXPECT_FLOAT_EQ(slider->value(), 8.0f);  // 7.75: 0.775 from the right end, rounded
    // Reversed, the fill grows from the right end, so its left anchor moves: 1 - 8 / 10 = 0.2.
    EXPECT_FLOAT_EQ(slider->fillRect()->anchorMin().x, 0.2f);
    // A group on the slider's own object is enough to block it. The press at 290 would otherwise
    // have moved the value away from 8.
    slider->gameObject()->AddComponent<CanvasGroup>()->SetInteractable(false);
    Drag({290});
    EXPECT_FLOAT_EQ(slider->value(), 8.0f);
    // Reversing the direction kept the value and raised no event, and the blocked press raised
    // none either.
    EXPECT_EQ(values, (std::vector<float>{3.0f, 8.0f}));
    // The group stops the player, not code: SetValue still works, clamped to the maximum.
    slider->SetValue(99);
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
}

class ToggleTest : public UiTest {
protected:
    // The listener is attached after the graphic and group are set, so joining a group is not
    // recorded. Each change is stored as the name with + for on or - for off, which keeps the
    // order across several toggles in one list.
    std::shared_ptr<Toggle> MakeToggle(const std::string& name, float x, std::shared_ptr<ToggleGroup> group) {
        auto img = ImageAt(name, x, 0, 50, 50);
        auto check = ImageAt(name + "Check", 10, 10, 30, 30, img->transform());
        auto t = img->gameObject()->AddComponent<Toggle>();
        t->SetGraphic(check);
        t->SetGroup(group);
        t->onValueChanged.AddListener([this, name](bool on) { changes.push_back(name + (on ? "+" : "-")); });
        return t;
    }
    // The first corner is the lower-left one, so adding 25 gives the centre of the 50 x 50 toggle.
    // The check image, 10 to 40 inside its parent, covers that point too.
    void ClickOn(const std::shared_ptr<Toggle>& t) {
        auto c = RT(t->gameObject()->ref())->GetWorldCorners();
        Click({c[0].x + 25, c[0].y + 25});
        Frames(1);
    }
    std::vector<std::string> changes;
};

TEST_F(ToggleTest, AGroupKeepsExactlyOneOn) {
    auto group = GameObject::Create("Group")->AddComponent<ToggleGroup>();
    auto a = MakeToggle("A", 0, group);
    auto b = MakeToggle("B", 100, group);
    auto c = MakeToggle("C", 200, group);
    // Switched on before the first frame, so the group already has a member on when its Start
    // runs. The resulting "A+" is cleared below.
    a->SetIsOn(true);
    changes.clear();
    ClickOn(b);
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(a->isOn());
    // The toggle being replaced reports first, then the new one.
    EXPECT_EQ(changes, (std::vector<std::string>{"A-", "B+"}));
    // The one that is on cannot be switched off by the player.
    changes.clear();
    ClickOn(b);
    EXPECT_TRUE(b->isOn());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(group->GetFirstActiveToggle(), b);
    // Unless the group allows it.
    group->SetAllowSwitchOff(true);
    ClickOn(b);
    EXPECT_FALSE(group->AnyTogglesOn());
    // The checkmark shows the state, fading over a tenth of a second.
    Frames(5);
    // The fade changes only the renderer's colour, which is why the test reads rendererColor.
    EXPECT_FLOAT_EQ(b->graphic()->rendererColor().a, 0.0f);
    ClickOn(c);
    Frames(5);
    EXPECT_FLOAT_EQ(c->graphic()->rendererColor().a, 1.0f);
}

TEST_F(ToggleTest, GroupStartsWithOneOnAndSetAllOffIgnoresTheRule) {
    auto group = GameObject::Create("Group")->AddComponent<ToggleGroup>();
    auto a = MakeToggle("A", 0, group);
    auto b = MakeToggle("B", 100, group);
    Frames(1);  // the group's Start turns the first member on
    EXPECT_TRUE(a->isOn());
    EXPECT_FALSE(b->isOn());
    // Leaves the group with none on although switching off is not allowed; that rule holds back
    // clicks, not this call.
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(ToggleTest, WithoutAGroupClicksAndSubmitsFlip) {
    auto t = MakeToggle("T", 0, nullptr);
    ClickOn(t);
    EXPECT_TRUE(t->isOn());
    events->InjectSubmit();  // the click selected it
    Frames(1);
    EXPECT_FALSE(t->isOn());
    // Turns it on again without an entry in changes, which still holds only the click and the
    // submit.
    t->SetIsOnWithoutNotify(true);
    EXPECT_EQ(changes, (std::vector<std::string>{"T+", "T-"}));
    t->SetInteractable(false);
    // Had the click been taken, the toggle would now be off.
    ClickOn(t);
    EXPECT_TRUE(t->isOn());
}

class ScrollRectTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A 200 x 200 view at (100, 100) showing the top of a 200 x 600 column.
        auto view = ImageAt("View", 100, 100, 200, 200);
        view->gameObject()->AddComponent<RectMask2D>();
        scroll = view->gameObject()->AddComponent<ScrollRect>();
        // Anchor and pivot are both the top-left corner, so y = 0 shows the top of the column. A
        // larger y moves the content up and reveals what is below, as far as 600 - 200 = 400.
        auto content = MakeRect("Content", view->transform(), {0, 1}, {0, 1}, {0, 0}, {200, 600}, {0, 1});
        scroll->content = RTRef(content);
        scroll->horizontal = false;
        scroll->movementType = ScrollRect::MovementType::Clamped;
        scroll->inertia = false;
    }
    float y() const { return scroll->content->anchoredPosition().y; }
    // The content moves by dy, counted from y = 170, where the drag starts; the first 20 only pass
    // the threshold. The pointer also goes 30 to the right, so a test can see that the horizontal
    // axis stays put.
    void DragBy(float dy) {
        events->InjectPointerDown({200, 150});
        events->InjectPointerMove({200, 170});  // past the drag threshold: the drag starts here
        events->InjectPointerMove({230, 170 + dy});
        events->InjectPointerUp({230, 170 + dy});
        Frames(1);
    }
    std::shared_ptr<ScrollRect> scroll;
};

TEST_F(ScrollRectTest, DragMovesTheContentWithinItsEnds) {
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-5f);  // at the top
    DragBy(130);
    EXPECT_FLOAT_EQ(y(), 130);
    EXPECT_FLOAT_EQ(scroll->content->anchoredPosition().x, 0);  // horizontal scrolling is off
    // From 130 this would reach 1130; Clamped stops it at the end.
    DragBy(1000);
    EXPECT_FLOAT_EQ(y(), 400);  // 600 - 200: the bottom end
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-5f);
    DragBy(-5000);
    EXPECT_FLOAT_EQ(y(), 0);
}

TEST_F(ScrollRectTest, WheelStepsMoveByTheSensitivity) {
    scroll->scrollSensitivity = 20;
    std::vector<Vector2> positions;
    scroll->onValueChanged.AddListener([&](Vector2 p) { positions.push_back(p); });
    // A frame with the listener attached and nothing moving. The single entry expected below
    // therefore belongs to the wheel.
    Frames(1);
    events->InjectScroll({150, 150}, {0, -3});  // towards the user: further down the column
    Frames(1);
    // Three steps of 20 each.
    EXPECT_FLOAT_EQ(y(), 60);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0].y, 1 - 60 / 400.0f, 1e-5f);
    // Ten steps back would end at 60 - 200 = -140, so the content stops at the top.
    events->InjectScroll({150, 150}, {0, 10});
    Frames(1);
    EXPECT_FLOAT_EQ(y(), 0);
    // Takes effect at once, with no frame in between: half of the 400 that can be scrolled.
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(y(), 200);
}

TEST_F(ScrollRectTest, ElasticContentSpringsBackAfterRelease) {
    scroll->movementType = ScrollRect::MovementType::Elastic;
    DragBy(-100);
    EXPECT_LT(y(), 0);
    EXPECT_GT(y(), -100);  // pulled past the end it follows less than the pointer
    Frames(60);
    EXPECT_NEAR(y(), 0, 0.5f);
}

// Frames run between the moves, unlike in DragBy, so the content travels over time and has a speed
// when released. The position is read one frame after the release, and any growth from there is
// inertia alone.
TEST_F(ScrollRectTest, InertiaKeepsItMovingAfterTheDrag) {
    scroll->inertia = true;
    events->InjectPointerDown({200, 150});
    events->InjectPointerMove({200, 170});
    Frames(1);
    events->InjectPointerMove({200, 200});
    Frames(1);
    events->InjectPointerUp({200, 200});
    Frames(1);
    float released = y();
    Frames(3);
    EXPECT_GT(y(), released);
    EXPECT_LE(y(), 400);
}

// Stands in for a text component: it is a Graphic, so the field can take it as its label, and it
// keeps the string it is given, so a test can read what the field displays.
class FakeText : public Graphic, public ITextTarget {
public:
    void SetText(const std::string& t) override { text = t; }
    std::string GetText() const override { return text; }
    std::string text;
};

class InputFieldTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto img = ImageAt("Field", 0, 0, 300, 40);
        field = img->gameObject()->AddComponent<InputField>();
        label = MakeRect("Text", img->transform(), {0, 0}, {1, 1}, {0, 0}, {0, 0})->AddComponent<FakeText>();
        placeholder = ImageAt("Placeholder", 0, 0, 10, 10, img->transform());
        field->SetTextComponent(label);
        field->SetPlaceholder(placeholder);
        field->onEndEdit.AddListener([this](const std::string& t) { ended.push_back(t); });
    }
    // Clicks inside the field but just off the 10 x 10 placeholder, whose right and upper edges do
    // not count as part of it.
    void Focus() {
        Click({10, 10});
        Frames(1);
    }
    // Returns the whole text of the field after a frame, not just what was added. The field must
    // be focused for the typing to count.
    std::string Type(const std::string& s) {
        events->InjectText(s);
        Frames(1);
        return field->text();
    }
    std::shared_ptr<InputField> field;
    std::shared_ptr<FakeText> label;
    std::shared_ptr<Image> placeholder;
    std::vector<std::string> ended;
};

TEST_F(InputFieldTest, ContentTypesDecideWhichCharactersAreTaken) {
    struct Case {
        InputField::ContentType type;
        const char* typed;
        const char* expected;
    };
    // Characters that do not fit are dropped one by one and the rest kept. A minus is taken only
    // at the front of a number, and a second decimal point is refused. The email case drops the
    // repeated dot and the second @. Name capitalises the start of each word, merges the double
    // space and keeps only the first apostrophe.
    const Case cases[] = {
        {InputField::ContentType::Standard, "Hello, World!", "Hello, World!"},
        {InputField::ContentType::IntegerNumber, "-12a3-4", "-1234"},
        {InputField::ContentType::DecimalNumber, "3.1.4-", "3.14"},
        {InputField::ContentType::Alphanumeric, "ab_c 12!\xC3\xA9", "abc12"},
        {InputField::ContentType::Pin, "12-34", "1234"},
        {InputField::ContentType::EmailAddress, "a..b@@c.d", "a.b@c.d"},
        {InputField::ContentType::Name, "john  o'ne'il", "John O'neil"},
    };
    Focus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The field stays focused through all cases, so the text of the last one has to go before
        // the next is typed.
        field->SetTextWithoutNotify("");
        field->SetContentType(c.type);
        EXPECT_EQ(Type(c.typed), c.expected);
    }
    // Text set from code is filtered the same way.
    field->SetContentType(InputField::ContentType::IntegerNumber);
    field->SetText("12ab-3");
    EXPECT_EQ(field->text(), "123");
    // A lone lead byte is not valid UTF-8. It is refused with an exception rather than filtered,
    // and the old text stays.
    EXPECT_THROW(field->SetText("\xC3"), std::invalid_argument);
    EXPECT_EQ(field->text(), "123");
}

TEST_F(InputFieldTest, EditingKeysLimitAndEndingTheEdit) {
    std::vector<std::string> values;
    field->onValueChanged.AddListener([&](const std::string& t) { values.push_back(t); });
    field->SetCharacterLimit(4);
    Focus();
    EXPECT_TRUE(field->isFocused());
    // Focus alone does not hide the placeholder; it goes once there is text.
    EXPECT_TRUE(placeholder->enabled());
    // The literals are split because d, e and f are hex digits and would be read as part of the
    // \xA9 escape.
    EXPECT_EQ(Type("ab\xC3\xA9"
                   "def"),
              "ab\xC3\xA9"
              "d");  // four characters, one of them two bytes
    EXPECT_FALSE(placeholder->enabled());
    EXPECT_EQ(label->text,
              "ab\xC3\xA9"
              "d");
    // The caret starts after the d. Two steps left put it between b and the accented letter;
    // Backspace removes b and Delete removes both bytes of that letter, leaving "ad". All five
    // keys are handled in order within one frame, and Return ends the edit.
    events->InjectKey(UIKey::LeftArrow);
    events->InjectKey(UIKey::LeftArrow);
    events->InjectKey(UIKey::Backspace);
    events->InjectKey(UIKey::Delete);
    events->InjectKey(UIKey::Return);
    Frames(1);
    EXPECT_EQ(field->text(), "ad");
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"ad"}));
    EXPECT_EQ(values.back(), "ad");
    // Typing while not focused changes nothing.
    EXPECT_EQ(Type("zz"), "ad");
}

TEST_F(InputFieldTest, EscapeRestoresTheTextAndLosingTheSelectionEndsTheEdit) {
    field->SetText("keep");
    Focus();
    Type("XY");
    // Focusing put the caret at the end, so typing appends.
    EXPECT_EQ(field->text(), "keepXY");
    events->InjectKey(UIKey::Escape);
    Frames(1);
    EXPECT_EQ(field->text(), "keep");
    EXPECT_TRUE(field->wasCanceled());
    // A cancelled edit still reports its end, with the restored text.
    EXPECT_EQ(ended, (std::vector<std::string>{"keep"}));

    Focus();
    Type("!");
    Click({500, 500});  // a press elsewhere drops the selection
    Frames(1);
    EXPECT_FALSE(field->isFocused());
    // Losing the selection, unlike Escape, keeps what was typed.
    EXPECT_EQ(ended.back(), "keep!");
}

TEST_F(InputFieldTest, PasswordsAreShownMaskedAndReadOnlyFieldsRefuseTyping) {
    field->SetContentType(InputField::ContentType::Password);
    Focus();
    Type("s3cret");
    EXPECT_EQ(field->text(), "s3cret");
    // Only the label is masked, with one asterisk for each character; the field's own text stays
    // readable to code.
    EXPECT_EQ(label->text, "******");
    field->SetReadOnly(true);
    EXPECT_EQ(Type("x"), "s3cret");
    EXPECT_THROW(field->SetTextComponent(placeholder), std::invalid_argument);  // an image shows no text
}

class NavigationTest : public UiTest {
protected:
    std::shared_ptr<Selectable> At(const std::string& name, float x, float y) {
        return ImageAt(name, x, y, 50, 50)->gameObject()->AddComponent<Selectable>();
    }
};

// Right lies straight to the right of From and Up straight above it, with nothing to the left or
// below. The explicit links point elsewhere on purpose, left to Up and down to Right, and are set
// in every mode, so a mode that wrongly used them would show it. A dash means no neighbour.
TEST_F(NavigationTest, EachModeFindsTheNeighboursOnItsAxesOrTheExplicitOnes) {
    auto from = At("From", 300, 300);
    auto right = At("Right", 450, 300);
    auto up = At("Up", 300, 450);
    auto nameOf = [](const std::shared_ptr<Selectable>& s) { return s ? s->name() : std::string("-"); };
    using Mode = Navigation::Mode;
    struct Case {
        Mode mode;
        const char* leftRightUpDown;
    };
    for (Case c : {Case{Mode::Automatic, "- Right Up -"}, Case{Mode::Horizontal, "- Right - -"},
                   Case{Mode::Vertical, "- - Up -"}, Case{Mode::None, "- - - -"},
                   Case{Mode::Explicit, "Up - - Right"}}) {
        Navigation nav;
        nav.mode = c.mode;
        nav.selectOnLeft = up;
        nav.selectOnDown = right;
        from->SetNavigation(nav);
        EXPECT_EQ(nameOf(from->FindSelectableOnLeft()) + " " + nameOf(from->FindSelectableOnRight()) + " " +
                      nameOf(from->FindSelectableOnUp()) + " " + nameOf(from->FindSelectableOnDown()),
                  c.leftRightUpDown)
            << static_cast<int>(c.mode);
    }
}

}  // namespace
}  // namespace ui_test
