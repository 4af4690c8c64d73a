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
// Render modes (of the root canvas; nested canvases follow their root):
// - ScreenSpaceOverlay: drawn over everything after the cameras, by sortingOrder.
// - ScreenSpaceCamera: laid out over worldCamera's pixel rectangle instead of the screen (its
//   size / scaleFactor; the CanvasScaler sees that size as the screen), so world space below it
//   is still the camera's target pixels and raycasts and masks work as for overlays. The camera
//   draws it on the plane planeDistance in front of it, covering its view. Without a usable camera
//   (none set, destroyed, or not active and enabled) it is laid out and drawn as an overlay.
// - WorldSpace: placed by its RectTransform in the scene, drawn by every enabled camera whose
//   culling mask has the canvas object's layer.
// Cameras draw their canvases among their transparent draws, sorted with the renderers by sorting
// layer, then sortingOrder (then distance), tested against the depth buffer without writing it.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class Camera;
class Graphic;
class Canvas;
namespace detail {
void LayOutRootCanvases();
}

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

/// Vertex channels a canvas passes to its shaders beyond position, colour and uv0 (flags).
/// TexCoord1..3 reach shaders as k_TexCoord1..3 (the xy of the vertex's uv1..uv3), Normal as
/// k_Normal and Tangent as k_Tangent (both turned to world space, or the camera plane's space).
/// Channels left out read as their defaults (uvs zero, normal (0, 0, 1), tangent (1, 0, 0, 1)).
enum class AdditionalCanvasShaderChannels {
    None = 0,
    TexCoord1 = 1,
    TexCoord2 = 2,
    TexCoord3 = 4,
    Normal = 8,
    Tangent = 16,
};
constexpr AdditionalCanvasShaderChannels operator|(AdditionalCanvasShaderChannels a,
                                                   AdditionalCanvasShaderChannels b) {
    return static_cast<AdditionalCanvasShaderChannels>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr AdditionalCanvasShaderChannels operator&(AdditionalCanvasShaderChannels a,
                                                   AdditionalCanvasShaderChannels b) {
    return static_cast<AdditionalCanvasShaderChannels>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr bool HasChannel(AdditionalCanvasShaderChannels set, AdditionalCanvasShaderChannels c) {
    return (static_cast<int>(set) & static_cast<int>(c)) != 0;
}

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
    /// SortingLayer id (canvases drawn by cameras sort by it before sortingOrder); an id that names
    /// no layer sorts as "Default".
    int sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(int id);
    std::string sortingLayerName() const;
    /// Throws std::invalid_argument for a name that is not a sorting layer.
    void SetSortingLayerName(const std::string& name);

    /// The camera of ScreenSpaceCamera (not owned: a destroyed camera reads as null).
    Camera* worldCamera() const;
    void SetWorldCamera(const std::shared_ptr<Camera>& camera);
    /// ScreenSpaceCamera: distance of the canvas plane in front of the camera (positive and finite,
    /// else std::invalid_argument). Default 100.
    float planeDistance() const { return planeDistance_; }
    void SetPlaneDistance(float d);
    AdditionalCanvasShaderChannels additionalShaderChannels() const { return channels_; }
    void SetAdditionalShaderChannels(AdditionalCanvasShaderChannels c);

    /// The camera that draws this canvas now: the root canvas's worldCamera in ScreenSpaceCamera
    /// when it is alive, active and enabled; else null.
    Camera* drawingCamera() const;
    /// Drawn by the overlay after the cameras: ScreenSpaceOverlay, or ScreenSpaceCamera without a
    /// drawing camera (judged on the root canvas).
    bool drawnAsOverlay() const;

    /// No enabled canvas above this one.
    bool isRootCanvas() const;
    /// The top-most enabled canvas of this one's chain (itself when root).
    Canvas* rootCanvas() const;
    /// The sorting order that applies: own when root or overriding, else the parent canvas's.
    int effectiveSortingOrder() const;
    /// The sorting layer that applies, chosen as effectiveSortingOrder is.
    int effectiveSortingLayerID() const;
    /// The rectangle in screen pixels (root overlay canvases: the whole screen; drawn by a camera:
    /// the camera's pixel rectangle).
    Rect pixelRect() const;

    /// How the world space below this canvas reaches the target it is drawn into, for drawing its
    /// graphics elsewhere by hand: a point p below the canvas lands at the clip-space position
    /// projection * worldToCamera * p of a viewport of pixelWidth x pixelHeight pixels.
    /// Overlays: screen pixels under an orthographic projection over the screen (depths within
    /// +-10000); ScreenSpaceCamera: the canvas plane (CameraPlaneMatrix) seen by its drawing camera;
    /// WorldSpace: the scene seen by the root canvas's worldCamera, else Camera::main().
    struct DrawingView {
        Camera* camera = nullptr;  // null for an overlay
        Matrix4x4 worldToCamera = Matrix4x4::identity();
        Matrix4x4 projection = Matrix4x4::identity();
        int pixelWidth = 0, pixelHeight = 0;
    };
    /// False (and `out` untouched) for a world-space canvas that no camera shows.
    bool GetDrawingView(DrawingView& out) const;
    /// Canvas space of a canvas drawn by `camera` (its pixel rectangle, in target pixels) onto the
    /// plane `distance` in front of it; canvas z runs along the camera's forward axis at the scale
    /// of canvas x and y.
    static Matrix4x4 CameraPlaneMatrix(const Camera& camera, float distance);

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
    int sortingLayerID_ = 0;
    std::weak_ptr<Camera> worldCamera_;
    float planeDistance_ = 100.0f;
    AdditionalCanvasShaderChannels channels_ = AdditionalCanvasShaderChannels::None;
};

}  // namespace kestrel
