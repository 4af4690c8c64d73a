#pragma once
// A canvas is the root of a UI: everything below it is laid out in its rectangle and drawn in its
// order. Thread: main.
//
// A root canvas in a screen-space mode covers the screen: its rectangle takes Screen::width x
// Screen::height divided by scaleFactor, its object sits at the screen centre and is scaled by
// scaleFactor, so world space below it is screen pixels (origin lower-left). The size follows the
// screen at the start of every frame and on ForceUpdateCanvases(). A world-space canvas keeps
// the rectangle it was given. Nested canvases are laid out like any rectangle; with
// overrideSorting they sort by their own sortingOrder, otherwise with their parent canvas.
//
// Rendering with a camera is not done here: ScreenSpaceCamera is laid out and hit like an overlay.

#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class Graphic;
class Canvas;
namespace detail {
void LayOutRootCanvases();
}

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public UIBehaviour {
public:
    Canvas();
    ~Canvas() override;

    RenderMode renderMode() const { return renderMode_; }
    void SetRenderMode(RenderMode m);
    /// Screen pixels per canvas unit (root canvases in a screen-space mode). Values <= 0 are refused
    /// (std::invalid_argument).
    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float f);
    float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
    void SetReferencePixelsPerUnit(float v) { referencePixelsPerUnit_ = v; }
    bool pixelPerfect() const { return pixelPerfect_; }
    void SetPixelPerfect(bool on) { pixelPerfect_ = on; }
    /// Higher orders draw on top and are hit first.
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order);
    /// Nested canvases: sort by their own sortingOrder rather than their parent's.
    bool overrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool on);

    /// No enabled canvas above this one.
    bool isRootCanvas() const;
    /// The top-most enabled canvas of this one's chain (itself when root).
    Canvas* rootCanvas() const;
    /// The sorting order that applies: own when root or overriding, else the parent canvas's.
    int effectiveSortingOrder() const;
    /// The rectangle in screen pixels (root screen-space canvases: the whole screen).
    Rect pixelRect() const;

    /// Graphics drawn by this canvas (nested canvases without overrideSorting included, those with
    /// it left out), active ones only, in draw order.
    std::vector<std::shared_ptr<Graphic>> GetGraphics() const;

    /// Every enabled canvas on an active object, in creation order.
    static std::vector<std::shared_ptr<Canvas>> AllCanvases();
    /// Lays out root canvases to the screen and rebuilds every dirty graphic now.
    static void ForceUpdateCanvases();

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;

private:
    friend void detail::LayOutRootCanvases();
    /// Drives the rectangle of a root screen-space canvas.
    void UpdateRootRect();
    void NotifyHierarchy();

    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    float scaleFactor_ = 1.0f;
    float referencePixelsPerUnit_ = 100.0f;
    bool pixelPerfect_ = false;
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
};

}  // namespace kestrel
