#pragma once
// Base of everything the UI draws: a coloured mesh in the rectangle of its object, built on demand.
//
// A graphic builds its mesh lazily: changes call SetVerticesDirty(), and the mesh is rebuilt once
// per frame after LateUpdate (or at once by Canvas::ForceUpdateCanvases or Rebuild). A rebuild calls
// OnPopulateMesh(VertexHelper&) and then ModifyMesh of every enabled IMeshModifier on the same
// object, in component order. The mesh is in the rectangle's local space.
//
// Thread: main. The graphic holds its material and texture by shared reference.

#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UIVertex.h"

namespace kestrel {

class Canvas;
class Graphic;
class RectTransform;

/// A component that rewrites the mesh of the graphic on its object (shadows, gradients, mirrors).
/// Only enabled modifiers run; they run after the graphic populated its mesh.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

/// A component that can veto raycast hits on its object and the objects below it (alpha tests,
/// masks). `screenPoint` is in screen pixels.
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint) const = 0;
};

class Graphic : public UIBehaviour {
public:
    Graphic();
    ~Graphic() override;

    // ---- appearance ----
    Color color() const { return color_; }
    void SetColor(Color c);
    /// The material set on this graphic, or defaultMaterial() when none is.
    std::shared_ptr<Material> material() const;
    void SetMaterial(std::shared_ptr<Material> material);
    /// The shared material of graphics that have none set ("Default UI Material").
    static std::shared_ptr<Material> defaultGraphicMaterial();
    virtual std::shared_ptr<Material> defaultMaterial() const { return defaultGraphicMaterial(); }
    /// The texture the mesh samples; null means plain white.
    virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }
    /// The texture the renderer binds: mainTexture() unless a graphic shows another kind (a raw
    /// image showing a render texture). Null means plain white.
    virtual std::shared_ptr<Texture> drawTexture() const { return mainTexture(); }

    /// The colour the renderer multiplies the vertex colours with (driven by selectable transitions,
    /// white by default). Not serialized.
    Color rendererColor() const { return rendererColor_; }
    void SetRendererColor(Color c) { rendererColor_ = c; }
    /// Fades rendererColor to `target` over `duration` seconds (scaled time unless
    /// `ignoreTimeScale`); 0 sets it at once. Without `useRGB` / `useAlpha` those channels stay.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha,
                        bool useRGB = true);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    // ---- raycasting ----
    /// Whether the graphic can be hit by pointer raycasts at all.
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool on) { raycastTarget_ = on; }
    /// Whether `screenPoint` hits this graphic as far as its object and parents decide: canvas
    /// groups with blocksRaycasts off and every ICanvasRaycastFilter on the way up to (and
    /// including) the canvas. The rectangle test is the raycaster's.
    virtual bool Raycast(Vector2 screenPoint) const;

    // ---- hierarchy ----
    /// The nearest enabled canvas on this object or above it (null when none).
    Canvas* canvas() const;
    /// Draw order within its root canvas (depth-first order, later siblings higher); -1 when
    /// the graphic is not under an enabled canvas or not active.
    int depth() const;

    // ---- rebuilding ----
    void SetAllDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    void SetLayoutDirty();
    bool verticesDirty() const { return verticesDirty_; }
    bool materialDirty() const { return materialDirty_; }
    /// Called on every SetVerticesDirty / SetMaterialDirty / SetLayoutDirty (text layouts, masks).
    void RegisterDirtyVerticesCallback(std::function<void()> cb) {
        dirtyVerticesCallbacks_.push_back(std::move(cb));
    }
    void RegisterDirtyMaterialCallback(std::function<void()> cb) {
        dirtyMaterialCallbacks_.push_back(std::move(cb));
    }
    void RegisterDirtyLayoutCallback(std::function<void()> cb) {
        dirtyLayoutCallbacks_.push_back(std::move(cb));
    }
    /// Builds the mesh now (OnPopulateMesh, then the mesh modifiers) and clears the dirty flags.
    void Rebuild();
    /// The mesh of the last rebuild.
    const UIMesh& mesh() const { return mesh_; }

    /// The rectangle in local space, corners rounded to whole screen pixels when the canvas is pixel
    /// perfect.
    Rect GetPixelAdjustedRect() const;
    /// Sizes the rectangle to the natural size of the content (images: the sprite); default none.
    virtual void SetNativeSize() {}

    // ---- clipping (set by RectMask2D) ----
    /// Whether RectMask2D above this graphic clips it.
    bool maskable() const { return maskable_; }
    void SetMaskable(bool on);
    /// The clip rectangle in canvas (screen) space, when clipping is on.
    bool hasClipRect() const { return hasClipRect_; }
    Rect clipRect() const { return clipRect_; }
    /// True when the clip rectangle leaves nothing of the graphic visible: the renderer skips it.
    bool culled() const { return culled_; }
    /// Whether a mesh vertex (at a local position) lies outside the clip rectangle.
    bool IsClipped(Vector3 localPosition) const;
    /// Re-reads the clip rectangle from the enabled RectMask2D components on this object and above
    /// (their intersection) and updates culled(). Runs for every graphic after each rebuild pass.
    void RefreshClipping();

    void Serialize(Serializer& s) override;

protected:
    /// Fills `vh` with the mesh: by default a quad over the pixel-adjusted rectangle in `color`.
    virtual void OnPopulateMesh(VertexHelper& vh);

    // Overrides call these: they queue rebuilds and advance cross-fades.
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnRectTransformDimensionsChange() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

private:
    /// Marks one part (vertices or material) for the next rebuild and calls that part's callbacks.
    void MarkDirty(bool& part, const std::vector<std::function<void()>>& callbacks);

    Color color_ = Color::white();
    std::shared_ptr<Material> material_;
    bool raycastTarget_ = true;
    bool maskable_ = true;
    Color rendererColor_ = Color::white();
    bool verticesDirty_ = true;
    bool materialDirty_ = true;
    UIMesh mesh_;
    bool hasClipRect_ = false;
    Rect clipRect_;
    bool culled_ = false;
    std::vector<std::function<void()>> dirtyVerticesCallbacks_;
    std::vector<std::function<void()>> dirtyMaterialCallbacks_;
    std::vector<std::function<void()>> dirtyLayoutCallbacks_;
    struct Fade {
        bool active = false;
        Color from, to;
        float duration = 0, elapsed = 0;
        bool ignoreTimeScale = false;
    } fade_;
};

}  // namespace kestrel
