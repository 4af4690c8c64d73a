/*
 * Holds the state of mouse, keys, text and touches in one static object, which the feeding calls
 * write and the queries read. A frame has to open with BeginFrame, which clears the one-frame
 * values; the events fed after it then set them for the rest of that frame. Touches are kept
 * twice: a private list that also remembers postponed endings, and a plain copy handed to callers,
 * rebuilt after each change.
 */
#include "engine/device/Input.h"

#include <algorithm>
#include <bitset>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"

namespace kestrel {

namespace {

struct TouchState {
    Touch touch;
    // Lifted in the frame it began: it ends at the start of the next frame.
    bool endNextFrame = false;
    // Read when endNextFrame is set; it carries the choice between Ended and Canceled over to the
    // next frame.
    TouchPhase endPhase = TouchPhase::Ended;
};

struct State {
    Vector2 mouse;
    Vector2 scroll;
    // The first set is what is held now; the Down and Up sets record changes within the frame and
    // are cleared by BeginFrame.
    std::bitset<Input::kMouseButtons> buttons, buttonsDown, buttonsUp;
    std::bitset<Input::kKeyCodes> keys, keysDown, keysUp;
    std::string text;
    std::vector<TouchState> touchStates;
    // Rebuilt on every touch change, so a reference from GetTouch should not be kept across
    // feeding calls.
    std::vector<Touch> touches;  // the public view of touchStates
};

State& S() {
    static State s;
    return s;
}

// The range is checked here because indexing a bitset with [] does no check of its own; `what`
// names the calling method in the message.
size_t Button(int button, const char* what) {
    if (button < 0 || button >= Input::kMouseButtons)
        throw std::out_of_range(std::string("Input.") + what + ": no mouse button " + std::to_string(button) +
                                " (buttons are 0 to " + std::to_string(Input::kMouseButtons - 1) + ")");
    return static_cast<size_t>(button);
}

size_t Key(KeyCode key, const char* what) {
    int k = static_cast<int>(key);
    if (k < 0 || k >= Input::kKeyCodes)
        throw std::out_of_range(std::string("Input.") + what + ": no key code " + std::to_string(k));
    return static_cast<size_t>(k);
}

TouchState* Find(int fingerId) {
    for (auto& t : S().touchStates)
        if (t.touch.fingerId == fingerId) return &t;
    return nullptr;
}

// Has to follow every change to touchStates, or the queries go on answering with the old touches.
void PublishTouches() {
    auto& s = S();
    s.touches.clear();
    for (const auto& t : s.touchStates)
        s.touches.push_back(t.touch);
}

void Track(TouchState& t, Vector2 position) {
    // Deltas add up over several moves in a frame: from x 10 to 14 to 20 gives 4 + 6 = 10. The old
    // position is needed here, so it is overwritten afterwards.
    t.touch.deltaPosition += position - t.touch.position;
    t.touch.position = position;
}

}  // namespace

Vector3 Input::mousePosition() {
    return {S().mouse.x, S().mouse.y, 0};
}

Vector2 Input::mouseScrollDelta() {
    return S().scroll;
}

bool Input::GetMouseButton(int button) {
    return S().buttons[Button(button, "GetMouseButton")];
}

bool Input::GetMouseButtonDown(int button) {
    return S().buttonsDown[Button(button, "GetMouseButtonDown")];
}

bool Input::GetMouseButtonUp(int button) {
    return S().buttonsUp[Button(button, "GetMouseButtonUp")];
}

bool Input::GetKey(KeyCode key) {
    return S().keys[Key(key, "GetKey")];
}

bool Input::GetKeyDown(KeyCode key) {
    return S().keysDown[Key(key, "GetKeyDown")];
}

bool Input::GetKeyUp(KeyCode key) {
    return S().keysUp[Key(key, "GetKeyUp")];
}

const std::string& Input::inputString() {
    return S().text;
}

int Input::touchCount() {
    return static_cast<int>(S().touches.size());
}

const Touch& Input::GetTouch(int index) {
    const auto& touches = S().touches;
    if (index < 0 || index >= static_cast<int>(touches.size()))
        throw std::out_of_range("Input.GetTouch: no touch " + std::to_string(index) + " (" +
                                std::to_string(touches.size()) + " down)");
    return touches[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::touches() {
    return S().touches;
}

void Input::BeginFrame() {
    auto& s = S();
    s.buttonsDown.reset();
    s.buttonsUp.reset();
    s.keysDown.reset();
    s.keysUp.reset();
    s.scroll = Vector2::zero();
    s.text.clear();
    // Endings shown during the last frame go first. Done after the loop below, this would also
    // remove a tap whose Ended phase is just being set, and nobody would see it.
    std::erase_if(s.touchStates, [](const TouchState& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touchStates) {
        t.touch.deltaPosition = Vector2::zero();
        t.touch.phase = t.endNextFrame ? t.endPhase : TouchPhase::Stationary;
        t.endNextFrame = false;
    }
    PublishTouches();
}

void Input::SetMousePosition(Vector2 position) {
    S().mouse = position;
}

void Input::SetMouseButton(int button, bool down) {
    auto& s = S();
    size_t b = Button(button, "SetMouseButton");
    // Repeating the current state is no change, so a held button does not report a second press.
    if (down == s.buttons[b]) return;
    // A press and release in one frame leave this bit false but both the Down and the Up bit set.
    s.buttons[b] = down;
    (down ? s.buttonsDown : s.buttonsUp)[b] = true;
}

void Input::AddScroll(Vector2 delta) {
    S().scroll += delta;
}

void Input::SetKey(KeyCode key, bool down) {
    auto& s = S();
    size_t k = Key(key, "SetKey");
    if (key == KeyCode::None || down == s.keys[k]) return;
    s.keys[k] = down;
    (down ? s.keysDown : s.keysUp)[k] = true;
}

void Input::AddText(const std::string& utf8) {
    bool valid = true;
    // The valid part before a malformed sequence is still appended; the warning concerns the
    // remainder.
    S().text += TypedText(utf8, valid);
    if (!valid) Debug::LogWarning("Input: typed text is not valid UTF-8; the rest is dropped");
}

void Input::TouchBegan(int fingerId, Vector2 position) {
    auto& s = S();
    if (TouchState* old = Find(fingerId)) {
        // The same id again without a lift in between: the old touch was lost, the new one begins.
        *old = TouchState{};
        old->touch.fingerId = fingerId;
        old->touch.position = position;
    } else {
        TouchState t;
        t.touch.fingerId = fingerId;
        t.touch.position = position;
        s.touchStates.push_back(t);
    }
    PublishTouches();
}

void Input::TouchMoved(int fingerId, Vector2 position) {
    TouchState* t = Find(fingerId);
    // A lifted touch stays listed until the next BeginFrame, and a late move must not bring it
    // back to life.
    if (!t || t->touch.phase == TouchPhase::Ended || t->touch.phase == TouchPhase::Canceled) return;
    Track(*t, position);
    // Began is kept for its whole frame even if the finger moves; the movement still shows in
    // position and delta.
    if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
    PublishTouches();
}

void Input::TouchEnded(int fingerId, Vector2 position, bool canceled) {
    TouchState* t = Find(fingerId);
    if (!t || t->touch.phase == TouchPhase::Ended || t->touch.phase == TouchPhase::Canceled) return;
    Track(*t, position);
    TouchPhase end = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
    // Ending it at once would overwrite Began before anyone could read it, so BeginFrame applies
    // the stored phase.
    if (t->touch.phase == TouchPhase::Began) {
        t->endNextFrame = true;
        t->endPhase = end;
    } else {
        t->touch.phase = end;
    }
    PublishTouches();
}

void Input::Reset() {
    // Replacing the whole state raises no Up flags and also puts the mouse position back to its
    // default.
    S() = State{};
}

}  // namespace kestrel
