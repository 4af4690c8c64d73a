#pragma once
// Brings the window system's input into the engine. Once a frame, at its start (before the UI
// event system's input phase), the pump takes every queued window event and hands it on:
//   - mouse buttons, moves and the wheel to Input and, as mouse pointer events, to the current
//     EventSystem; each finger to Input's touches and, as a touch pointer with the same id, to the
//     EventSystem (the window system's mouse events made up from touches and touches made up from
//     the mouse are dropped, so every contact arrives once);
//   - keys to Input, and the editing keys (arrows, Home, End, Backspace, Delete, Return, Escape,
//     Tab) with their Shift and Control state to the EventSystem; typed text to both;
//   - a new window size to Screen and to the rendering device's screen, so canvases, cameras and
//     the default framebuffer follow the window;
//   - a request to close the window to quitRequested(), which the app's loop ends on.
// Window pixels become screen pixels with the origin at the lower-left corner, scaled when Screen's
// size differs from the device's screen (the window). Other events are dropped.
//
// Thread: main. One pump per process; it runs from a frame hook for as long as it lives.
// Construction throws std::runtime_error when the window system's event queue cannot start and
// std::logic_error while another pump lives.

#include <memory>

namespace kestrel {

class InputPump {
public:
    InputPump();
    ~InputPump();
    InputPump(const InputPump&) = delete;
    InputPump& operator=(const InputPump&) = delete;

    /// True once the player asked to close the window.
    bool quitRequested() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel
