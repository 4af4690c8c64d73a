// Pointer, selection and navigation events delivered through raycasts, and UI event lists.

#include <gtest/gtest.h>

#include <stdexcept>

#include "UiFixture.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/UIEvent.h"

namespace ui_test {
namespace {

using Log = std::vector<std::string>;

// Injects input into an event system and checks the exact order in which handlers hear of it.
// Injected input waits in a queue until a frame runs the input phase, which finds the object under
// the pointer and climbs the hierarchy to a handler. Recorders append "name:event" lines to the
// shared log, so a test injects, steps a frame, compares the log and clears it before its next
// stage. Setting the selection and calling ExecuteEvents act at once, without a frame. The last
// test covers UIEvent listener lists on their own.
class EventSystemTest : public UiTest {};

TEST_F(EventSystemTest, InjectedClickIsDeliveredInTheNextInputPhaseToTheHitHandler) {
    auto button = ImageAt("Button", 100, 100, 200, 50);
    auto label = ImageAt("Label", 10, 10, 50, 20, button->transform());  // no handlers of its own
    ImageAt("Other", 400, 100, 50, 50);
    auto rec = Record(button);
    Record(ImageAt("Elsewhere", 500, 500, 50, 50));

    // The label spans (110, 110) to (160, 130) on screen, so (115, 115) hits it before the button.
    // The click queues two inputs, a press and a release, and the log stays empty until a frame
    // consumes them.
    Click({115, 115});  // on the label: the button takes it through the hierarchy
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(events->pendingInputCount(), 2u);
    Frames(1);
    EXPECT_EQ(log, (Log{"Button:enter", "Button:down", "Button:potential", "Button:up", "Button:click1"}));
    EXPECT_EQ(rec->lastClick, Vector2(115, 115));
    EXPECT_EQ(events->pendingInputCount(), 0u);
    EXPECT_TRUE(events->IsPointerOverGameObject());

    log.clear();
    Click({410, 110});
    Frames(1);
    EXPECT_EQ(log, (Log{"Button:exit"}));  // "Other" has no handlers
}

class InjectInUpdate : public Behaviour {
public:
    void Update() override {
        if (fire) EventSystem::current()->InjectPointerDown({50, 50});
        // Fires once only; otherwise the second frame would queue another press and the expected
        // log would depend on how many frames have run.
        fire = false;
    }
    bool fire = true;
};

TEST_F(EventSystemTest, InputInjectedDuringAFrameWaitsForTheNextOne) {
    Record(ImageAt("Target", 0, 0, 100, 100));
    GameObject::Create("Injector")->AddComponent<InjectInUpdate>();
    Frames(1);  // the injector's Update runs after this frame's input phase
    EXPECT_TRUE(log.empty());
    Frames(1);
    EXPECT_EQ(log, (Log{"Target:enter", "Target:down", "Target:potential"}));
}

TEST_F(EventSystemTest, SuccessiveClicksWithinThreeTenthsOfASecondCountUp) {
    Record(ImageAt("A", 0, 0, 100, 100));
    Record(ImageAt("B", 200, 0, 100, 100));
    auto clickAt = [&](Vector2 p, double dtBefore) {
        Click(p);
        // The click is queued before the step, so it is handled at the time the step advances to.
        // The interval under test is therefore the dt passed along with the same click.
        engine().Step(dtBefore);
    };
    clickAt({50, 50}, 0.1);   // t = 0.1
    clickAt({50, 50}, 0.2);   // t = 0.3: 0.2 after the last press
    // The interval runs from the previous press, not from the first of the series: this click
    // comes 0.49 after the first one and still counts as the third.
    clickAt({50, 50}, 0.29);  // 0.29 later
    clickAt({50, 50}, 0.31);  // too slow: starts again
    clickAt({250, 50}, 0.1);  // another object
    clickAt({50, 50}, 0.1);   // back on A: A was not the last press
    Log clicks;
    for (auto& l : log)
        if (l.find(":click") != std::string::npos) clicks.push_back(l);
    EXPECT_EQ(clicks, (Log{"A:click1", "A:click2", "A:click3", "A:click1", "B:click1", "A:click1"}));
}

TEST_F(EventSystemTest, DragSequenceFromPressToDrop) {
    Record(ImageAt("Item", 0, 0, 100, 100));
    Record(ImageAt("Slot", 300, 0, 100, 100));
    events->InjectPointerDown({50, 50});
    events->InjectPointerMove({55, 50});  // under the drag threshold
    Frames(1);
    EXPECT_EQ(log, (Log{"Item:enter", "Item:down", "Item:potential"}));
    log.clear();
    events->InjectPointerMove({80, 50});
    // Both moves are handled in one frame but not merged. The first, 30 from the press, begins the
    // drag; the second crosses to the slot, and the drag event still goes to Item, with a delta of
    // 350 - 80 = 270.
    events->InjectPointerMove({350, 50});
    Frames(1);
    EXPECT_EQ(log, (Log{"Item:begin", "Item:drag", "Item:exit", "Slot:enter", "Item:drag"}));
    const PointerEventData* data =
        events->GetPointerEventData(EventSystem::MousePointerId(InputButton::Left));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->dragging);
    EXPECT_EQ(data->pressPosition, Vector2(50, 50));
    EXPECT_EQ(data->delta, Vector2(270, 0));
    EXPECT_EQ(data->pointerDrag->name(), "Item");
    log.clear();
    events->InjectPointerUp({350, 50});
    Frames(1);
    // The release sends up to the pressed object, drop to the one under the pointer and end to the
    // dragged one, with no click. The mouse's data outlives the release, so the pointer fetched
    // earlier can still be read below.
    EXPECT_EQ(log, (Log{"Item:up", "Slot:drop", "Item:end"}));
    EXPECT_FALSE(data->dragging);
    EXPECT_EQ(data->pointerDrag, nullptr);
}

// Handles presses but no drags, so a drag that starts on it has to be taken by an ancestor.
class Pressable : public Behaviour,
                  public IPointerEnterHandler,
                  public IPointerExitHandler,
                  public IPointerDownHandler,
                  public IPointerUpHandler,
                  public IPointerClickHandler {
public:
    explicit Pressable(Log* log) : log_(log) {}
    void OnPointerEnter(PointerEventData&) override { log_->push_back(name() + ":enter"); }
    void OnPointerExit(PointerEventData&) override { log_->push_back(name() + ":exit"); }
    void OnPointerDown(PointerEventData&) override { log_->push_back(name() + ":down"); }
    void OnPointerUp(PointerEventData&) override { log_->push_back(name() + ":up"); }
    void OnPointerClick(PointerEventData&) override { log_->push_back(name() + ":click"); }

private:
    Log* log_;
};

class DragOnly : public Behaviour, public IBeginDragHandler, public IDragHandler {
public:
    explicit DragOnly(Log* log) : log_(log) {}
    void OnBeginDrag(PointerEventData&) override { log_->push_back("List:begin"); }
    void OnDrag(PointerEventData&) override { log_->push_back("List:drag"); }

private:
    Log* log_;
};

TEST_F(EventSystemTest, DraggingAParentCancelsTheChildsPressAndClick) {
    auto list = ImageAt("List", 0, 0, 300, 300);
    list->gameObject()->AddComponent<DragOnly>(&log);
    ImageAt("Row", 0, 0, 300, 50, list->transform())->gameObject()->AddComponent<Pressable>(&log);
    events->InjectPointerDown({100, 20});
    events->InjectPointerMove({100, 60});
    events->InjectPointerUp({100, 60});
    Frames(1);
    // The move to y = 60 leaves the row, which ends at 50, and starts the list's drag. As the
    // pressed and dragged objects differ, Row gets its up between begin and the first drag; the
    // later release then brings neither a second up nor a click.
    EXPECT_EQ(log, (Log{"Row:enter", "Row:down", "Row:exit", "List:begin", "Row:up", "List:drag"}));
}

TEST_F(EventSystemTest, ScrollGoesToTheFirstScrollHandlerUnderThePointer) {
    auto rec = Record(ImageAt("List", 0, 0, 300, 300));
    ImageAt("Row", 0, 0, 300, 50, rec->transform());
    events->InjectScroll({10, 10}, {0, 2});
    Frames(1);
    EXPECT_EQ(log, (Log{"List:enter", "List:scroll"}));
    EXPECT_EQ(rec->lastScroll, Vector2(0, 2));
}

TEST_F(EventSystemTest, MovingBetweenChildrenKeepsTheCommonParentEntered) {
    auto panel = Record(ImageAt("Panel", 0, 0, 400, 200));
    Record(ImageAt("Left", 0, 0, 100, 100, panel->transform()));
    Record(ImageAt("Right", 200, 0, 100, 100, panel->transform()));
    events->InjectPointerMove({50, 50});
    events->InjectPointerMove({250, 50});
    events->InjectPointerMove({600, 50});
    Frames(1);
    // Entering runs from the child up to the panel. Going from Left to Right stops at their shared
    // parent, so Panel hears nothing until the pointer passes its right edge at 400, and then it
    // exits after its child.
    EXPECT_EQ(log,
              (Log{"Left:enter", "Panel:enter", "Left:exit", "Right:enter", "Right:exit", "Panel:exit"}));
}

TEST_F(EventSystemTest, SelectionFollowsPressesAndReceivesKeysAndNavigation) {
    auto a = Record(ImageAt("A", 0, 0, 100, 100));
    a->recordUpdates = true;
    Record(ImageAt("B", 200, 0, 100, 100));
    events->SetSelectedGameObject(a->gameObject()->ref());
    EXPECT_EQ(log, (Log{"A:select"}));
    log.clear();
    events->InjectMove(MoveDirection::Right);
    events->InjectSubmit();
    Frames(1);
    // The selected object's update event comes after the frame's queued move and submit.
    EXPECT_EQ(log, (Log{"A:move2", "A:submit", "A:update"}));
    log.clear();
    // A press on something that does not take the selection drops it.
    Click({250, 50});
    Frames(1);
    // The old selection is dropped after enter but before the new object's down handler runs. A
    // gets no update in this frame, since it is no longer selected by then.
    EXPECT_EQ(log, (Log{"B:enter", "A:deselect", "B:down", "B:potential", "B:up", "B:click1"}));
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr);
}

class SelectOnSelect : public Behaviour, public ISelectHandler {
public:
    // Changes the selection from inside the select callback, while the outer SetSelectedGameObject
    // call is still running.
    void OnSelect(BaseEventData& e) override { e.eventSystem()->SetSelectedGameObject(nullptr); }
};

TEST_F(EventSystemTest, SelectingWhileSelectingIsRefused) {
    auto go = ImageAt("A", 0, 0, 10, 10)->gameObject()->ref();
    go->AddComponent<SelectOnSelect>();
    events->SetSelectedGameObject(go);
    // The nested call logs one error and leaves the outer selection in place. The guard flag must
    // be cleared afterwards, or later selections would be refused too.
    EXPECT_EQ(events->currentSelectedGameObject(), go);
    ASSERT_EQ(Logged(kestrel::LogType::Error).size(), 1u);
    EXPECT_FALSE(events->alreadySelecting());
}

class Throwing : public Behaviour, public IPointerDownHandler {
public:
    void OnPointerDown(PointerEventData&) override { throw std::runtime_error("handler failed"); }
};

TEST_F(EventSystemTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
    auto img = ImageAt("A", 0, 0, 100, 100);
    img->gameObject()->AddComponent<Throwing>();
    Record(img);
    events->InjectPointerDown({10, 10});
    Frames(1);
    EXPECT_EQ(log, (Log{"A:enter", "A:down", "A:potential"}));
    EXPECT_EQ(Logged(kestrel::LogType::Exception).size(), 1u);
}

TEST_F(EventSystemTest, TouchesAreSeparatePointersAndLeaveWhenLifted) {
    Record(ImageAt("A", 0, 0, 100, 100));
    Record(ImageAt("B", 200, 0, 100, 100));
    events->InjectPointerDown({50, 50}, InputButton::Left, 0);
    events->InjectPointerDown({250, 50}, InputButton::Left, 1);
    events->InjectPointerUp({250, 50}, InputButton::Left, 1);
    events->InjectPointerUp({50, 50}, InputButton::Left, 0);
    Frames(1);
    // Each touch id has its own enter, press and click count, so lifting touch 1 does not disturb
    // the press held by touch 0. Unlike the mouse, a lifted touch also exits, and its data is
    // removed.
    EXPECT_EQ(log, (Log{"A:enter", "A:down", "A:potential", "B:enter", "B:down", "B:potential", "B:up",
                        "B:click1", "B:exit", "A:up", "A:click1", "A:exit"}));
    EXPECT_EQ(events->GetPointerEventData(0), nullptr);
}

TEST_F(EventSystemTest, ExecuteHierarchyFindsTheFirstHandlerUpwards) {
    auto parent = Record(ImageAt("Parent", 0, 0, 100, 100));
    auto child = ImageAt("Child", 0, 0, 10, 10, parent->transform());
    PointerEventData data(events.get());
    auto target =
        ExecuteEvents::ExecuteHierarchy(child->gameObject(), data, &IPointerClickHandler::OnPointerClick);
    EXPECT_EQ(target.get(), parent->gameObject());
    // The event data was built by hand and never went through a press, so its click count is still
    // 0.
    EXPECT_EQ(log, (Log{"Parent:click0"}));
    parent->SetEnabled(false);  // disabled handlers do not count
    EXPECT_EQ(ExecuteEvents::GetEventHandler<IPointerClickHandler>(child->gameObject()), nullptr);
}

TEST(UIEventTest, ListenersRemovedOrAddedDuringInvokeAreSafe) {
    UIEvent<int> ev;
    std::vector<std::string> calls;
    // Captured by reference and filled in after the first listener is added; that listener reads
    // the id only when the event is invoked.
    ListenerId second = 0;
    ev.AddListener([&](int v) {
        calls.push_back("first " + std::to_string(v));
        ev.RemoveListener(second);  // removed before it is reached: not called
        ev.AddListener([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = ev.AddListener([&](int v) { calls.push_back("second " + std::to_string(v)); });
    ev.AddListener([&](int) { ev.RemoveAllListeners(); });
    ev.Invoke(1);
    // The late listener is silent as well: it was added during the invocation, and the third
    // listener empties the list before the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    EXPECT_EQ(ev.GetListenerCount(), 0);
    // A null callback is not stored, and the id 0 it returns means that no listener was added.
    EXPECT_EQ(ev.AddListener(nullptr), 0u);
    auto id = ev.AddListener([&](int v) { calls.push_back("again " + std::to_string(v)); });
    ev.Invoke(2);
    EXPECT_TRUE(ev.RemoveListener(id));
    EXPECT_FALSE(ev.RemoveListener(id));
    ev.Invoke(3);
    EXPECT_EQ(calls.back(), "again 2");
}

}  // namespace
}  // namespace ui_test
