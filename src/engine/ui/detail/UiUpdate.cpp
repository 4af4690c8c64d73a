/*
 * Keeps two process-wide lists, canvases in the order they were added and graphics waiting for a
 * rebuild, and installs the frame hooks that drive UI layout and updates. Both lists hold weak
 * pointers, so neither keeps an object alive and an entry can expire between calls. Graphics
 * collect in the queue until RebuildQueuedGraphics drains it and then refreshes clipping through
 * the canvases.
 */
#include "engine/ui/detail/UiUpdate.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace kestrel::detail {

namespace {
std::vector<std::weak_ptr<Canvas>>& Canvases() {
    static std::vector<std::weak_ptr<Canvas>> list;
    return list;
}
std::vector<std::weak_ptr<Graphic>>& Queue() {
    static std::vector<std::weak_ptr<Graphic>> list;
    return list;
}
}  // namespace

void EnsureUiHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Engine::Get().AddHook(FramePhase::FrameStart, [] { LayOutRootCanvases(); });
    Engine::Get().AddHook(FramePhase::Late, [] { Canvas::ForceUpdateCanvases(); });
}

void QueueGraphicRebuild(const std::shared_ptr<Graphic>& graphic) {
    auto& q = Queue();
    for (auto& w : q)
        if (w.lock() == graphic) return;
    q.push_back(graphic);
}

void AddCanvas(const std::shared_ptr<Canvas>& canvas) {
    auto& list = Canvases();
    // Dropping the old entry first means that adding a listed canvas again moves it to the end:
    // with A, B listed, adding A gives B, A.
    std::erase_if(list, [&](const std::weak_ptr<Canvas>& w) { return w.expired() || w.lock() == canvas; });
    list.push_back(canvas);
}

void RemoveCanvas(const Canvas* canvas) {
    std::erase_if(Canvases(), [&](const std::weak_ptr<Canvas>& w) {
        auto c = w.lock();
        return !c || c.get() == canvas;
    });
}

std::vector<std::shared_ptr<Canvas>> LiveCanvases() {
    std::vector<std::shared_ptr<Canvas>> out;
    auto& list = Canvases();
    // Pruned before copying, so the result holds no null pointers; its strong references keep the
    // canvases alive while the caller iterates.
    std::erase_if(list, [](const std::weak_ptr<Canvas>& w) {
        auto c = w.lock();
        return !c || c->IsDestroyed();
    });
    for (auto& w : list)
        out.push_back(w.lock());
    return out;
}

int CanvasOrder(const Canvas* canvas) {
    auto& list = Canvases();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].lock().get() == canvas) return static_cast<int>(i);
    return -1;
}

void RebuildQueuedGraphics() {
    // The queue is emptied before the loop, so a graphic queued during Rebuild waits for the next
    // call instead of changing the list being iterated.
    auto queued = std::move(Queue());
    Queue().clear();
    for (auto& w : queued) {
        auto g = w.lock();
        if (!g || g->IsDestroyed()) continue;
        if (!g->isActiveAndEnabled()) {
            Queue().push_back(g);  // rebuilt once it is active again
            continue;
        }
        if (g->verticesDirty() || g->materialDirty()) g->Rebuild();
    }
    for (auto& c : Canvas::AllCanvases()) {
        if (!c->isRootCanvas() && !c->overrideSorting()) continue;
        for (auto& g : c->GetGraphics())
            g->RefreshClipping();
    }
}

}  // namespace kestrel::detail
