#pragma once
// Draws the overlay canvases through the current device after the cameras: root canvases by
// sorting order (then creation), each canvas's graphics in draw order. Neighbouring graphics with
// the same material, texture and clipping share one batch (one draw). Graphics without a shader on
// their material draw with "Prismwork/UI/Default"; textures come from drawTexture() (text: the
// font's glyph atlas); the vertex colour is multiplied by rendererColor() and the canvas-group
// alpha; RectMask2D clipping becomes a scissor rectangle, and graphics it hides entirely are
// skipped. The additional shader channels of a canvas are passed with its vertices.
//
// Canvases drawn by cameras (ScreenSpaceCamera with a usable camera, WorldSpace) are added to every
// camera rendering as one draw each among its transparent draws (see Camera::AddDrawSource and
// Canvas), depth tested without depth writes. A camera-plane canvas is scissored by its masks like
// an overlay; a world-space canvas is not (its graphics hidden entirely by a mask are still
// skipped).
//
// After OnGUI (FramePhase::EndOfFrame) the immediate-mode GUI record of the frame is drawn on top:
// boxes as translucent dark rectangles, labels through the same text layout and glyph atlas as
// Text (default font, 14 pixels unless the style says otherwise). Thread: main.

namespace kestrel {

struct UiRendering {
    /// Adds the canvas overlay to the render step (and installs the render step). Safe to repeat.
    static void Install();
    /// Draws every overlay canvas now into the screen (the overlay step calls this).
    static void DrawCanvases();
    /// Draws the immediate-mode GUI record now (the end-of-frame hook calls this).
    static void DrawImmediateGui();
    /// Batches (draw calls) issued by the last DrawCanvases.
    static int lastBatchCount();
};

}  // namespace kestrel
