// Sorting orders tied to panels, sprite animations, link underlines, the UI shield, spinning a
// model by drag and nested scroll views, with input injected into the event system.

#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Font.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"
#include "ui/BriskButton.h"
#include "ui/NestedScrollRect.h"
#include "ui/OrderInLayer.h"
#include "ui/ShieldUI.h"
#include "ui/SpinWithMouse.h"
#include "ui/TextLick.h"
#include "ui/UIEffectOrderInLayer.h"
#include "ui/UISpriteAnimation.h"

using namespace kestrel;
using namespace ardenvale;

namespace {

// Exercises small UI components one at a time: a test builds objects under the canvas, adds the
// component, runs frames and compares renderer orders, sprites, texts, rotations or scroll
// positions. Much of what the components do happens in a frame's update, and injected input is
// delivered only on the next frame, so a Run() or Step() has to precede the expectations that
// depend on them. The derived fixtures add a three-frame animation, loaded fonts or a pair of
// nested scroll views on top of this one.
class WidgetsFxTest : public ui_test::UiTest {
protected:
    // An effect object with two renderers in its subtree (and one inactive, not collected), under
    // `parent`.
    std::shared_ptr<GameObject> Effect(Transform* parent) {
        auto go = GameObject::Create("Effect");
        go->transform()->SetParent(parent, false);
        go->AddComponent<MeshRenderer>();
        auto child = GameObject::Create("Child");
        child->transform()->SetParent(go->transform(), false);
        child->AddComponent<MeshRenderer>();
        auto off = GameObject::Create("Off");
        off->transform()->SetParent(go->transform(), false);
        // The odd value serves as a marker: if it is still -7 later, the component has left the
        // inactive renderer alone.
        off->AddComponent<MeshRenderer>()->sortingOrder = -7;
        off->SetActive(false);
        return go;
    }
    // Passes true to include inactive children, so the list reads root, "Child", "Off", and a
    // wrongly changed inactive renderer would show up in it.
    static std::vector<int> Orders(const GameObject& go) {
        std::vector<int> out;
        for (auto& r : go.GetComponentsInChildren<Renderer>(true))
            out.push_back(r->sortingOrder);
        return out;
    }
};

}  // namespace

// The panel has order 10. Below gives 10 - 1 = 9 and Above 10 + 1 = 11, both ignoring mIndex,
// while Depth applies mIndex itself, 4. After OnPanelChange(20) the results are 19, 21 and, for
// Depth, the panel's order 20 itself.
TEST_F(WidgetsFxTest, OrderInLayerPlacesRenderersAboveBelowOrAtTheirIndex) {
    auto panelObject = MakeRect("Panel", {200, 150});
    auto panel = panelObject->AddComponent<Canvas>();
    // The panel is nested in the fixture's canvas, so it overrides sorting to have an order of its
    // own.
    panel->SetOverrideSorting(true);
    panel->SetSortingOrder(10);
    struct Case {
        OrderInLayer::LayoutType type;
        int applied, afterPanelChange;  // on the first frame, after OnPanelChange(20)
    };
    const Case cases[] = {{OrderInLayer::LayoutType::Below, 9, 19},
                          {OrderInLayer::LayoutType::Above, 11, 21},
                          {OrderInLayer::LayoutType::Depth, 4, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        auto fx = Effect(panelObject->transform());
        auto order = fx->AddComponent<OrderInLayer>();
        order->mIndex = 4;
        order->mPanel = panel;
        order->SetLayoutType(c.type);
        // The renderers are collected before the first frame has run, and the inactive one is not
        // among them.
        EXPECT_EQ(order->renders().size(), 2u);
        Run(kDt);
        EXPECT_EQ(Orders(*fx), (std::vector<int>{c.applied, c.applied, -7}));
        order->OnPanelChange(20);
        EXPECT_EQ(Orders(*fx), (std::vector<int>{c.afterPanelChange, c.afterPanelChange, -7}));
        // The computed order is also stored back into mIndex, replacing the 4 set above.
        EXPECT_EQ(order->mIndex, c.afterPanelChange);
    }
}

// SetIndex adds its argument to mIndex instead of replacing it: 3 + 5 = 8, then 8 + 5 = 13.
// Outside play the sum is still kept, but the renderers stay at 8.
TEST_F(WidgetsFxTest, OrderInLayerSetIndexAppliesOnlyInPlay) {
    auto fx = Effect(canvasObject_->transform());
    auto order = fx->AddComponent<OrderInLayer>();
    order->mIndex = 3;
    Run(kDt);
    order->SetIndex(5);
    EXPECT_EQ(order->mIndex, 8);
    EXPECT_EQ(Orders(*fx)[0], 8);

    Application::isPlaying = false;
    order->SetIndex(5);
    EXPECT_EQ(order->mIndex, 13);
    EXPECT_EQ(Orders(*fx)[0], 8);  // renderers untouched outside play
}

// The effect follows the root panel's order + 1 after every frame's updates, and only writes the
// renderers when that order changes (an order set on a renderer by hand stays meanwhile).
TEST_F(WidgetsFxTest, UIEffectOrderInLayerFollowsTheRootPanelOnlyWhenItChanges) {
    // Set before the component is added, because the component writes the panel's order to the
    // renderers on creation. The + 1 comes only with the first frame, hence 4 and then 5.
    canvas_->SetSortingOrder(4);
    auto holder = MakeRect("Holder", {200, 150});
    auto fx = Effect(holder->transform());
    auto order = fx->AddComponent<UIEffectOrderInLayer>();
    EXPECT_EQ(order->panel(), canvas_.get());
    EXPECT_EQ(Orders(*fx)[0], 4);  // at creation: the panel's order
    Run(kDt);
    EXPECT_EQ(Orders(*fx), (std::vector<int>{5, 5, -7}));

    // The panel's order has not changed, so 40 survives the next frame. Once the canvas goes to 9,
    // all active renderers are written again and the 40 is replaced by 10.
    fx->GetComponent<Renderer>()->sortingOrder = 40;
    Run(kDt);
    EXPECT_EQ(Orders(*fx)[0], 40);
    canvas_->SetSortingOrder(9);
    Run(kDt);
    EXPECT_EQ(Orders(*fx), (std::vector<int>{10, 10, -7}));
}

namespace {

// Sets up an image without a sprite and an animation of three sprites. Their textures are 8, 16
// and 24 pixels wide, so the native size also tells which frame is shown.
class SpriteAnimationTest : public WidgetsFxTest {
protected:
    void SetUp() override {
        WidgetsFxTest::SetUp();
        image_ = MakeImage("Anim", {200, 150})->GetComponent<Image>();
        anim_ = image_->gameObject()->AddComponent<UISpriteAnimation>();
        for (int i = 0; i < 3; ++i)
            anim_->SpriteFrames.push_back(Sprite::Create(std::make_shared<Texture2D>(8 * (i + 1), 8)));
    }
    // Compares sprite pointers, not contents. The result is -1 while the image shows none of the
    // frames, as before playback has begun.
    int Shown() const {
        for (int i = 0; i < 3; ++i)
            if (image_->sprite() == anim_->SpriteFrames[static_cast<size_t>(i)]) return i;
        return -1;
    }
    // Frames at 10 per second: slower than the animation's 30, so every frame steps once.
    std::vector<int> Play(int frames) {
        std::vector<int> shown;
        for (int i = 0; i < frames; ++i) {
            engine().Step(0.1);
            shown.push_back(Shown());
        }
        return shown;
    }
    std::shared_ptr<Image> image_;
    std::shared_ptr<UISpriteAnimation> anim_;
};

}  // namespace

// AutoPlay is set after the component was added but before its first frame, which is early enough.
// That first frame already advances from 0 to 1. A step of 0.1 s spans three periods of 1/30 s,
// yet the animation moves on by one frame and drops the rest.
TEST_F(SpriteAnimationTest, StepsAtMostOneFramePerEngineFrameAndLoops) {
    anim_->AutoPlay = true;
    EXPECT_EQ(Play(5), (std::vector<int>{1, 2, 0, 1, 2}));
    EXPECT_TRUE(anim_->IsPlaying);

    // Playback goes on from the frame shown, 2, and wraps from 0 back to 2.
    anim_->PlayReverse();
    EXPECT_EQ(Play(3), (std::vector<int>{1, 0, 2}));
}

TEST_F(SpriteAnimationTest, AtSpeedItWaitsForEnoughTimeAndWithoutLoopStopsAtTheLastFrame) {
    anim_->AutoPlay = true;
    anim_->Loop = false;
    engine().Step(0.02);  // 0.02 s: not yet 1/30
    EXPECT_EQ(anim_->mCurFrame, 0);
    // The time adds up over frames: 0.02 + 0.02 = 0.04 s, now more than 1/30 s (0.033).
    engine().Step(0.02);
    EXPECT_EQ(Shown(), 1);
    // The last frame is reached in the first step; without Loop it stays there and IsPlaying turns
    // false.
    EXPECT_EQ(Play(3), (std::vector<int>{2, 2, 2}));
    EXPECT_FALSE(anim_->IsPlaying);

    // Rewind() goes back to frame 0 and also starts playback again after it had ended. Pause()
    // holds the frame and Resume() continues from it, whereas Stop() below returns to frame 0 and
    // ends playback.
    anim_->Rewind();
    EXPECT_EQ(Shown(), 0);
    EXPECT_TRUE(anim_->IsPlaying);
    anim_->Pause();
    EXPECT_EQ(Play(2), (std::vector<int>{0, 0}));
    anim_->Resume();
    EXPECT_EQ(Play(1), (std::vector<int>{1}));
    anim_->Stop();
    EXPECT_EQ(Shown(), 0);
    EXPECT_FALSE(anim_->IsPlaying);
}

// Without AutoPlay no frame is ever put on the image, so Shown() stays at -1 until SetSprite is
// called by hand.
TEST_F(SpriteAnimationTest, WithoutAutoPlayItStaysAndSetSpriteChecksTheIndex) {
    EXPECT_EQ(Play(2), (std::vector<int>{-1, -1}));
    EXPECT_FALSE(anim_->IsPlaying);
    anim_->IsSetNativeSize = true;
    anim_->SetSprite(2);
    EXPECT_EQ(Shown(), 2);
    // Frame 2 is 8 * (2 + 1) = 24 pixels wide; with IsSetNativeSize the rectangle takes the
    // sprite's size.
    EXPECT_EQ(static_cast<RectTransform*>(image_->transform())->sizeDelta(), Vector2(24, 8));
    // The valid indices are 0 to 2, so these two are the nearest values outside at either end.
    EXPECT_THROW(anim_->SetSprite(3), std::out_of_range);
    EXPECT_THROW(anim_->SetSprite(-1), std::out_of_range);
    EXPECT_EQ(anim_->FrameCount(), 3);
}

namespace {

// Loads the fonts, since the underline's length depends on measured text widths.
class TextLickTest : public WidgetsFxTest {
protected:
    void SetUp() override {
        WidgetsFxTest::SetUp();
        FontLibrary::Load((testing_support::SourceDir() / "content" / "fonts" / "fonts.json").string());
    }
    // The text is green, which none of the tags in the tests use, so the underline's colour tells
    // whether it came from the tag or from the text.
    std::shared_ptr<Text> Link(const std::string& s) {
        auto go = MakeRect("Link", {200, 150}, {400, 40});
        auto text = go->AddComponent<Text>();
        text->SetFontSize(20);
        text->SetColor(Color(0, 1, 0, 1));
        text->SetText(s);
        return text;
    }
};

}  // namespace

// Only a colour tag at the very start of the text sets the underline's colour. In the third case
// the tag follows "Go ", so the underline takes the text's own green.
TEST_F(TextLickTest, TheUnderlineSpansTheLinkInItsColourOrTheTagsColour) {
    struct Case {
        const char* text;
        Color colour;
    };
    const Case cases[] = {{"<color=#ff0000>Open the map</color>", Color::red()},
                          {"Open the map", Color(0, 1, 0, 1)},
                          {"Go <color=#0000ff>here</color>", Color(0, 1, 0, 1)}};  // no leading tag
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto link = Link(c.text);
        auto lick = link->gameObject()->AddComponent<TextLick>();
        Run(kDt);
        ASSERT_TRUE(lick->copyTxt);
        auto underline = lick->copyTxt;
        EXPECT_EQ(underline->gameObject()->name(), "Underline");
        EXPECT_EQ(underline->transform()->parent(), link->transform());
        // The underline lies over the link and must not catch the pointer in its place.
        EXPECT_FALSE(underline->raycastTarget());
        EXPECT_EQ(underline->fontSize(), 20);
        EXPECT_EQ(underline->color(), c.colour);
        const std::string& u = underline->text();
        // Ends the test before the division by u.size() below if there is no underline text.
        ASSERT_FALSE(u.empty());
        EXPECT_EQ(u.find_first_not_of('_'), std::string::npos);
        // As many underscores as fit: within half an underscore of the link's width.
        const float one = underline->preferredWidth() / static_cast<float>(u.size());
        // With the count rounded to the nearest whole underscore, the two widths differ by at most
        // half of one; the 0.01 allows for float rounding.
        EXPECT_LE(std::abs(underline->preferredWidth() - link->preferredWidth()), one / 2 + 0.01f);
        EXPECT_GE(u.size(), 2u);
        // The object is gone only after a frame, so one is run before the next case builds its
        // link in the same place.
        Object::Destroy(link->gameObject()->ref());
        Run(kDt);
    }
}

// A full stop is too narrow to fill an underscore, which shows that the count never drops below
// one. A new text is picked up on the next frame, and the same underline object is given the
// longer string.
TEST_F(TextLickTest, AShortLinkGetsOneUnderscoreAndAChangedLinkIsRedrawn) {
    auto link = Link(".");
    auto lick = link->gameObject()->AddComponent<TextLick>();
    Run(kDt);
    EXPECT_EQ(lick->copyTxt->text(), "_");
    link->SetText("a much longer link text");
    Run(kDt);
    EXPECT_GT(lick->copyTxt->text().size(), 5u);
    auto before = lick->copyTxt;
    Run(kDt);
    EXPECT_EQ(lick->copyTxt, before);  // reused, one underline object
    EXPECT_EQ(link->transform()->childCount(), 1);
}

// Closing records whether each asset is active, hides them all, swaps the two buttons and moves
// the model. Opening restores the recorded states, so B, inactive from the start, stays hidden
// while A comes back.
TEST_F(WidgetsFxTest, ShieldHidesAndRestoresTheStatesTheLastCloseRecorded) {
    auto a = MakeRect("A", {50, 50}), b = MakeRect("B", {50, 100});
    b->SetActive(false);
    auto closeButton = MakeImage("Close", {300, 50})->AddComponent<Brisk::UI::BriskButton>();
    auto openButton = MakeImage("Open", {300, 150})->AddComponent<Brisk::UI::BriskButton>();
    auto model = GameObject::Create("Model");
    auto shield = GameObject::Create("Shield")->AddComponent<ShieldUI>();
    shield->Assets = {a, b};
    shield->Close_Button = closeButton;
    shield->Open_Button = openButton;
    shield->Model = model;
    shield->old_X = 1;
    shield->new_X = 500;
    shield->new_Z = -3;
    Run(kDt);  // attaches to the buttons

    // Invokes the button's event directly, without a pointer click, so neither raycasts nor click
    // timing play a part.
    closeButton->OnClick()->Invoke(closeButton);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_FALSE(closeButton->gameObject()->activeSelf());
    EXPECT_TRUE(openButton->gameObject()->activeSelf());
    // Closing uses new_X and new_Z, opening old_X; the expected positions keep y at 0.
    EXPECT_EQ(model->transform()->localPosition(), Vector3(500, 0, -3));

    openButton->OnClick()->Invoke(openButton);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(closeButton->gameObject()->activeSelf());
    EXPECT_FALSE(openButton->gameObject()->activeSelf());
    EXPECT_EQ(model->transform()->localPosition(), Vector3(1, 0, 0));

    // Twice in a row: the second close records everything hidden, so restoring keeps it hidden.
    shield->ButtonCloseOnClickEvent();
    shield->ButtonCloseOnClickEvent();
    shield->ButtonOpenOnClickEvent();
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());

    // A destroyed shield no longer answers the buttons.
    a->SetActive(true);
    // Destruction takes effect with the next frame. After that, closing must leave A active, which
    // shows that the handler has been detached from the button.
    Object::Destroy(shield);
    Run(kDt);
    closeButton->OnClick()->Invoke(closeButton);
    EXPECT_TRUE(a->activeSelf());
}

// Speed 0.7: each drag of d pixels turns the target by -0.35 d.x degrees about its vertical axis.
TEST_F(WidgetsFxTest, SpinWithMouseTurnsItsTargetByTheDrag) {
    auto area = MakeImage("Area", {200, 150}, {200, 200});
    auto spin = area->AddComponent<SpinWithMouse>();
    auto model = GameObject::Create("Model");
    model->transform()->SetLocalRotation(Quaternion::Euler(20, 0, 0));
    // transform() yields a plain pointer; shared_from_this() recovers shared ownership from it,
    // and the cast brings it back to the Transform type that SetTarget takes.
    spin->SetTarget(std::static_pointer_cast<Transform>(model->transform()->shared_from_this()));
    Vector2 total;
    int calls = 0;
    spin->CallBack = [&](Vector2 d) {
        total = total + d;
        ++calls;
    };

    // The area spans x 100 to 300 and y 50 to 250, so the whole path stays inside it. Both moves
    // are delivered in one frame but reported separately: (20, 0) and (80, -10), in total (100,
    // -10).
    Down({150, 150});
    eventSystem_->InjectPointerMove({170, 150});
    eventSystem_->InjectPointerMove({250, 140});
    Run(kDt);
    Up({250, 140});
    Run(kDt);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(total, Vector2(100, -10));
    // -0.35 * 100 = -35 degrees. The turn stands on the left of the product, so it is applied
    // after the 20 degree tilt, about the upright axis and not the model's tilted one; the
    // opposite order would give another rotation.
    const Quaternion expected = Quaternion::Euler(0, -35, 0) * Quaternion::Euler(20, 0, 0);
    EXPECT_NEAR(Quaternion::Angle(model->transform()->localRotation(), expected), 0, 0.01);
    const Vector3 forward = model->transform()->localRotation() * Vector3(0, 0, 1);
    EXPECT_LT(forward.x, 0);  // a drag to the right turns the model to the left, seen from above

    // Inactive: neither turning nor the callback.
    spin->Active = false;
    const Quaternion before = model->transform()->localRotation();
    // Calls Spin directly, so the check concerns the Active flag alone and not the delivery of
    // input.
    spin->Spin({100, 0});
    EXPECT_EQ(model->transform()->localRotation(), before);
    EXPECT_EQ(calls, 2);

    // Without a target the callback still runs.
    spin->Active = true;
    spin->SetTarget(nullptr);
    spin->Spin({5, 0});
    EXPECT_EQ(calls, 3);
}

namespace {

// An outer scroll view (horizontal) of 300 x 200 at (200, 150) with a wide content; inside its
// content an inner scroll view (vertical) of 200 x 100 with a tall content. Both move freely.
class NestedScrollTest : public WidgetsFxTest {
protected:
    // Builds Outer > OuterContent > Inner > InnerContent. Each view scrolls along one axis only,
    // so the content that moved tells which view received the drag.
    void SetUp() override {
        WidgetsFxTest::SetUp();
        auto outerGo = MakeImage("Outer", {200, 150}, {300, 200});
        outer_ = outerGo->AddComponent<ScrollRect>();
        auto outerContent = MakeRect("OuterContent", {200, 150}, {900, 200}, outerGo.get());
        outer_->content =
            std::static_pointer_cast<RectTransform>(outerContent->transform()->shared_from_this());
        outer_->vertical = false;
        auto innerGo = MakeRect("Inner", {200, 150}, {200, 100}, outerContent.get());
        // MakeImage takes no parent, so the inner view is made as a rectangle and given its Image
        // here; the Image is what raycasts hit.
        innerGo->AddComponent<Image>();
        inner_ = innerGo->AddComponent<ScrollRect>();
        auto innerContent = MakeRect("InnerContent", {200, 150}, {200, 600}, innerGo.get());
        inner_->content =
            std::static_pointer_cast<RectTransform>(innerContent->transform()->shared_from_this());
        inner_->horizontal = false;
        // Unrestricted movement and no inertia keep the content from being clamped, springing back
        // or gliding on, so positions follow directly from the drag distances.
        for (auto& s : {outer_, inner_}) {
            s->movementType = ScrollRect::MovementType::Unrestricted;
            s->inertia = false;
        }
        // Added last, when both scroll views and the hierarchy between them exist for it to find.
        nested_ = innerGo->AddComponent<NestedScrollRect>();
        nested_->thisIsUpAndDown = true;
        Run(kDt);
    }
    Vector2 OuterAt() const { return outer_->content->anchoredPosition(); }
    Vector2 InnerAt() const { return inner_->content->anchoredPosition(); }
    // Leaves the pointer down, so that a test can look at the state in mid-drag. The caller has to
    // inject the Up itself and run a frame to end the drag.
    void Drag(Vector2 from, std::initializer_list<Vector2> path) {
        Down(from);
        for (Vector2 p : path)
            eventSystem_->InjectPointerMove(p);
        Run(kDt);
    }

    std::shared_ptr<ScrollRect> outer_, inner_;
    std::shared_ptr<NestedScrollRect> nested_;
};

}  // namespace

TEST_F(NestedScrollTest, FindsTheEnclosingScrollView) {
    // The search passes through OuterContent, which has no scroll view, and does not stop at the
    // ScrollRect on the object itself.
    EXPECT_EQ(nested_->anotherScrollRect, outer_);
    EXPECT_EQ(nested_->thisScrollRect, inner_);
}

// The first move, (2, 20), is mostly vertical and decides the direction for the whole drag: the
// outer view is disabled until the pointer is released.
TEST_F(NestedScrollTest, AVerticalDragScrollsTheInnerViewAndHoldsTheOuterOneUntilTheEnd) {
    const Vector2 outerStart = OuterAt(), innerStart = InnerAt();
    Drag({200, 150}, {{202, 170}, {204, 200}});
    EXPECT_FALSE(outer_->enabled());
    EXPECT_TRUE(inner_->enabled());
    // The drag begins at the first move, y = 170, so the content travels 200 - 170 = 30 and not
    // the 50 pixels from the press.
    EXPECT_NEAR(InnerAt().y, innerStart.y + 30, 1);  // from where the drag began
    EXPECT_EQ(OuterAt(), outerStart);
    Up({204, 200});
    Run(kDt);
    EXPECT_TRUE(outer_->enabled());
    EXPECT_TRUE(inner_->enabled());
}

// The first move, (20, 2), is mostly horizontal, so the inner view is disabled and the outer one
// takes over. Counted from that move the outer content can travel 280 - 220 = 60 pixels, which
// leaves some margin over the 50 required below.
TEST_F(NestedScrollTest, AHorizontalDragIsHandedToTheOuterView) {
    const Vector2 outerStart = OuterAt(), innerStart = InnerAt();
    Drag({200, 150}, {{220, 152}, {280, 155}});
    EXPECT_FALSE(inner_->enabled());
    EXPECT_TRUE(outer_->enabled());
    EXPECT_GT(OuterAt().x, outerStart.x + 50);
    EXPECT_NEAR(InnerAt().y, innerStart.y, 3);  // at most the first step's few pixels
    Up({280, 155});
    Run(kDt);
    EXPECT_TRUE(outer_->enabled());
    EXPECT_TRUE(inner_->enabled());  // switched back on at the end of the drag

    // And the inner view scrolls again with the next vertical drag.
    Drag({200, 150}, {{200, 170}, {200, 195}});
    // Again counted from the first move: 195 - 170 = 25.
    EXPECT_NEAR(InnerAt().y, innerStart.y + 25, 1);
}

// The object has a ScrollRect of its own but none above it. The failure reaches the log and not
// the caller of AddComponent, which still returns a component, with anotherScrollRect left empty.
TEST_F(WidgetsFxTest, NestedScrollRectWithoutAnEnclosingViewFailsOnCreation) {
    auto go = MakeImage("Lonely", {200, 150});
    go->AddComponent<ScrollRect>();
    std::vector<std::string> logged;
    const int receiver = Debug::AddReceiver(
        [&](const std::string& message, const std::string&, LogType) { logged.push_back(message); });
    auto nested = go->AddComponent<NestedScrollRect>();
    Run(kDt);
    // The receiver holds a reference to the local vector, so it is removed before the first ASSERT
    // that could leave the test early and end the vector's life.
    Debug::RemoveReceiver(receiver);
    EXPECT_FALSE(nested->anotherScrollRect);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.front().find("NestedScrollRect: no enclosing ScrollRect above \"Lonely\""),
              std::string::npos)
        << logged.front();
    Down({200, 150});
    eventSystem_->InjectPointerMove({200, 190});
    Run(kDt);
    Up({200, 190});
    Run(kDt);  // drags are not forwarded anywhere
}
