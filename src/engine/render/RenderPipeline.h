#pragma once
// The frame's render step. Install() hooks it into FramePhase::Render once per process; each frame
// with a device it clears the screen, renders every enabled camera in depth order, then runs the
// overlays (the UI canvases) in the order they were added, and finally returns idle pooled
// temporaries. Frames without a device render nothing. Thread: main.

#include <functional>

namespace kestrel {

struct RenderPipeline {
    /// Safe to call more than once.
    static void Install();
    /// Renders one frame now (the hook calls this).
    static void RenderFrame();
    /// Drawn after the cameras, into the screen. Returns an id for RemoveOverlay.
    static int AddOverlay(std::function<void()> draw);
    static void RemoveOverlay(int id);
    /// Frames rendered so far.
    static long frameCount();
};

}  // namespace kestrel
