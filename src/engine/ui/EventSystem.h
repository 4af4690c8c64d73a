#pragma once
// Routes input to the UI: pointer presses, moves, drags, scrolls, keys, navigation.
//
// Input is injected (by the app from window events, by tests directly) and queued; the queue is
// delivered during the input phase of the next frame by the current event system, in the order
// injected. Pointer events raycast every enabled GraphicRaycaster and go to handlers on the top
// hit and its parents:
//   - moves send exit/enter to the objects left/entered (each object up the chain to the common
//     parent), and drive drags;
//   - a press sends pointer-down up the hierarchy (the first object with a handler takes it; if
//     none does, the first with a click handler becomes the press), initialize-potential-drag to
//     the first drag handler, and drops the selection if the press lands outside it;
//   - moving at least pixelDragThreshold from the press position starts a drag (begin-drag, then a
//     drag per move; a drag object other than the pressed one cancels the press: it gets its up
//     event at once and no click);
//   - a release sends up to the pressed object, a click when released over the same object, drop
//     to the object under the pointer when dragging, then end-drag;
//   - successive presses on the same object within doubleClickTime (0.3 s of real time) count up
//     clickCount; a slower press or another object starts again at 1.
// Key events and typed text go to the selected object through its update-selected handler
// (which takes them with PopKeyEvent); the selected object also gets one update-selected call per
// frame. Move, submit and cancel go to the selected object.
//
// Disabling the event system ends its presses and drags (pointer-up and end-drag are sent), leaves
// what the pointers were over and drops input not yet delivered.
//
// Thread: main. One event system is current at a time: the first enabled one.

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/ui/EventData.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class EventSystem : public UIBehaviour {
public:
    EventSystem();
    ~EventSystem() override;

    /// The event system that receives input (null when none is enabled).
    static EventSystem* current();

    static constexpr double kDoubleClickTime = 0.3;
    /// Mouse pointer ids: -1 - button.
    static int MousePointerId(InputButton button) { return -1 - static_cast<int>(button); }

    // ---- selection ----
    std::shared_ptr<GameObject> currentSelectedGameObject() const;
    /// Deselects the current object (deselect event) and selects `go` (select event). Selecting
    /// during a selection change is refused with an error log.
    void SetSelectedGameObject(const std::shared_ptr<GameObject>& go);
    void SetSelectedGameObject(const std::shared_ptr<GameObject>& go, BaseEventData& data);
    bool alreadySelecting() const { return selecting_; }
    /// Selected on the first navigation event when nothing is selected.
    std::shared_ptr<GameObject> firstSelectedGameObject;

    /// Pixels the pointer must move from the press before a drag begins.
    int pixelDragThreshold = 10;
    /// Whether move, submit and cancel are sent.
    bool sendNavigationEvents = true;

    // ---- raycasting ----
    /// Every hit at eventData.position, top-most first: higher canvas sorting order, then the later
    /// root canvas, then higher depth.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results);
    /// Whether the pointer (a mouse button's id or a touch id; -1: the mouse) was over a UI object at
    /// its last event.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    /// The state of a pointer that had events (null when none yet).
    const PointerEventData* GetPointerEventData(int pointerId) const;

    // ---- input injection (queued for the next input phase) ----
    /// A mouse button press (touchId < 0) or a touch begin (touchId >= 0) at a screen position
    /// (pixels, origin lower-left).
    void InjectPointerDown(Vector2 position, InputButton button = InputButton::Left, int touchId = -1);
    void InjectPointerUp(Vector2 position, InputButton button = InputButton::Left, int touchId = -1);
    /// Moves the mouse (touchId < 0) or a touch.
    void InjectPointerMove(Vector2 position, int touchId = -1);
    /// A scroll wheel step at a position (positive y: away from the user).
    void InjectScroll(Vector2 position, Vector2 delta);
    void InjectKey(UIKey key, bool shift = false, bool control = false);
    /// Typed text (UTF-8); control characters are dropped.
    void InjectText(const std::string& utf8);
    void InjectMove(MoveDirection direction);
    void InjectSubmit();
    void InjectCancel();
    /// Number of injected events not yet delivered.
    size_t pendingInputCount() const { return queue_.size(); }

    /// The input phase calls this on the current event system. Without a StandaloneInputModule on
    /// the object it delivers everything queued now and sends the frame's update-selected event; with
    /// an enabled module the module does that (StandaloneInputModule::Process); with a disabled one
    /// the queued input is dropped and only update-selected is sent.
    void Process();

    /// Takes the next key event for the object being updated; false when none is left.
    bool PopKeyEvent(KeyEvent& out);

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class StandaloneInputModule;
    /// Delivers the queued input, then sends update-selected.
    void DeliverInput();
    /// Ends every press, drag and hover (up, end-drag and exit are sent) and forgets the pointers.
    void ReleasePointers();

    struct Injected {
        enum class Kind { Down, Up, Move, Scroll, Key, Move2D, Submit, Cancel };
        explicit Injected(Kind k) : kind(k) {}
        /// A pointer event of the touch `touchId` (which counts as the left button) or, when it is
        /// negative, of the mouse button.
        static Injected Pointer(Kind k, Vector2 position, InputButton button, int touchId);
        Kind kind;
        Vector2 position;
        Vector2 delta;
        InputButton button = InputButton::Left;
        int pointerId = -1;
        KeyEvent key;
        MoveDirection direction = MoveDirection::None;
    };
    PointerEventData& PointerData(int pointerId, InputButton button);
    void RaycastInto(PointerEventData& data, Vector2 position);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    void ProcessPress(PointerEventData& data);
    void ProcessRelease(PointerEventData& data);
    void ProcessScroll(PointerEventData& data);
    void HandlePointerExitAndEnter(PointerEventData& data, const std::shared_ptr<GameObject>& newEnter);
    void DeselectIfSelectionChanged(const std::shared_ptr<GameObject>& current, BaseEventData& data);
    void SendUpdateSelected();
    void SendNavigation(const Injected& e);

    std::weak_ptr<GameObject> selected_;
    bool selecting_ = false;
    std::deque<Injected> queue_;
    std::deque<KeyEvent> keys_;
    std::map<int, std::unique_ptr<PointerEventData>> pointers_;
};

}  // namespace kestrel
