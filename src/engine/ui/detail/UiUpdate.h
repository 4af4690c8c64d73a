#pragma once
// The UI's per-frame work: root canvases follow the screen at the start of each frame, dirty
// graphics rebuild and clipping is refreshed after LateUpdate. Internal to engine/ui.

#include <memory>
#include <vector>

namespace kestrel {
class Canvas;
class Graphic;
}  // namespace kestrel

namespace kestrel::detail {

/// Registers the frame hooks once per process.
void EnsureUiHooks();
void QueueGraphicRebuild(const std::shared_ptr<Graphic>& graphic);
void AddCanvas(const std::shared_ptr<Canvas>& canvas);
void RemoveCanvas(const Canvas* canvas);
/// Enabled canvases, in the order they were enabled (stale entries pruned).
std::vector<std::shared_ptr<Canvas>> LiveCanvases();
/// Position of a canvas in LiveCanvases (-1 when absent).
int CanvasOrder(const Canvas* canvas);
/// Sizes every root screen-space canvas to the screen.
void LayOutRootCanvases();
/// Rebuilds queued graphics that are still active, then refreshes every graphic's clipping.
void RebuildQueuedGraphics();

}  // namespace kestrel::detail
