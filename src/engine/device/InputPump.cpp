#include "engine/device/InputPump.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/device/Input.h"
#include "engine/render/Graphics.h"
#include "engine/ui/EventSystem.h"

namespace kestrel {

namespace {

bool pumpLives = false;

KeyCode ToKeyCode(SDL_Keycode sym) {
    if (sym > 0 && sym < 128) return static_cast<KeyCode>(sym);  // printable keys are their ASCII
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sym - SDLK_F1));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_KP_0:
            return KeyCode::Keypad0;
        case SDLK_KP_PERIOD:
            return KeyCode::KeypadPeriod;
        case SDLK_KP_DIVIDE:
            return KeyCode::KeypadDivide;
        case SDLK_KP_MULTIPLY:
            return KeyCode::KeypadMultiply;
        case SDLK_KP_MINUS:
            return KeyCode::KeypadMinus;
        case SDLK_KP_PLUS:
            return KeyCode::KeypadPlus;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_KP_EQUALS:
            return KeyCode::KeypadEquals;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_INSERT:
            return KeyCode::Insert;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_NUMLOCKCLEAR:
            return KeyCode::Numlock;
        case SDLK_CAPSLOCK:
            return KeyCode::CapsLock;
        case SDLK_SCROLLLOCK:
            return KeyCode::ScrollLock;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RGUI:
            return KeyCode::RightCommand;
        case SDLK_LGUI:
            return KeyCode::LeftCommand;
        case SDLK_PRINTSCREEN:
            return KeyCode::Print;
        case SDLK_PAUSE:
            return KeyCode::Pause;
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return KeyCode::Menu;
        case SDLK_AC_BACK:
            return KeyCode::Escape;  // a phone's back key
        default:
            return KeyCode::None;
    }
}

UIKey ToUiKey(KeyCode key) {
    switch (key) {
        case KeyCode::Backspace:
            return UIKey::Backspace;
        case KeyCode::Delete:
            return UIKey::Delete;
        case KeyCode::LeftArrow:
            return UIKey::LeftArrow;
        case KeyCode::RightArrow:
            return UIKey::RightArrow;
        case KeyCode::UpArrow:
            return UIKey::UpArrow;
        case KeyCode::DownArrow:
            return UIKey::DownArrow;
        case KeyCode::Home:
            return UIKey::Home;
        case KeyCode::End:
            return UIKey::End;
        case KeyCode::Return:
            return UIKey::Return;
        case KeyCode::KeypadEnter:
            return UIKey::KeypadEnter;
        case KeyCode::Escape:
            return UIKey::Escape;
        case KeyCode::Tab:
            return UIKey::Tab;
        default:
            return UIKey::None;
    }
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
            return -1;
    }
}

std::pair<int, int> WindowSize() {
    if (Graphics::hasDevice()) return {Graphics::device().screenWidth(), Graphics::device().screenHeight()};
    return {Screen::width, Screen::height};
}

// Window pixels (origin top-left, y down) to screen pixels (origin lower-left, y up).
Vector2 ToScreen(float x, float y) {
    auto [w, h] = WindowSize();
    float sx = x, sy = static_cast<float>(h - 1) - y;
    if (w > 0 && w != Screen::width) sx *= static_cast<float>(Screen::width) / static_cast<float>(w);
    if (h > 0 && h != Screen::height) sy *= static_cast<float>(Screen::height) / static_cast<float>(h);
    return {sx, sy};
}

}  // namespace

struct InputPump::Impl {
    int hook = 0;
    bool quit = false;
    // Fingers down: (device, finger) -> the id the engine knows them by.
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers;
    // Ids of fingers lifted this frame: free again from the next frame, so a lifted touch and a
    // new one never share an id within a frame.
    std::vector<int> lifted;
    bool moved = false;
    Vector2 movedTo;

    void Pump();
    void FlushMove();
    int FingerId(const SDL_TouchFingerEvent& e, bool begin);
    void Resize(int width, int height);
    void Handle(const SDL_Event& e);
};

void InputPump::Impl::Pump() {
    Input::BeginFrame();
    lifted.clear();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Handle(e);
    FlushMove();
}

// Moves between presses are taken together: the UI only needs where the mouse is now.
void InputPump::Impl::FlushMove() {
    if (!moved) return;
    moved = false;
    if (EventSystem* es = EventSystem::current()) es->InjectPointerMove(movedTo);
}

int InputPump::Impl::FingerId(const SDL_TouchFingerEvent& e, bool begin) {
    auto key = std::make_pair(e.touchId, e.fingerId);
    if (auto it = fingers.find(key); it != fingers.end()) return it->second;
    if (!begin) return -1;
    for (int id = 0;; ++id) {
        bool used = std::find(lifted.begin(), lifted.end(), id) != lifted.end();
        for (auto& [k, v] : fingers)
            used = used || v == id;
        if (!used) return fingers[key] = id;
    }
}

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
                FlushMove();
                Resize(e.window.data1, e.window.data2);
            }
            break;
        case SDL_MOUSEMOTION:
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
            FlushMove();
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vector2 at = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            Input::SetMousePosition(at);
            Input::SetMouseButton(button, down);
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
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Vector2 delta(e.wheel.preciseX * flip, e.wheel.preciseY * flip);
            FlushMove();
            Input::AddScroll(delta);
            if (es) {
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
            if (es) es->InjectText(e.text.text);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            int id = FingerId(e.tfinger, e.type == SDL_FINGERDOWN);
            if (id < 0) break;  // a finger that went down before the pump started
            auto [w, h] = WindowSize();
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
                fingers.erase({e.tfinger.touchId, e.tfinger.fingerId});
                lifted.push_back(id);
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
    impl_->hook = Engine::Get().AddHook(FramePhase::FrameStart, [impl = impl_.get()] { impl->Pump(); });
}

InputPump::~InputPump() {
    Engine::Get().RemoveHook(impl_->hook);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    pumpLives = false;
}

bool InputPump::quitRequested() const {
    return impl_->quit;
}

}  // namespace kestrel
