/*
 * Drains SDL's event queue at the start of each frame and passes the events on, first to Input and
 * then, where one exists, to the current UI event system. On the way, window coordinates become
 * screen coordinates, SDL's keys and buttons become the engine's, and fingers get small reusable
 * ids. Mouse moves reach Input at once but are held back for the UI, and are delivered before a
 * button, wheel or resize event and when the queue is empty. One pump may live at a time; its
 * lifetime brackets the frame hook and SDL's event subsystem.
 */
#include "engine/device/InputPump.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Input.h"
#include "engine/render/Graphics.h"
#include "engine/ui/EventSystem.h"

namespace kestrel {

namespace {

// Set once the event subsystem has started, so a constructor that fails there does not block a
// later attempt.
bool pumpLives = false;

// Keys that are not printable, by SDL's key code.
constexpr std::pair<SDL_Keycode, KeyCode> kKeys[] = {
    {SDLK_KP_0, KeyCode::Keypad0},
    {SDLK_KP_PERIOD, KeyCode::KeypadPeriod},
    {SDLK_KP_DIVIDE, KeyCode::KeypadDivide},
    {SDLK_KP_MULTIPLY, KeyCode::KeypadMultiply},
    {SDLK_KP_MINUS, KeyCode::KeypadMinus},
    {SDLK_KP_PLUS, KeyCode::KeypadPlus},
    {SDLK_KP_ENTER, KeyCode::KeypadEnter},
    {SDLK_KP_EQUALS, KeyCode::KeypadEquals},
    {SDLK_UP, KeyCode::UpArrow},
    {SDLK_DOWN, KeyCode::DownArrow},
    {SDLK_RIGHT, KeyCode::RightArrow},
    {SDLK_LEFT, KeyCode::LeftArrow},
    {SDLK_INSERT, KeyCode::Insert},
    {SDLK_HOME, KeyCode::Home},
    {SDLK_END, KeyCode::End},
    {SDLK_PAGEUP, KeyCode::PageUp},
    {SDLK_PAGEDOWN, KeyCode::PageDown},
    {SDLK_NUMLOCKCLEAR, KeyCode::Numlock},
    {SDLK_CAPSLOCK, KeyCode::CapsLock},
    {SDLK_SCROLLLOCK, KeyCode::ScrollLock},
    {SDLK_RSHIFT, KeyCode::RightShift},
    {SDLK_LSHIFT, KeyCode::LeftShift},
    {SDLK_RCTRL, KeyCode::RightControl},
    {SDLK_LCTRL, KeyCode::LeftControl},
    {SDLK_RALT, KeyCode::RightAlt},
    {SDLK_LALT, KeyCode::LeftAlt},
    {SDLK_RGUI, KeyCode::RightCommand},
    {SDLK_LGUI, KeyCode::LeftCommand},
    {SDLK_PRINTSCREEN, KeyCode::Print},
    {SDLK_PAUSE, KeyCode::Pause},
    {SDLK_MENU, KeyCode::Menu},
    {SDLK_APPLICATION, KeyCode::Menu},
    {SDLK_AC_BACK, KeyCode::Escape},  // a phone's back key
};

// The keys that edit and navigate in the UI.
constexpr std::pair<KeyCode, UIKey> kUiKeys[] = {
    {KeyCode::Backspace, UIKey::Backspace}, {KeyCode::Delete, UIKey::Delete},
    {KeyCode::LeftArrow, UIKey::LeftArrow}, {KeyCode::RightArrow, UIKey::RightArrow},
    {KeyCode::UpArrow, UIKey::UpArrow},     {KeyCode::DownArrow, UIKey::DownArrow},
    {KeyCode::Home, UIKey::Home},           {KeyCode::End, UIKey::End},
    {KeyCode::Return, UIKey::Return},       {KeyCode::KeypadEnter, UIKey::KeypadEnter},
    {KeyCode::Escape, UIKey::Escape},       {KeyCode::Tab, UIKey::Tab},
};

// Tries direct ranges before the table. ASCII codes pass unchanged, which also covers Backspace,
// Tab, Return, Escape and Delete. Function keys are offset from F1: SDLK_F5 is 4 past SDLK_F1,
// giving 282 + 4 = 286. SDL places keypad 0 after keypad 9, so the keypad range starts at 1 and 0
// comes from the table.
KeyCode ToKeyCode(SDL_Keycode sym) {
    if (sym > 0 && sym < 128) return static_cast<KeyCode>(sym);  // printable keys are their ASCII
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sym - SDLK_F1));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (sym - SDLK_KP_1));
    for (auto [from, to] : kKeys)
        if (from == sym) return to;
    return KeyCode::None;
}

UIKey ToUiKey(KeyCode key) {
    for (auto [from, to] : kUiKeys)
        if (from == key) return to;
    return UIKey::None;
}

// SDL's buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
int ToMouseButton(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        default:
            // Buttons the engine has no number for; Handle drops them before Input could throw on
            // the index.
            return -1;
    }
}

// The size that window coordinates are measured against: the device's when there is one, otherwise
// the logical screen's.
std::pair<int, int> WindowSize() {
    if (Graphics::hasDevice()) return {Graphics::device().screenWidth(), Graphics::device().screenHeight()};
    return {Screen::width, Screen::height};
}

// Window pixels (origin top-left, y down) to screen pixels (origin lower-left, y up).
Vector2 ToScreen(float x, float y) {
    auto [w, h] = WindowSize();
    // Flips rows so that both edges stay in range: in a window 600 high, y 0 becomes 599 and y 599
    // becomes 0.
    float sx = x, sy = static_cast<float>(h - 1) - y;
    // Rescales when the window and the logical screen differ: with 1600 window pixels over a
    // Screen width of 800, x 400 becomes 200. The test for a positive size keeps the division from
    // hitting zero.
    if (w > 0 && w != Screen::width) sx *= static_cast<float>(Screen::width) / static_cast<float>(w);
    if (h > 0 && h != Screen::height) sy *= static_cast<float>(Screen::height) / static_cast<float>(h);
    return {sx, sy};
}

}  // namespace

struct InputPump::Impl {
    // Handle returned by AddHook, needed to remove the callback again.
    int hook = 0;
    bool quit = false;
    // Fingers down: (device, finger) -> the id the engine knows them by.
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers;
    // While this is set, movedTo holds a position the UI has not been given yet.
    bool moved = false;
    Vector2 movedTo;

    void Pump();
    void FlushMove();
    int FingerId(const SDL_TouchFingerEvent& e, bool begin);
    void Resize(int width, int height);
    void Handle(const SDL_Event& e);
};

void InputPump::Impl::Pump() {
    // Must come before the events: it clears the one-frame flags that they are about to set.
    Input::BeginFrame();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Handle(e);
    // Delivers a move that no later button, wheel or resize event has pushed out.
    FlushMove();
}

// Moves between presses are taken together: the UI only needs where the mouse is now.
void InputPump::Impl::FlushMove() {
    if (!moved) return;
    // Cleared even without an event system, so a stale move is not delivered to one that appears
    // later.
    moved = false;
    if (EventSystem* es = EventSystem::current()) es->InjectPointerMove(movedTo);
}

// Returns the id of a known finger; for an unknown one it assigns the lowest free id when `begin`
// is set and returns -1 otherwise.
int InputPump::Impl::FingerId(const SDL_TouchFingerEvent& e, bool begin) {
    auto key = std::make_pair(e.touchId, e.fingerId);
    if (auto it = fingers.find(key); it != fingers.end()) return it->second;
    if (!begin) return -1;
    // An id is free once Input no longer holds its touch, so a lifted touch, Ended in this frame
    // or (a tap) in the next, never shares its id with a new one.
    const auto& held = Input::touches();
    for (int id = 0;; ++id) {
        // After a tap by finger 0, the map has already dropped it but Input still lists id 0, so a
        // new finger in that frame gets 1.
        bool used = std::any_of(held.begin(), held.end(), [id](const Touch& t) { return t.fingerId == id; });
        // The map is checked too, since Input::Reset empties the held touches while fingers may
        // still be down.
        for (auto& [k, v] : fingers)
            used = used || v == id;
        if (!used) return fingers[key] = id;
    }
}

// Resizes the device before Screen. If the device throws, the error is logged and Screen keeps its
// old size rather than announcing one the device did not take.
void InputPump::Impl::Resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (Graphics::hasDevice()) {
        GpuDevice& device = Graphics::device();
        if (device.screenWidth() != width || device.screenHeight() != height) {
            try {
                device.ResizeScreen(width, height);
            } catch (const std::exception& ex) {
                Debug::LogError(std::string("InputPump: the screen cannot follow the window to ") +
                                std::to_string(width) + "x" + std::to_string(height) + ": " + ex.what());
                return;
            }
        }
    }
    // SDL can send both RESIZED and SIZE_CHANGED for one change; the second then finds the sizes
    // equal and does nothing.
    if (Screen::width != width || Screen::height != height) Screen::SetResolution(width, height);
}

void InputPump::Impl::Handle(const SDL_Event& e) {
    EventSystem* es = EventSystem::current();
    switch (e.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_RESIZED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The pending move was converted with the old size, so the UI gets it before that
                // size changes.
                FlushMove();
                Resize(e.window.data1, e.window.data2);
            }
            break;
        case SDL_MOUSEMOTION:
            // SDL can also report touches as mouse events. Those are skipped here and below,
            // because the finger events already deliver them and a tap would count twice.
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            movedTo = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            moved = true;
            Input::SetMousePosition(movedTo);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            int button = ToMouseButton(e.button.button);
            if (button < 0) break;
            // Keeps the order for the UI: a drag's last move has to arrive before the release that
            // ends it.
            FlushMove();
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vector2 at = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            Input::SetMousePosition(at);
            Input::SetMouseButton(button, down);
            // Side buttons 3 and 4 stop here; Input has recorded them, but the UI is sent just the
            // first three.
            if (!es || button > 2) break;
            auto ui = button == 0   ? InputButton::Left
                      : button == 1 ? InputButton::Right
                                    : InputButton::Middle;
            if (down)
                es->InjectPointerDown(at, ui);
            else
                es->InjectPointerUp(at, ui);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // SDL negates the values when the direction is flipped; multiplying by -1 restores the
            // usual sign.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Vector2 delta(e.wheel.preciseX * flip, e.wheel.preciseY * flip);
            FlushMove();
            Input::AddScroll(delta);
            if (es) {
                // The scroll is placed at the last mouse position Input was given.
                Vector3 at = Input::mousePosition();
                es->InjectScroll({at.x, at.y}, delta);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyCode key = ToKeyCode(e.key.keysym.sym);
            if (key == KeyCode::None) break;
            bool down = e.type == SDL_KEYDOWN;
            Input::SetKey(key, down);
            UIKey ui = ToUiKey(key);
            // A held key repeats its edit; Input counts it as one press.
            if (down && es && ui != UIKey::None)
                es->InjectKey(ui, (e.key.keysym.mod & KMOD_SHIFT) != 0, (e.key.keysym.mod & KMOD_CTRL) != 0);
            break;
        }
        case SDL_TEXTINPUT:
            Input::AddText(e.text.text);
            // The UI receives the text as SDL sent it; the removal of control characters happens
            // inside Input for its own copy.
            if (es) es->InjectText(e.text.text);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The reverse of the mouse check: touches that SDL makes up from the mouse are
            // skipped.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            int id = FingerId(e.tfinger, e.type == SDL_FINGERDOWN);
            if (id < 0) break;  // a finger that went down before the pump started
            auto [w, h] = WindowSize();
            // SDL gives finger positions as fractions of the window, so 1.0 has to land on the
            // last pixel: with width 800, x 1.0 becomes 799 and 0.5 becomes 399.5.
            Vector2 at =
                ToScreen(e.tfinger.x * static_cast<float>(w - 1), e.tfinger.y * static_cast<float>(h - 1));
            if (e.type == SDL_FINGERDOWN) {
                Input::TouchBegan(id, at);
                if (es) es->InjectPointerDown(at, InputButton::Left, id);
            } else if (e.type == SDL_FINGERMOTION) {
                Input::TouchMoved(id, at);
                if (es) es->InjectPointerMove(at, id);
            } else {
                Input::TouchEnded(id, at);
                if (es) es->InjectPointerUp(at, InputButton::Left, id);
                // Forgets the finger after its id has been used for the lift; its next touch is
                // assigned an id afresh.
                fingers.erase({e.tfinger.touchId, e.tfinger.fingerId});
            }
            break;
        }
        default:
            break;
    }
}

InputPump::InputPump() : impl_(std::make_unique<Impl>()) {
    if (pumpLives) throw std::logic_error("InputPump: another input pump is running");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        throw std::runtime_error(std::string("InputPump: the window system's event queue cannot start: ") +
                                 SDL_GetError());
    pumpLives = true;
    // The callback holds a raw pointer to the Impl, which stays valid because the destructor
    // removes the hook before impl_ is destroyed.
    impl_->hook = Engine::Get().AddHook(FramePhase::FrameStart, [impl = impl_.get()] { impl->Pump(); });
}

InputPump::~InputPump() {
    // Comes first so that no frame can call into the pump while it is being taken down.
    Engine::Get().RemoveHook(impl_->hook);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    pumpLives = false;
}

bool InputPump::quitRequested() const {
    // Once a quit event has been handled this stays true for the life of the pump.
    return impl_->quit;
}

}  // namespace kestrel
