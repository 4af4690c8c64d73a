// The window's events brought into the engine: a real SDL window (the offscreen video driver on a
// machine without a display) with a GlDevice, events pushed into SDL's queue as the window system
// would, and frames run by hand.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/device/Input.h"
#include "engine/device/InputPump.h"
#include "engine/render/Camera.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/ui/UiFixture.h"

namespace {

using namespace kestrel;
using Log = std::vector<std::string>;

// Size of both the window and the screen at the start of each test; Finger also scales by it.
constexpr int kWidth = 320, kHeight = 240;

/// Takes the key events of the frame while selected.
class KeyTaker : public Behaviour, public IUpdateSelectedHandler {
public:
    // Drains the queue until PopKeyEvent reports nothing left, so the order in which keys arrived
    // is kept. The list is not cleared between frames, so expected counts add up over a test.
    void OnUpdateSelected(BaseEventData&) override {
        KeyEvent k;
        while (EventSystem::current()->PopKeyEvent(k))
            keys.push_back(k);
    }
    std::vector<KeyEvent> keys;
};

// Each test pushes SDL events with the helpers below and then calls Frames, which lets the pump
// hand them to Input and the EventSystem. Until a frame has run, a pushed event has no effect on
// the queries or the log.
class InputPumpTest : public testing_support::EngineTest {
protected:
    // The base fixture comes first, since the objects made here need a running engine. The screen
    // gets the same size as the device, so window pixels and screen pixels differ only in the
    // direction of y.
    void SetUp() override {
        EngineTest::SetUp();
        RegisterUiComponents();
        Screen::SetResolution(kWidth, kHeight);
        GlDevice::Options o;
        o.width = kWidth;
        o.height = kHeight;
        o.window = true;
        Graphics::SetDevice(std::make_shared<GlDevice>(o));  // throws (test fails) without a window system
        Input::Reset();                                      // no touch or key left from the test before
        pump = std::make_unique<InputPump>();
        auto canvasGo = GameObject::CreateWith<RectTransform>("Canvas");
        canvasGo->AddComponent<Canvas>();
        canvasGo->AddComponent<GraphicRaycaster>();
        canvas = canvasGo;
        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        // Low on the screen: a position whose y is not flipped from the window's misses it.
        auto go =
            ui_test::MakeRect("Button", canvasGo->transform(), {0, 0}, {0, 0}, {100, 20}, {80, 40}, {0, 0});
        // The rect starts at 100, 20 and is 80 by 40, so 140, 35 lies on it and 300, 200 does not.
        // Unflipped, y 35 would arrive as 204 and miss.
        go->AddComponent<Image>();
        button = go->AddComponent<ui_test::Recorder>(&log);
    }
    // The pump goes first, while the device is still set, and must be gone before the next SetUp,
    // because a second pump throws. The device is let go only after the engine has been torn down.
    void TearDown() override {
        pump.reset();
        EngineTest::TearDown();
        Graphics::SetDevice(nullptr);
    }

    // SDL_PushEvent copies the event and returns 1 when it was queued, 0 when a filter dropped it.
    // A failed ASSERT leaves only this helper, so the calling test runs on.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Positions are screen pixels (origin lower-left); the events carry window pixels.
    static int WindowY(int y) { return Graphics::device().screenHeight() - 1 - y; }
    // At height 240, screen y 35 becomes window y 204. WindowY asks the device for its present
    // height, so the helper stays right after a resize. A which of SDL_TOUCH_MOUSEID marks a mouse
    // event as made from a touch.
    static void Mouse(uint32_t type, int x, int y, uint32_t which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.which = which;
            e.motion.x = x;
            e.motion.y = WindowY(y);
        } else {
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = WindowY(y);
        }
        Push(e);
    }
    // SDL gives finger positions as fractions of the window, so 140, 35 is sent as 140/319 and
    // 204/239. The divisors are the starting size while WindowY follows the device, so use this
    // only before a Resize.
    static void Finger(uint32_t type, SDL_FingerID finger, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = static_cast<float>(x) / (kWidth - 1);
        e.tfinger.y = static_cast<float>(WindowY(y)) / (kHeight - 1);
        Push(e);
    }
    // The key is given by its keycode alone; the scancode stays zero.
    static void Key(uint32_t type, SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        Push(e);
    }
    // The text is copied into the event's own fixed array; SDL_strlcpy cuts longer text short and
    // keeps the terminator.
    static void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        Push(e);
    }
    // Only posts the notice, as the window system would; the SDL window itself is not resized
    // here.
    static void Resize(int w, int h) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_RESIZED;
        e.window.data1 = w;
        e.window.data2 = h;
        Push(e);
    }

    std::unique_ptr<InputPump> pump;
    std::shared_ptr<GameObject> canvas;
    std::shared_ptr<EventSystem> events;
    std::shared_ptr<ui_test::Recorder> button;
    // The button's Recorder is given a pointer to this. Entries pile up over the frames, so a test
    // compares the whole sequence so far or clears it first.
    Log log;
};

TEST_F(InputPumpTest, MouseClickReachesTheButtonUnderItAndTheMouseQueries) {
    Mouse(SDL_MOUSEMOTION, 20, 200);
    Mouse(SDL_MOUSEBUTTONDOWN, 20, 200);  // off the button
    Mouse(SDL_MOUSEBUTTONUP, 20, 200);
    Frames(1);
    EXPECT_TRUE(log.empty());
    // Press and release came within one frame, and both must still be seen in it; a pump that kept
    // only the final state would lose the click.
    EXPECT_TRUE(Input::GetMouseButtonDown(0) && Input::GetMouseButtonUp(0));

    Mouse(SDL_MOUSEMOTION, 130, 30);
    // The press lies elsewhere than the last motion, so mousePosition can only be 140, 35 if the
    // button event's own position is used.
    Mouse(SDL_MOUSEBUTTONDOWN, 140, 35);
    Frames(1);
    EXPECT_EQ(log, (Log{"Button:enter", "Button:down", "Button:potential"}));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::mousePosition(), Vector3(140, 35, 0));

    Mouse(SDL_MOUSEBUTTONUP, 140, 35);
    Frames(1);
    EXPECT_EQ(log, (Log{"Button:enter", "Button:down", "Button:potential", "Button:up", "Button:click1"}));
    EXPECT_EQ(button->lastClick, Vector2(140, 35));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // An empty frame: the release counts as new for one frame only.
    Frames(1);
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputPumpTest, EachFingerIsATouchOfItsOwnAndMouseEventsMadeFromTouchesAreDropped) {
    // SDL's finger ids are arbitrary; the engine hands out small ids from 0, so 77 becomes 0.
    Finger(SDL_FINGERDOWN, 77, 140, 35);
    Mouse(SDL_MOUSEBUTTONDOWN, 140, 35, SDL_TOUCH_MOUSEID);  // what SDL makes up from the touch
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The position went through a fraction of the window and back, so it is compared with a
    // tolerance.
    EXPECT_NEAR(Input::GetTouch(0).position.x, 140, 0.01);
    EXPECT_NEAR(Input::GetTouch(0).position.y, 35, 0.01);
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(log, (Log{"Button:enter", "Button:down", "Button:potential"}));

    // The second finger lands off the button, so the log still tells only of the first.
    Finger(SDL_FINGERDOWN, 78, 300, 200);
    Finger(SDL_FINGERMOTION, 77, 143, 35);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The finger moved from 140 to 143 since the frame before.
    EXPECT_NEAR(Input::GetTouch(0).deltaPosition.x, 3, 0.01);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

    Finger(SDL_FINGERUP, 77, 143, 35);
    Mouse(SDL_MOUSEBUTTONUP, 143, 35, SDL_TOUCH_MOUSEID);
    Frames(1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    // Exactly one click: had the mouse events made from the touch come through, the button could
    // have been clicked twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Button:click1"), 1) << testing::PrintToString(log);

    // A tap within one frame is still seen beginning; the lifted finger's id is free again after.
    log.clear();
    Finger(SDL_FINGERDOWN, 79, 110, 25);
    Finger(SDL_FINGERUP, 79, 110, 25);
    Frames(1);
    // Finger 78 is still down and now comes first in the list with id 1; the tap comes after it
    // but takes the freed id 0. Index and fingerId are therefore not the same thing.
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    // The click is already delivered in the frame whose touch phase is still Began; Ended follows
    // one frame later, and the touch is gone in the third.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Button:click1"), 1) << testing::PrintToString(log);
    Frames(1);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
}

TEST_F(InputPumpTest, AFingerDownWhileATapIsEndingTakesAnotherId) {
    Finger(SDL_FINGERDOWN, 5, 110, 25);
    Finger(SDL_FINGERUP, 5, 110, 25);
    Frames(1);
    // The tap is reported as Ended in this frame, so id 0 is still taken and the new finger gets
    // 1. Sharing the id would make two touches look like one.
    Finger(SDL_FINGERDOWN, 6, 300, 200);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
}

TEST_F(InputPumpTest, AResizedWindowResizesTheScreenTheDeviceAndWhatFollowsThem) {
    // Made before the resize, so its pixel width must follow the change instead of being right
    // from the start.
    auto camera = GameObject::Create("Camera")->AddComponent<Camera>();
    Resize(400, 300);
    Frames(1);
    EXPECT_EQ(Screen::width, 400);
    EXPECT_EQ(Screen::height, 300);
    EXPECT_EQ(Graphics::device().screenWidth(), 400);
    EXPECT_EQ(Graphics::device().screenHeight(), 300);
    EXPECT_EQ(camera->pixelWidth(), 400);
    Rect root = static_cast<RectTransform*>(canvas->transform())->rect();
    EXPECT_EQ(root.width, 400);
    EXPECT_EQ(root.height, 300);
    int w = 0, h = 0;  // the window's default framebuffer
    // Asks SDL for the real drawable size, which shows that the window was resized too and not
    // just the engine's own numbers.
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);

    // Window pixels now map through the new height.
    Mouse(SDL_MOUSEBUTTONDOWN, 140, 35);
    Mouse(SDL_MOUSEBUTTONUP, 140, 35);
    Frames(1);
    EXPECT_EQ(button->lastClick, Vector2(140, 35));

    Resize(0, -3);  // nonsense from the window system changes nothing
    Frames(1);
    EXPECT_EQ(Screen::width, 400);
    EXPECT_EQ(Graphics::device().screenHeight(), 300);
}

TEST_F(InputPumpTest, KeysAndTextReachTheKeyQueriesAndTheSelectedObject) {
    auto taker = GameObject::Create("Field")->AddComponent<KeyTaker>();
    // Key events go to the selected object, so without this the taker would get none.
    events->SetSelectedGameObject(taker->gameObject()->ref());
    Key(SDL_KEYDOWN, SDLK_a);
    // Two characters in three UTF-8 bytes; they must arrive together as the text of one key event.
    Text("a\xC3\xA9");
    Key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_LSHIFT);
    Key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_LSHIFT, 1);  // held: repeats the edit
    Frames(1);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Backspace));
    EXPECT_EQ(Input::inputString(), "a\xC3\xA9");
    // One event for the text and two for Backspace: pressing A adds none of its own, or the letter
    // would be entered twice.
    ASSERT_EQ(taker->keys.size(), 3u);
    EXPECT_EQ(taker->keys[0].text, "a\xC3\xA9");
    EXPECT_EQ(taker->keys[1].key, UIKey::Backspace);
    EXPECT_TRUE(taker->keys[1].shift);
    EXPECT_EQ(taker->keys[2].key, UIKey::Backspace);

    Key(SDL_KEYDOWN, SDLK_a, 0, 1);
    Key(SDL_KEYUP, SDLK_BACKSPACE);
    Key(SDL_KEYDOWN, SDLK_AC_BACK);  // a phone's back key
    Frames(1);
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));  // a repeat is not a new press
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Backspace));
    EXPECT_FALSE(Input::GetKey(KeyCode::Backspace));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    // The input string holds the text of one frame only, and this frame brought none.
    EXPECT_EQ(Input::inputString(), "");
    // Only the back key adds an event, as Escape; neither the repeated A nor the release of
    // Backspace does.
    ASSERT_EQ(taker->keys.size(), 4u);
    EXPECT_EQ(taker->keys[3].key, UIKey::Escape);
}

TEST_F(InputPumpTest, ClosingTheWindowIsReportedAndOnlyOnePumpRuns) {
    // SetUp already holds a pump, so making a second must throw and leave the first working, as
    // the frames below show.
    EXPECT_THROW(InputPump(), std::logic_error);
    Frames(1);
    EXPECT_FALSE(pump->quitRequested());
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
    Frames(1);
    EXPECT_TRUE(pump->quitRequested());
}

// No fixture is used, so this runs without a window; the last check expects that no touch is left
// over in Input.
TEST(InputQueries, NoSuchButtonKeyOrTouchIsAnErrorThatNamesIt) {
    // Returns the text of the out_of_range error, or "no error" when nothing was thrown. An
    // exception of another type passes through and fails the test.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const std::out_of_range& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { Input::GetMouseButton(5); }),
              "Input.GetMouseButton: no mouse button 5 (buttons are 0 to 4)");
    EXPECT_EQ(message([] { Input::GetKeyDown(static_cast<KeyCode>(-1)); }),
              "Input.GetKeyDown: no key code -1");
    EXPECT_EQ(message([] { Input::GetTouch(0); }), "Input.GetTouch: no touch 0 (0 down)");
}

}  // namespace
