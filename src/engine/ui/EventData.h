#pragma once
// Data carried by UI events: pointer presses and drags, navigation moves, and raycast hits.
// Event data objects belong to the event system; handlers may read and change them during the
// call (Use() marks an event as handled) but must not keep references past it.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Math.h"

namespace kestrel {

class EventSystem;
class Graphic;
class GraphicRaycaster;

/// One graphic under a screen point.
struct RaycastResult {
    std::shared_ptr<GameObject> gameObject;
    GraphicRaycaster* module = nullptr;
    /// Distance from the screen along the view ray (0 for screen-space canvases).
    float distance = 0;
    /// Position in the sorted list of hits (0 is the top-most).
    int index = 0;
    /// Draw order within its canvas (higher is drawn later, on top).
    int depth = 0;
    /// Effective sorting order of the graphic's canvas.
    int sortingOrder = 0;
    Vector3 worldPosition;
    Vector2 screenPosition;

    bool isValid() const { return gameObject != nullptr && module != nullptr; }
    void Clear() { *this = RaycastResult{}; }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* eventSystem) : eventSystem_(eventSystem) {}
    virtual ~BaseEventData() = default;

    EventSystem* eventSystem() const { return eventSystem_; }
    /// Whether a handler has taken the event; later handlers may ignore a used event.
    bool used() const { return used_; }
    void Use() { used_ = true; }
    void Reset() { used_ = false; }
    /// The event system's selected object.
    std::shared_ptr<GameObject> selectedObject() const;
    void SetSelectedObject(const std::shared_ptr<GameObject>& go);

private:
    EventSystem* eventSystem_;
    bool used_ = false;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

class PointerEventData : public BaseEventData {
public:
    explicit PointerEventData(EventSystem* eventSystem) : BaseEventData(eventSystem) {}

    /// The object the pointer is over (the top hit), null when over nothing.
    std::shared_ptr<GameObject> pointerEnter;
    /// The object that took the press (a press or click handler), cleared on release.
    std::shared_ptr<GameObject> pointerPress() const { return pointerPress_; }
    void SetPointerPress(const std::shared_ptr<GameObject>& go);
    /// The object pressed before the current one (used to count clicks).
    std::shared_ptr<GameObject> lastPress;
    /// The object that was hit when the press happened, handler or not.
    std::shared_ptr<GameObject> rawPointerPress;
    /// The object receiving drag events for this press.
    std::shared_ptr<GameObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    /// Objects the pointer is in (the entered object and its parents that got an enter event).
    std::vector<std::shared_ptr<GameObject>> hovered;

    bool eligibleForClick = false;
    /// -1, -2, -3: the mouse's left, right and middle button; 0 and up: touches.
    int pointerId = -1;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    /// Real time (Time::unscaledTime) of the last press.
    double clickTime = 0;
    /// Successive clicks on the same object, each within the double-click time of the previous.
    int clickCount = 0;
    Vector2 scrollDelta;
    bool useDragThreshold = true;
    bool dragging = false;
    InputButton button = InputButton::Left;

    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0.0f; }

private:
    std::shared_ptr<GameObject> pointerPress_;
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
public:
    explicit AxisEventData(EventSystem* eventSystem) : BaseEventData(eventSystem) {}
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

/// Keys the UI's text editing and navigation understand.
enum class UIKey {
    None = 0,
    Backspace,
    Delete,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    Home,
    End,
    Return,
    KeypadEnter,
    Escape,
    Tab,
};

/// A key press or typed text, delivered to the selected object through its update-selected call
/// (see EventSystem::PopKeyEvent). Exactly one of `key` (not None) and `text` is set.
struct KeyEvent {
    UIKey key = UIKey::None;
    /// UTF-8 text typed (one or more characters).
    std::string text;
    bool shift = false;
    bool control = false;
};

}  // namespace kestrel
