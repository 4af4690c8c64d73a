#pragma once
// What the player's hands are doing, as behaviours and scripts ask for it: the mouse, the keys,
// the text typed and the touches. The input pump writes it at the start of every frame, before the
// UI event system gets the same events, so each query answers for the current frame: "down" and
// "up" are true during the one frame in which the press or the release arrived (both, when a press
// and its release arrive together).
//
// One model for mouse and touch: the mouse is only the mouse (buttons 0 left, 1 right, 2 middle,
// 3 and 4 the side buttons) and every finger is a touch of its own, with a small id that stays the
// same while the finger is down. A touch is Began in its first frame, Moved or Stationary while it
// is down, and Ended or Canceled in the frame it was lifted; a finger lifted in the frame it came
// down is seen as Began in that frame and as Ended in the next, so no tap goes unseen.
//
// Positions are screen pixels with the origin at the lower-left corner, as the UI has them.
// Thread: main. All static; a run without a window leaves it at rest. Asking for a mouse button,
// key code or touch index that does not exist throws std::out_of_range naming it.

#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {

/// Key codes; printable keys are their unshifted ASCII character.
enum class KeyCode {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Pause = 19,
    Escape = 27,
    Space = 32,
    Quote = 39,
    Comma = 44,
    Minus = 45,
    Period = 46,
    Slash = 47,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Semicolon = 59,
    Equals = 61,
    LeftBracket = 91,
    Backslash = 92,
    RightBracket = 93,
    BackQuote = 96,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    Keypad0 = 256,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadPeriod = 266,
    KeypadDivide = 267,
    KeypadMultiply = 268,
    KeypadMinus = 269,
    KeypadPlus = 270,
    KeypadEnter = 271,
    KeypadEquals = 272,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Numlock = 300,
    CapsLock = 301,
    ScrollLock = 302,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    RightCommand = 309,
    LeftCommand = 310,
    Print = 316,
    Menu = 319,
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    /// How far the touch moved since the last frame.
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static constexpr int kMouseButtons = 5;
    static constexpr int kKeyCodes = 512;

    // ---- queries ----
    static Vector3 mousePosition();
    /// Wheel steps this frame (positive y: away from the player).
    static Vector2 mouseScrollDelta();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    /// The text typed this frame (UTF-8, control characters left out).
    static const std::string& inputString();
    static int touchCount();
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& touches();

    // ---- fed by the input pump ----
    /// Starts a frame: the last frame's downs, ups, wheel, text and ended touches are gone, and the
    /// touches still down become Stationary until they move.
    static void BeginFrame();
    static void SetMousePosition(Vector2 position);
    static void SetMouseButton(int button, bool down);
    static void AddScroll(Vector2 delta);
    static void SetKey(KeyCode key, bool down);
    /// Appends typed text; invalid UTF-8 ends it with a warning, control characters are dropped.
    static void AddText(const std::string& utf8);
    static void TouchBegan(int fingerId, Vector2 position);
    /// A move or lift of a finger that is not down is ignored.
    static void TouchMoved(int fingerId, Vector2 position);
    static void TouchEnded(int fingerId, Vector2 position, bool canceled = false);
    /// Everything released, no text, no touches.
    static void Reset();
};

}  // namespace kestrel
