// UIEventListener: each delegate with its data, long press and double click in driven time, and
// events passed through to the object beneath.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FieldWriter.h"
#include "UiFixture.h"
#include "engine/core/Time.h"
#include "engine/ui/ScrollRect.h"
#include "ui/UIEventListener.h"

using namespace kestrel;
using ardenvale::UIEventListener;

namespace {

using Log = std::vector<std::string>;

/// Records the events an object below a listener receives.
class Below : public Behaviour,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public ISubmitHandler,
              public IInitializePotentialDragHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler,
              public IScrollHandler,
              public IDropHandler,
              public IPointerEnterHandler {
public:
    explicit Below(Log* log) : log_(log) {}
    void OnPointerDown(PointerEventData&) override { log_->push_back("down"); }
    void OnPointerUp(PointerEventData&) override { log_->push_back("up"); }
    void OnPointerClick(PointerEventData&) override { log_->push_back("click"); }
    void OnSubmit(BaseEventData&) override { log_->push_back("submit"); }
    void OnInitializePotentialDrag(PointerEventData&) override { log_->push_back("potential"); }
    void OnBeginDrag(PointerEventData&) override { log_->push_back("begin"); }
    void OnDrag(PointerEventData&) override { log_->push_back("drag"); }
    void OnEndDrag(PointerEventData&) override { log_->push_back("end"); }
    void OnScroll(PointerEventData& e) override {
        log_->push_back("scroll " + std::to_string(static_cast<int>(e.scrollDelta.y)));
    }
    void OnDrop(PointerEventData&) override { log_->push_back("drop"); }
    void OnPointerEnter(PointerEventData&) override { log_->push_back("enter"); }

private:
    Log* log_;
};

class UIEventListenerTest : public ui_test::UiTest {
protected:
    // Every delegate of the listener records "<name>" (with the pointer position for pointer
    // events) and checks that it is given the listener's own object.
    void RecordAll(UIEventListener& l) {
        auto self = l.gameObjectRef();
        auto v = [this, self](const char* name) {
            return [this, self, name](std::shared_ptr<GameObject> go) {
                EXPECT_EQ(go, self) << name;
                calls_.push_back(name);
            };
        };
        auto p = [this, self](const char* name) {
            return [this, self, name](std::shared_ptr<GameObject> go, PointerEventData& d) {
                EXPECT_EQ(go, self) << name;
                calls_.push_back(std::string(name) + " " + std::to_string(static_cast<int>(d.position.x)) +
                                 "," + std::to_string(static_cast<int>(d.position.y)));
                lastClickCount_ = d.clickCount;
                lastScroll_ = d.scrollDelta;
            };
        };
        l.onClick = p("click");
        l.onDoubleClick = v("double");
        l.onLongPress = v("long");
        l.onDown = p("down");
        l.onUp = p("up");
        l.onEnter = v("enter");
        l.onExit = v("exit");
        l.onSelect = v("select");
        l.onUpdateSelect = v("updateSelect");
        l.onDeSelect = v("deselect");
        l.onDrag = p("drag");
        l.onDragStart = p("dragStart");
        l.onDragEnd = p("dragEnd");
        l.onDrop = v("drop");
        l.onScroll = p("scroll");
        l.onMove = v("move");
    }
    void Step() { engine().Step(kDt); }

    Vector2 centre_{640, 360};
    Log calls_;
    int lastClickCount_ = 0;
    Vector2 lastScroll_;
};

TEST_F(UIEventListenerTest, GetAddsOneListenerAndReturnsItAfterwards) {
    auto go = MakeImage("Panel", centre_);
    auto a = UIEventListener::Get(go);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(UIEventListener::Get(go), a);
    EXPECT_EQ(go->GetComponents<UIEventListener>().size(), 1u);
    EXPECT_THROW(UIEventListener::Get(nullptr), std::invalid_argument);
}

TEST_F(UIEventListenerTest, EveryEventCallsItsDelegateWithItsData) {
    auto go = MakeImage("Panel", centre_);
    auto l = UIEventListener::Get(go);
    RecordAll(*l);

    eventSystem_->InjectPointerMove({630, 350});
    Click({630, 350});
    Step();
    EXPECT_EQ(calls_, (Log{"enter", "down 630,350", "up 630,350", "click 630,350"}));
    EXPECT_EQ(lastClickCount_, 1);

    calls_.clear();
    eventSystem_->InjectScroll({640, 360}, {0, 3});
    Step();
    EXPECT_EQ(calls_, (Log{"scroll 640,360"}));
    EXPECT_EQ(lastScroll_, Vector2(0, 3));

    // Dragging the listener's own object and releasing it there still clicks.
    Run(0.5);
    calls_.clear();
    Down({600, 360});
    eventSystem_->InjectPointerMove({630, 360});
    eventSystem_->InjectPointerMove({660, 360});
    Up({660, 360});
    Step();
    EXPECT_EQ(calls_, (Log{"down 600,360", "dragStart 630,360", "drag 630,360", "drag 660,360", "up 660,360",
                           "click 660,360", "dragEnd 660,360"}));

    // Something dragged from elsewhere and released over it drops on it.
    Log sourceLog;
    MakeImage("Source", {200, 200})->AddComponent<Below>(&sourceLog);
    calls_.clear();
    Down({200, 200});
    eventSystem_->InjectPointerMove({300, 300});
    eventSystem_->InjectPointerMove({640, 360});
    Up({640, 360});
    Step();
    EXPECT_EQ(calls_, (Log{"exit", "enter", "drop"}));  // the pointer left for the source first

    calls_.clear();
    eventSystem_->SetSelectedGameObject(go);
    Step();
    eventSystem_->InjectMove(MoveDirection::Left);
    Step();
    eventSystem_->SetSelectedGameObject(nullptr);
    eventSystem_->InjectPointerMove({10, 10});
    Step();
    EXPECT_EQ(calls_, (Log{"select", "updateSelect", "move", "updateSelect", "deselect", "exit"}));
}

TEST_F(UIEventListenerTest, AThrowingDelegateIsLoggedAndTheOthersStillRun) {
    auto l = UIEventListener::Get(MakeImage("Panel", centre_));
    l->onDown = [](std::shared_ptr<GameObject>, PointerEventData&) { throw std::runtime_error("boom"); };
    int ups = 0;
    l->onUp = [&](std::shared_ptr<GameObject>, PointerEventData&) { ++ups; };
    Click(centre_);
    Step();
    EXPECT_EQ(ups, 1);
    auto errors = Logged(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "UIEventListener.onDown: boom");
}

// Frames of kDt: the held time counts from the frame of the press (its update adds that frame's
// time), and the long press fires on the frame where it reaches LongPressTime.
TEST_F(UIEventListenerTest, LongPressFiresAtItsTimeAndSuppressesTheClick) {
    struct Case {
        double hold;
        bool withLongPress;
        float longPressTime;
        bool longFires, clickFires;
    };
    for (const Case& c : {Case{1.2, true, 1.0f, true, false}, Case{0.5, true, 1.0f, false, true},
                          Case{1.2, false, 1.0f, false, true}, Case{0.5, true, 0.25f, true, false},
                          Case{0.1, false, 0.0f, false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "hold " << c.hold << " long press " << c.withLongPress << " at " << c.longPressTime);
        auto go = MakeImage("Panel", centre_);
        auto l = UIEventListener::Get(go);
        ui_test::FieldWriter().Set("LongPressTime", c.longPressTime).Into(*l);
        double longAt = -1;
        int clicks = 0;
        if (c.withLongPress) l->onLongPress = [&](std::shared_ptr<GameObject>) { longAt = Time::time; };
        l->onClick = [&](std::shared_ptr<GameObject>, PointerEventData&) { ++clicks; };
        Down(centre_);
        Step();
        const double pressedAt = Time::time;
        Run(c.hold);
        Up(centre_);
        Step();
        EXPECT_EQ(longAt >= 0, c.longFires);
        if (c.longFires) {
            EXPECT_NEAR(longAt - pressedAt, c.longPressTime - kDt, 1e-9);
        }
        EXPECT_EQ(clicks, c.clickFires ? 1 : 0);
        EXPECT_FALSE(l->isDown());
        Object::DestroyImmediate(go);
        Run(0.5);  // no double click with the next case
    }
}

TEST_F(UIEventListenerTest, DraggingEndsTheLongPress) {
    auto l = UIEventListener::Get(MakeImage("Panel", centre_, {400, 200}));
    bool fired = false;
    l->onLongPress = [&](std::shared_ptr<GameObject>) { fired = true; };
    Down(centre_);
    Step();
    eventSystem_->InjectPointerMove(centre_ + Vector2(40, 0));
    Run(1.5);
    EXPECT_FALSE(fired);
}

TEST_F(UIEventListenerTest, SecondQuickClickIsADoubleClick) {
    auto l = UIEventListener::Get(MakeImage("Panel", centre_));
    int clicks = 0, doubles = 0;
    l->onClick = [&](std::shared_ptr<GameObject>, PointerEventData&) { ++clicks; };
    l->onDoubleClick = [&](std::shared_ptr<GameObject>) { ++doubles; };
    Click(centre_);
    Step();
    Run(0.2);
    Click(centre_);
    Step();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(doubles, 1);
    Run(0.5);  // too slow for another
    Click(centre_);
    Step();
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(doubles, 1);
}

class PassThroughTest : public UIEventListenerTest {
protected:
    // A recorded object below, and a pass-through listener over it (created later: drawn on top).
    void SetUp() override {
        UIEventListenerTest::SetUp();
        below_ = MakeImage("Below", centre_, {300, 200});
        below_->AddComponent<Below>(&belowLog_);
        over_ = MakeImage("Over", centre_, {300, 200});
        listener_ = UIEventListener::Get(over_);
        ui_test::FieldWriter().Set("IsPassEvent", true).Into(*listener_);
        RecordAll(*listener_);
    }
    std::shared_ptr<GameObject> below_, over_;
    std::shared_ptr<UIEventListener> listener_;
    Log belowLog_;
};

TEST_F(PassThroughTest, ClickReachesTheObjectBelowAsASubmitAfterTheListenersOwnCall) {
    Click(centre_);
    Step();
    EXPECT_EQ(calls_, (Log{"enter", "down 640,360", "up 640,360", "click 640,360"}));
    // No enter: hovering is not passed on. The listener takes drags, so the potential drag passes too.
    EXPECT_EQ(belowLog_, (Log{"down", "potential", "up", "submit"}));

    belowLog_.clear();
    eventSystem_->InjectScroll(centre_, {0, -2});
    Step();
    EXPECT_EQ(belowLog_, (Log{"scroll -2"}));
}

TEST_F(PassThroughTest, ADragPassedOnAtItsStartGoesOnToTheObjectBelow) {
    Down(centre_);
    eventSystem_->InjectPointerMove(centre_ + Vector2(30, 0));
    eventSystem_->InjectPointerMove(centre_ + Vector2(60, 0));
    Step();
    EXPECT_EQ(listener_->passDragTarget(), below_);
    Up(centre_ + Vector2(60, 0));
    Step();
    // The first drag comes through the listener; after it the event system drags the object below
    // directly (which ends the listener's press), and the drag's end goes there too.
    EXPECT_EQ(belowLog_, (Log{"down", "potential", "begin", "drag", "up", "drag", "drop", "end"}));
    EXPECT_EQ(calls_,
              (Log{"enter", "down 640,360", "dragStart 670,360", "drag 670,360", "up 700,360", "drop"}));
    Down(centre_);  // a new press forgets the last drag's receiver
    Step();
    EXPECT_EQ(listener_->passDragTarget(), nullptr);
}

TEST_F(PassThroughTest, PassThroughLayersAreSkippedAndNothingBelowIsFine) {
    auto top = MakeImage("Top", centre_, {300, 200});
    ui_test::FieldWriter().Set("IsPassEvent", true).Into(*UIEventListener::Get(top));
    Click(centre_);
    Step();
    // The top layer passes by the middle one to the first that does not pass events on.
    EXPECT_EQ(belowLog_, (Log{"down", "potential", "up", "submit"}));
    EXPECT_TRUE(calls_.empty()) << "the middle layer is skipped";

    Object::DestroyImmediate(below_);
    Object::DestroyImmediate(top);
    belowLog_.clear();
    calls_.clear();
    Click(centre_);
    Step();
    EXPECT_EQ(calls_, (Log{"enter", "down 640,360", "up 640,360", "click 640,360"}));
    EXPECT_TRUE(belowLog_.empty());
}

}  // namespace
