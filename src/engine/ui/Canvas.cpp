/*
 * Works out which canvas governs a UI subtree, fits the root canvas to its drawing area and
 * supplies the matrices and graphics needed to draw it. Parent and root are found by walking up
 * the transforms on every query, so nothing needs refreshing after a reparent. Render mode and
 * camera come from the root, while sorting comes from the nearest canvas that overrides it.
 * Changes that affect both layout and hierarchy update the root rectangle first and then notify
 * the behaviours below, so these see the new geometry.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/render/Camera.h"
#include "engine/render/SortingLayer.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Bounds.h"
#include "engine/ui/detail/FieldChecks.h"
#include "engine/ui/detail/Hierarchy.h"
#include "engine/ui/detail/UiUpdate.h"

namespace kestrel {

namespace {

// The search starts above the canvas's own object and skips disabled canvases, so switching off a
// middle canvas attaches those below it to the next active one up. Null means the canvas is a
// root.
Canvas* ParentCanvas(const Canvas& c) {
    Transform* t = c.transform() ? c.transform()->parent() : nullptr;
    for (; t; t = t->parent())
        for (auto& comp : t->gameObject()->GetComponents<Canvas>())
            if (comp->isActiveAndEnabled()) return comp.get();
    return nullptr;
}

// Collects depth first: an object's graphics come before those of its children, and siblings
// follow child order. Checking activeSelf is enough, because the owner is known to be active and
// the descent stops at the first inactive object.
void CollectGraphics(const Canvas& owner, GameObject* go, std::vector<std::shared_ptr<Graphic>>& out) {
    if (!go->activeSelf()) return;
    // The owner is exempt from this test; otherwise a canvas that overrides sorting would collect
    // nothing of its own. A nested canvas without the override stays in the owner's list.
    if (go != owner.gameObject())
        for (auto& c : go->GetComponents<Canvas>())
            if (c->isActiveAndEnabled() && c->overrideSorting()) return;  // draws on its own
    for (auto& g : go->GetComponents<Graphic>())
        if (g->isActiveAndEnabled()) out.push_back(g);
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        CollectGraphics(owner, t->GetChild(i)->gameObject(), out);
}

}  // namespace

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

void Canvas::SetRenderMode(RenderMode m) {
    renderMode_ = m;
    UpdateRootRect();
    NotifyHierarchy();
}

// On a root canvas with an enabled scaler the value does not last: UpdateRootRect replaces it with
// the scaler's factor when that is positive and finite.
void Canvas::SetScaleFactor(float f) {
    // Written as !(f > 0) so that NaN is rejected too. UpdateRootRect divides by this factor.
    if (!(f > 0.0f) || !std::isfinite(f))
        throw std::invalid_argument("Canvas scale factor must be positive, got " + std::to_string(f));
    scaleFactor_ = f;
    UpdateRootRect();
}

void Canvas::SetSortingOrder(int order) {
    sortingOrder_ = order;
    NotifyHierarchy();
}

void Canvas::SetOverrideSorting(bool on) {
    overrideSorting_ = on;
    NotifyHierarchy();
}

void Canvas::SetSortingLayerID(int id) {
    sortingLayerID_ = id;
    NotifyHierarchy();
}

std::string Canvas::sortingLayerName() const {
    std::string name = SortingLayer::IDToName(sortingLayerID_);
    // A layer id without a name falls back to the name of layer 0.
    return name.empty() ? SortingLayer::IDToName(0) : name;
}

void Canvas::SetSortingLayerName(const std::string& name) {
    int id = SortingLayer::NameToID(name);
    if (id < 0) throw std::invalid_argument("Canvas: no sorting layer is called \"" + name + "\"");
    SetSortingLayerID(id);
}

Camera* Canvas::worldCamera() const {
    auto cam = worldCamera_.lock();
    // A destroyed camera may still be held by someone, so a successful lock alone does not make it
    // usable.
    return cam && !cam->IsDestroyed() ? cam.get() : nullptr;
}

void Canvas::SetWorldCamera(const std::shared_ptr<Camera>& camera) {
    worldCamera_ = camera;
    UpdateRootRect();
    NotifyHierarchy();
}

void Canvas::SetPlaneDistance(float d) {
    if (!(d > 0.0f) || !std::isfinite(d))
        throw std::invalid_argument("Canvas plane distance must be positive, got " + std::to_string(d));
    // Needs no notification: the distance is read each time GetDrawingView builds its matrices.
    planeDistance_ = d;
}

void Canvas::SetAdditionalShaderChannels(AdditionalCanvasShaderChannels c) {
    channels_ = c;
}

// Null has several causes: the root is in another mode, or its camera is missing, destroyed or
// disabled. drawnAsOverlay therefore checks the mode as well, and treats a camera canvas without a
// usable camera as an overlay.
Camera* Canvas::drawingCamera() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode_ != RenderMode::ScreenSpaceCamera) return nullptr;
    Camera* cam = root->worldCamera();
    return cam && cam->isActiveAndEnabled() ? cam : nullptr;
}

bool Canvas::drawnAsOverlay() const {
    RenderMode mode = rootCanvas()->renderMode_;
    return mode == RenderMode::ScreenSpaceOverlay ||
           (mode == RenderMode::ScreenSpaceCamera && !drawingCamera());
}

bool Canvas::isRootCanvas() const {
    return ParentCanvas(*this) == nullptr;
}

Canvas* Canvas::rootCanvas() const {
    const Canvas* c = this;
    while (Canvas* p = ParentCanvas(*c))
        c = p;
    return const_cast<Canvas*>(c);
}

// Climbs to the nearest canvas that overrides sorting, or to the root. With a root of order 5 and
// a child of order 9, the child yields 5 without the override and 9 with it.
int Canvas::effectiveSortingOrder() const {
    const Canvas* c = this;
    while (!c->overrideSorting_) {
        Canvas* p = ParentCanvas(*c);
        if (!p) break;
        c = p;
    }
    return c->sortingOrder_;
}

// Must follow the same walk as effectiveSortingOrder, so that layer and order come from the same
// canvas.
int Canvas::effectiveSortingLayerID() const {
    const Canvas* c = this;
    while (!c->overrideSorting_) {
        Canvas* p = ParentCanvas(*c);
        if (!p) break;
        c = p;
    }
    return c->sortingLayerID_;
}

Rect Canvas::pixelRect() const {
    auto* rt = rectTransform();
    if (!rt) return {};
    return detail::BoundsOf(rt->GetWorldCorners());
}

// Fails only for a world-space canvas with neither its own camera nor a main one, and leaves `out`
// untouched then.
bool Canvas::GetDrawingView(DrawingView& out) const {
    const Canvas* root = rootCanvas();
    DrawingView v;
    if (root->renderMode_ == RenderMode::WorldSpace) {
        Camera* cam = root->worldCamera();
        if (!cam) cam = Camera::main();
        if (!cam) return false;
        v.camera = cam;
        v.worldToCamera = cam->worldToCameraMatrix();
        v.projection = cam->projectionMatrix();
        v.pixelWidth = cam->pixelWidth();
        v.pixelHeight = cam->pixelHeight();
    } else if (Camera* cam = drawingCamera()) {
        v.camera = cam;
        // Read right to left: canvas pixels are first placed on the plane in front of the camera,
        // then taken into camera space.
        v.worldToCamera = cam->worldToCameraMatrix() * CameraPlaneMatrix(*cam, root->planeDistance());
        v.projection = cam->projectionMatrix();
        v.pixelWidth = cam->pixelWidth();
        v.pixelHeight = cam->pixelHeight();
    } else {
        float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
        // One unit is one screen pixel, with (0, 0) and (w, h) at opposite corners; the wide depth
        // range keeps elements with a z offset from being clipped.
        v.projection = Matrix4x4::Ortho(0, w, 0, h, -10000.0f, 10000.0f);
        v.pixelWidth = Screen::width;
        v.pixelHeight = Screen::height;
    }
    out = v;
    return true;
}

Matrix4x4 Canvas::CameraPlaneMatrix(const Camera& cam, float distance) {
    Rect pr = cam.pixelRect();
    // At least one pixel, so an empty camera rectangle does not divide by zero.
    float w = std::max(pr.width, 1.0f), h = std::max(pr.height, 1.0f);
    Vector3 o = cam.ViewportToWorldPoint({0, 0, distance});
    Vector3 ex = (cam.ViewportToWorldPoint({1, 0, distance}) - o) / w;
    Vector3 ey = (cam.ViewportToWorldPoint({0, 1, distance}) - o) / h;
    Vector3 forward = cam.cameraToWorldMatrix().MultiplyVector({0, 0, -1}).normalized();
    // Depth uses the size of a vertical pixel, so z offsets stay in proportion to the layout.
    Vector3 ez = forward * ey.magnitude();
    Vector3 t = o - ex * pr.x - ey * pr.y;
    Matrix4x4 m = Matrix4x4::identity();
    m.SetColumn(0, {ex.x, ex.y, ex.z, 0});
    m.SetColumn(1, {ey.x, ey.y, ey.z, 0});
    m.SetColumn(2, {ez.x, ez.y, ez.z, 0});
    m.SetColumn(3, {t.x, t.y, t.z, 1});
    return m;
}

std::vector<std::shared_ptr<Graphic>> Canvas::GetGraphics() const {
    std::vector<std::shared_ptr<Graphic>> out;
    if (!isActiveAndEnabled()) return out;
    CollectGraphics(*this, gameObject(), out);
    return out;
}

std::vector<std::shared_ptr<Canvas>> Canvas::AllCanvases() {
    auto all = detail::LiveCanvases();
    // Filters a local copy; the registry of live canvases keeps the disabled ones.
    std::erase_if(all, [](const std::shared_ptr<Canvas>& c) { return !c->isActiveAndEnabled(); });
    return all;
}

// The order matters: fitters work from the root rectangles, and graphics are rebuilt last so that
// their meshes match the final sizes.
void Canvas::ForceUpdateCanvases() {
    detail::LayOutRootCanvases();
    ContentSizeFitter::ApplyAll();
    detail::RebuildQueuedGraphics();
}

void detail::LayOutRootCanvases() {
    // Nested canvases are in this list too; UpdateRootRect returns early for them.
    for (auto& c : Canvas::AllCanvases())
        c->UpdateRootRect();
}

// Sizes and places a root canvas over its drawing area. For 1920 by 1080 and a factor of 2, the
// canvas measures 960 by 540 units, is scaled by 2 and is centred on (960, 540).
void Canvas::UpdateRootRect() {
    auto* rt = rectTransform();
    if (!rt || !isActiveAndEnabled() || renderMode_ == RenderMode::WorldSpace || !isRootCanvas()) return;
    // Drawn by a camera: the camera's pixel rectangle stands for the screen.
    Rect area(0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height));
    if (Camera* cam = drawingCamera()) area = cam->pixelRect();
    Vector2 screen(area.width, area.height);
    if (auto scaler = GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled()) {
        float f = scaler->ComputeScaleFactor(screen);
        // An unusable result from the scaler keeps the previous factor, since the size below is
        // divided by it.
        if (f > 0.0f && std::isfinite(f)) scaleFactor_ = f;
    }
    // World space below the canvas is screen pixels, wherever the canvas object hangs.
    Transform* parent = rt->parent();
    Vector3 parentScale = parent ? parent->lossyScale() : Vector3::one();
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
    // Cancels the parent's scale: a factor of 2 under a parent scaled by 4 gives a local scale of
    // 0.5. An axis where the parent's scale is zero takes the factor unchanged.
    Vector3 scale(safeDiv(scaleFactor_, parentScale.x), safeDiv(scaleFactor_, parentScale.y),
                  safeDiv(scaleFactor_, parentScale.z));
    if (!(rt->localScale() == scale)) rt->SetLocalScale(scale);
    Quaternion rotation = parent ? Quaternion::Inverse(parent->rotation()) : Quaternion::identity();
    // q and -q are the same rotation, so the absolute dot product is compared; close to 1 means
    // already aligned.
    if (std::fabs(Quaternion::Dot(rt->localRotation(), rotation)) < 0.99999f) rt->SetLocalRotation(rotation);
    Vector3 centre(area.x + screen.x * 0.5f, area.y + screen.y * 0.5f, 0.0f);
    Vector3 local = parent ? parent->InverseTransformPoint(centre) : centre;
    Vector3 lp = rt->localPosition();
    // Sets depth alone; x and y follow from the anchored position below.
    if (lp.z != local.z) rt->SetLocalPosition({lp.x, lp.y, local.z});
    // With both anchors at one point, sizeDelta_ is the size itself. The fields are written
    // directly so that a single Apply takes them over together.
    rt->anchorMin_ = Vector2::zero();
    rt->anchorMax_ = Vector2::zero();
    rt->pivot_ = {0.5f, 0.5f};
    rt->sizeDelta_ = screen / scaleFactor_;
    // Computed after the anchors are set, because an anchored position is measured from them.
    rt->anchoredPosition_ = Vector2(local.x, local.y) - rt->AnchorReference();
    rt->Apply();
}

void Canvas::NotifyHierarchy() {
    if (!gameObject() || !isActiveAndEnabled()) return;
    detail::NotifyUiBehaviours(gameObject(), this, &UIBehaviour::OnCanvasHierarchyChanged);
}

void Canvas::OnEnable() {
    detail::EnsureUiHooks();
    // Registered before the layout, so AllCanvases already includes this canvas when the
    // behaviours below are notified.
    detail::AddCanvas(std::static_pointer_cast<Canvas>(shared_from_this()));
    UpdateRootRect();
    NotifyHierarchy();
}

void Canvas::OnDisable() {
    detail::RemoveCanvas(this);
    // Graphics below now belong to another canvas (or none).
    detail::VisitHierarchy(gameObject(), [](GameObject& go) {
        for (auto& g : go.GetComponents<Graphic>())
            if (g->isActiveAndEnabled()) g->SetAllDirty();
        return true;
    });
}

// The move may turn a root into a nested canvas or the reverse, so the rectangle is reconsidered
// before the behaviours below hear of it.
void Canvas::OnTransformParentChanged() {
    UpdateRootRect();
    NotifyHierarchy();
}

void Canvas::Serialize(Serializer& s) {
    UIBehaviour::Serialize(s);
    s.Field("renderMode", renderMode_);
    s.Field("scaleFactor", scaleFactor_);
    s.Field("referencePixelsPerUnit", referencePixelsPerUnit_);
    s.Field("pixelPerfect", pixelPerfect_);
    s.Field("sortingOrder", sortingOrder_);
    s.Field("overrideSorting", overrideSorting_);
    // Layer, camera and channels pass through locals because their stored form differs from the
    // member's. The layer travels by name and is turned back into an id on reading.
    std::string layer = sortingLayerName();
    s.Field("sortingLayerName", layer);
    std::shared_ptr<Camera> camera = worldCamera_.lock();
    s.Ref("worldCamera", camera, "Camera");
    s.Field("planeDistance", planeDistance_);
    int channels = static_cast<int>(channels_);
    s.Field("additionalShaderChannels", channels);
    // Clearing also writes the reference back, so the canvas lets go of its camera.
    if (s.reading() || s.clearing()) worldCamera_ = camera;
    if (ReadingValues(s)) {
        detail::CheckEnum("Canvas.renderMode", renderMode_, RenderMode::ScreenSpaceOverlay,
                          RenderMode::WorldSpace);
        detail::CheckPositive("Canvas.scaleFactor", scaleFactor_);
        detail::CheckPositive("Canvas.referencePixelsPerUnit", referencePixelsPerUnit_);
        detail::CheckPositive("Canvas.planeDistance", planeDistance_);
        // Five flag bits fit in this range: 1 + 2 + 4 + 8 + 16 = 31.
        if (channels < 0 || channels > 31)
            throw std::invalid_argument("Canvas.additionalShaderChannels: " + std::to_string(channels) +
                                        " is not a set of channel flags (0..31)");
        channels_ = static_cast<AdditionalCanvasShaderChannels>(channels);
        int id = SortingLayer::NameToID(layer);
        if (id < 0)
            throw std::invalid_argument("Canvas.sortingLayerName: no sorting layer is called \"" + layer +
                                        "\"");
        sortingLayerID_ = id;
        // Comes after the checks, since the layout relies on a positive scale factor and a valid
        // render mode.
        UpdateRootRect();
    }
}

}  // namespace kestrel
