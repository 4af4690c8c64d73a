/*
 * Draws the scene as a camera sees it, into a texture or onto the screen. Enabled cameras enter a
 * shared list; RenderAll goes through it by depth, and RenderInternal draws one camera with a
 * Frame that culls, chooses the target, sorts the draws and submits them in a fixed order.
 * Callbacks, draw sources and command buffers run at set points between those steps and may change
 * their own lists, so the loops over them use copies. View, projection and culling matrices are
 * computed on demand unless an override is set, and the point conversions build on them. The
 * shared lists have no lock.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Transform.h"
#include "engine/math/Frustum.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/StaticBatching.h"

namespace kestrel {

// Set only while a camera renders. A camera rendered from within another's callback puts the outer
// one back when it is done.
Camera* Camera::current = nullptr;

namespace {

// A static inside the function exists from its first use, whatever the order in which globals are
// set up. The pointers are raw, so a camera must leave the list before it dies.
std::vector<Camera*>& cameras() {
    static std::vector<Camera*> c;
    return c;
}
// Gives each camera its creation number, which decides the order of cameras with equal depth.
long nextOrder = 0;

enum class Stage { PreCull, PreRender, PostRender };

struct Callback {
    int id;
    Stage stage;
    Camera::CameraCallback fn;
};
std::vector<Callback>& callbacks() {
    static std::vector<Callback> c;
    return c;
}
// Callbacks and draw sources draw their ids from this one counter, so an id names one entry across
// both lists. Each remove function searches its own list only: a draw source's id given to
// RemoveCallback changes nothing.
int nextCallbackId = 1;

struct Source {
    int id;
    Camera::DrawSource fn;
};
std::vector<Source>& drawSources() {
    static std::vector<Source> s;
    return s;
}

int AddCallback(Stage stage, Camera::CameraCallback cb) {
    callbacks().push_back({nextCallbackId, stage, std::move(cb)});
    return nextCallbackId++;
}

// The callbacks for every camera, then the enabled listener components on this camera's object.
void RunCallbacks(Stage stage, Camera& cam) {
    // A callback may add or remove callbacks, which would upset a loop over the shared list. One
    // removed during the run is still called this time, and one added waits for the next run.
    auto copy = callbacks();
    for (auto& c : copy)
        if (c.stage == stage) c.fn(cam);
    // A copy again, since a listener may add components to the object or remove them.
    auto comps = cam.gameObject()->components();
    for (auto& c : comps) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        // Only a Behaviour can be switched off; a listener that is a plain component is called
        // regardless.
        if (b && !b->enabled()) continue;
        auto* l = dynamic_cast<ICameraListener*>(c.get());
        if (!l) continue;
        switch (stage) {
            case Stage::PreCull:
                l->OnPreCull();
                break;
            case Stage::PreRender:
                l->OnPreRender();
                break;
            case Stage::PostRender:
                l->OnPostRender();
                break;
        }
    }
}

float Sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

// One entry of the draw lists. A renderer's draw fills renderer, mesh and material; a draw
// source's entry leaves them null and carries only its sort keys and `external`, so code must test
// `external` before touching the rest.
struct Queued {
    Renderer* renderer;
    Mesh* mesh;
    int subMesh;
    Material* material;
    int pass;
    std::shared_ptr<Shader> shaderOverride;
    int queue;
    float distance;
    Matrix4x4 matrix;
    int layerValue = 0;
    int sortingOrder = 0;
    const CameraDraw* external = nullptr;  // a draw source's draw instead of a renderer's
};

// The pass of a replacement shader that draws a material of `original` for a replacement tag:
// pass 0 when the replacement itself has the material's tag value, else its first pass that has
// it; -1 (not drawn) when the material's shader has no such tag or no pass matches.
int ReplacementPass(const Shader& replacement, const Shader& original, const std::string& tag) {
    // For example, if the material's shader has the value Opaque and the replacement's own tag
    // differs, passes tagged Transparent and then Opaque give pass 1.
    std::string value = original.GetTag(tag);
    if (value.empty()) return -1;
    if (replacement.GetTag(tag) == value) return 0;
    for (int p = 0; p < replacement.passCount(); ++p) {
        auto& tags = replacement.pass(p).tags;
        auto it = tags.find(tag);
        if (it != tags.end() && it->second == value) return p;
    }
    return -1;
}

void DrawQueued(GpuDevice& dev, const detail::ViewState& view, const std::vector<Queued>& list) {
    for (auto& q : list) {
        // A draw source submits its own work and has no renderer, so it must be handled before the
        // renderer is read below. An entry without a function is skipped.
        if (q.external) {
            if (q.external->draw) q.external->draw(dev, view);
            continue;
        }
        detail::DrawItem item;
        item.mesh = q.mesh;
        item.subMesh = q.subMesh;
        item.objectToWorld = q.matrix;
        item.material = q.material;
        item.pass = q.pass;
        item.block = q.renderer->propertyBlock().isEmpty() ? nullptr : &q.renderer->propertyBlock().values();
        item.lightmapIndex = q.renderer->lightmapIndex;
        item.lightmapScaleOffset = q.renderer->lightmapScaleOffset;
        item.shaderOverride = q.shaderOverride;
        // Bones belong to the renderer's own mesh; a batched renderer draws the combined mesh
        // instead, so it sends none.
        if (!q.renderer->staticBatchRoot_) item.bones = q.renderer->boneMatrices();
        detail::Submit(dev, view, item);
    }
}

}  // namespace

const char* CameraEventName(CameraEvent e) {
    switch (e) {
        case CameraEvent::BeforeDepthTexture:
            return "BeforeDepthTexture";
        case CameraEvent::AfterDepthTexture:
            return "AfterDepthTexture";
        case CameraEvent::BeforeForwardOpaque:
            return "BeforeForwardOpaque";
        case CameraEvent::AfterForwardOpaque:
            return "AfterForwardOpaque";
        case CameraEvent::BeforeSkybox:
            return "BeforeSkybox";
        case CameraEvent::AfterSkybox:
            return "AfterSkybox";
        case CameraEvent::BeforeForwardAlpha:
            return "BeforeForwardAlpha";
        case CameraEvent::AfterForwardAlpha:
            return "AfterForwardAlpha";
        case CameraEvent::BeforeImageEffects:
            return "BeforeImageEffects";
        case CameraEvent::AfterImageEffects:
            return "AfterImageEffects";
        case CameraEvent::AfterEverything:
            return "AfterEverything";
    }
    return "?";
}

Camera::Camera() : order_(nextOrder++) {
    SetName("Camera");
}

// Also covers a camera that dies while still listed; when OnDisable has already removed it, the
// erase finds nothing. Clearing `current` keeps it from pointing at a dead camera.
Camera::~Camera() {
    auto& c = cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    if (current == this) current = nullptr;
}

void Camera::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("clearFlags", clearFlags);
    s.Field("backgroundColor", backgroundColor);
    s.Field("cullingMask", cullingMask);
    s.Field("orthographic", orthographic);
    s.Field("orthographicSize", orthographicSize);
    s.Field("fieldOfView", fieldOfView);
    s.Field("nearClipPlane", nearClipPlane);
    s.Field("farClipPlane", farClipPlane);
    s.Field("depth", depth);
    s.Field("rect", rect);
    s.Asset("targetTexture", targetTexture);
    s.Field("forceIntoRenderTexture", forceIntoRenderTexture);
    s.Field("allowHDR", allowHDR);
    s.Field("allowMSAA", allowMSAA);
    s.Field("useOcclusionCulling", useOcclusionCulling);
    // Reads into a separate vector so that the camera's own distances stay as they were until all
    // checks have passed.
    std::vector<float> distances(layerCullDistances.begin(), layerCullDistances.end());
    s.Field("layerCullDistances", distances);
    s.Field("layerCullSpherical", layerCullSpherical);
    if (!s.reading()) return;
    auto refuse = [](const std::string& what) { throw std::invalid_argument("Camera." + what); };
    int flags = static_cast<int>(clearFlags);
    if (flags < 1 || flags > 4)
        refuse("clearFlags: " + std::to_string(flags) + " is not a clear mode (1 to 4)");
    // The checks are negated comparisons so that NaN fails them; a plain test for a bad range
    // would let it through.
    if (!(fieldOfView > 0 && fieldOfView < 180)) refuse("fieldOfView: must be between 0 and 180 degrees");
    if (!(orthographicSize > 0) || !std::isfinite(orthographicSize))
        refuse("orthographicSize: must be finite and positive");
    if (!(nearClipPlane > 0) || !std::isfinite(nearClipPlane))
        refuse("nearClipPlane: must be finite and positive");
    if (!(farClipPlane > nearClipPlane) || !std::isfinite(farClipPlane))
        refuse("farClipPlane: must be finite and beyond nearClipPlane");
    if (!std::isfinite(depth)) refuse("depth: must be finite");
    for (float f : {rect.x, rect.y, rect.width, rect.height})
        if (!std::isfinite(f)) refuse("rect: must be finite");
    if (distances.size() > layerCullDistances.size())
        refuse("layerCullDistances: " + std::to_string(distances.size()) + " values for 32 layers");
    for (float d : distances)
        if (!(d >= 0) || !std::isfinite(d))
            refuse("layerCullDistances: a distance must be finite and not negative");
    // A shorter list is allowed: three values set layers 0 to 2, and layers 3 to 31 get 0, which
    // culling takes as no limit.
    layerCullDistances.fill(0);
    std::copy(distances.begin(), distances.end(), layerCullDistances.begin());
}

// Must alternate with OnDisable, since nothing here looks for duplicates: a camera listed twice
// would be rendered twice by RenderAll.
void Camera::OnEnable() {
    cameras().push_back(this);
}

void Camera::OnDisable() {
    auto& c = cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

Camera* Camera::main() {
    // The list is sorted, so among several tagged cameras the one with the lowest depth wins, then
    // the oldest.
    for (Camera* c : allCameras())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : cameras())
        if (!c->IsDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
    // Lower depth renders first, so cameras with a higher depth draw over it. Depths 1, 0, 0 in
    // creation order give the second, third and first camera. A NaN depth would break the ordering
    // that the sort relies on; Serialize refuses one.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->order_ < b->order_;
    });
    return out;
}

int Camera::AddPreCull(CameraCallback cb) {
    return AddCallback(Stage::PreCull, std::move(cb));
}
int Camera::AddPreRender(CameraCallback cb) {
    return AddCallback(Stage::PreRender, std::move(cb));
}
int Camera::AddPostRender(CameraCallback cb) {
    return AddCallback(Stage::PostRender, std::move(cb));
}
int Camera::AddDrawSource(DrawSource source) {
    drawSources().push_back({nextCallbackId, std::move(source)});
    return nextCallbackId++;
}

void Camera::RemoveDrawSource(int id) {
    auto& s = drawSources();
    s.erase(std::remove_if(s.begin(), s.end(), [id](const Source& x) { return x.id == id; }), s.end());
}

void Camera::RemoveCallback(int id) {
    auto& c = callbacks();
    c.erase(std::remove_if(c.begin(), c.end(), [id](const Callback& x) { return x.id == id; }), c.end());
}

// ---- projection and viewport ----

Rect Camera::pixelRect() const {
    // The size comes from the target texture, else the device's screen, else the Screen values, so
    // projections can be computed without a device.
    float w, h;
    if (targetTexture) {
        w = static_cast<float>(targetTexture->width());
        h = static_cast<float>(targetTexture->height());
    } else if (Graphics::hasDevice()) {
        w = static_cast<float>(Graphics::device().screenWidth());
        h = static_cast<float>(Graphics::device().screenHeight());
    } else {
        w = static_cast<float>(Screen::width);
        h = static_cast<float>(Screen::height);
    }
    // Both corners are clamped, so a rect that sticks out is cut and not shifted: x -0.25 with
    // width 1 on 800 pixels starts at 0 and is 600 wide.
    float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    return {std::round(x0 * w), std::round(y0 * h), std::round((x1 - x0) * w), std::round((y1 - y0) * h)};
}

int Camera::pixelWidth() const {
    return static_cast<int>(pixelRect().width);
}
int Camera::pixelHeight() const {
    return static_cast<int>(pixelRect().height);
}

float Camera::aspect() const {
    // A positive stored aspect overrides the shape of the viewport; otherwise it follows the
    // viewport, with 1 for an empty one to avoid dividing by zero.
    if (aspect_ > 0) return aspect_;
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    if (hasWorldToCamera_) return worldToCamera_;
    Transform* t = transform();
    // The scale is left at one on purpose, so a scaled camera object or parent does not stretch
    // the view.
    Matrix4x4 world = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
    // The engine looks along +z but view space along -z, so z is flipped: a point 5 units ahead
    // gets a view z of -5.
    return Matrix4x4::Scale({1, 1, -1}) * world.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (hasProjection_) return projection_;
    if (orthographic) {
        // The size is half the visible height: 5 with an aspect of 2 shows 20 by 10 units.
        float h = orthographicSize, w = orthographicSize * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::cullingMatrix() const {
    // The override changes only which renderers are kept; drawing goes on using the view and
    // projection matrices.
    if (hasCulling_) return culling_;
    return projectionMatrix() * worldToCameraMatrix();
}

Matrix4x4 Camera::CalculateObliqueMatrix(Vector4 plane) const {
    Matrix4x4 p = projectionMatrix();
    // The corner of the far clip plane on the side the plane faces, taken back into view space.
    // The plane must be given in view space too.
    Vector4 q = p.inverse() * Vector4(Sign(plane.x), Sign(plane.y), 1.0f, 1.0f);
    float dot = Vector4::Dot(plane, q);
    // A plane that all but passes through that corner gives no usable scale, so the ordinary
    // projection is returned.
    if (std::abs(dot) < 1e-12f) return p;
    // Scales the plane so that its product with the corner is 2. Clip z plus w then equals the
    // scaled plane times the point: it is 0 on the plane, which makes the plane the near one (z =
    // -w), and 2 at the corner, where w is 1, so z stays 1 and the corner remains on the far
    // plane.
    Vector4 c = plane * (2.0f / dot);
    Vector4 r3 = p.GetRow(3);
    p.SetRow(2, c - r3);
    return p;
}

Vector3 Camera::WorldToViewportPoint(Vector3 w) const {
    Matrix4x4 v = worldToCameraMatrix();
    Vector3 view = v.MultiplyPoint3x4(w);
    Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1);
    // A point level with the camera has a w near 0 in perspective; it answers 0.5, 0.5 instead of
    // dividing by it. The returned z is the distance ahead, negative for points behind.
    float iw = std::abs(clip.w) > 1e-12f ? 1.0f / clip.w : 0.0f;
    return {clip.x * iw * 0.5f + 0.5f, clip.y * iw * 0.5f + 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    Matrix4x4 inv = projectionMatrix().inverse();
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    // Takes the viewport position back to view space at the near and the far plane; the wanted
    // point lies on the line through the two.
    Vector4 a = inv * Vector4(nx, ny, -1, 1), b = inv * Vector4(nx, ny, 1, 1);
    Vector3 na(a.x / a.w, a.y / a.w, a.z / a.w), nb(b.x / b.w, b.y / b.w, b.z / b.w);
    float da = -na.z, db = -nb.z;
    // The input z is a distance ahead of the camera, not a depth buffer value. With planes at 1
    // and 101, a z of 51 gives 0.5, halfway; values outside the planes extend the line. This holds
    // for perspective and orthographic projections alike.
    float t = std::abs(db - da) > 1e-12f ? (vp.z - da) / (db - da) : 0.0f;
    Vector3 view = na + (nb - na) * t;
    return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    // An empty viewport answers 0 on that axis instead of dividing by zero.
    return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 w) const {
    return ViewportToScreenPoint(WorldToViewportPoint(w));
}
Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

std::array<Vector3, 4> Camera::CalculateFrustumCorners(Rect vp, float z) const {
    const Vector2 c[4] = {
        {vp.x, vp.y}, {vp.x, vp.y + vp.height}, {vp.x + vp.width, vp.y + vp.height}, {vp.x + vp.width, vp.y}};
    std::array<Vector3, 4> out;
    // The corners come back in world space, so they are taken through the view matrix once more
    // and its z flip is undone. The results are relative to the camera, at distance z ahead.
    Matrix4x4 toLocal = Matrix4x4::Scale({1, 1, -1}) * worldToCameraMatrix();  // view space with +z forward
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = toLocal.MultiplyPoint3x4(ViewportToWorldPoint({c[i].x, c[i].y, z}));
    return out;
}

// ---- replacement and command buffers ----

void Camera::SetReplacementShader(const std::shared_ptr<Shader>& shader, const std::string& tag) {
    // A null shader means normal drawing. With a shader and an empty tag, each material is drawn
    // with the shader's pass 0.
    replacementShader_ = shader;
    replacementTag_ = tag;
}

void Camera::ResetReplacementShader() {
    replacementShader_ = nullptr;
    replacementTag_.clear();
}

void Camera::AddCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer) {
    // A buffer added twice to an event runs twice there, while RemoveCommandBuffer takes out all
    // its entries for that event at once.
    if (buffer) buffers_[evt].push_back(buffer);
}

void Camera::RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer) {
    auto it = buffers_.find(evt);
    if (it == buffers_.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), buffer), v.end());
}

void Camera::RemoveCommandBuffers(CameraEvent evt) {
    buffers_.erase(evt);
}
void Camera::RemoveAllCommandBuffers() {
    buffers_.clear();
}

std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent evt) const {
    auto it = buffers_.find(evt);
    return it == buffers_.end() ? std::vector<std::shared_ptr<CommandBuffer>>{} : it->second;
}

int Camera::commandBufferCount() const {
    size_t n = 0;
    for (auto& [k, v] : buffers_)
        n += v.size();
    return static_cast<int>(n);
}

void Camera::RunCommandBuffers(CameraEvent evt, uint32_t) {
    auto it = buffers_.find(evt);
    if (it == buffers_.end()) return;
    auto list = it->second;  // a buffer may detach itself while running
    for (auto& b : list)
        b->Execute(this);
}

// ---- rendering ----

void Camera::Render() {
    RenderInternal(replacementShader_, replacementTag_);
}

// Applies to this one rendering; the replacement set on the camera is neither used nor changed.
void Camera::RenderWithShader(const std::shared_ptr<Shader>& shader, const std::string& tag) {
    RenderInternal(shader, tag);
}

void Camera::RenderAll() {
    for (Camera* c : allCameras()) {
        // The list was filtered before the first camera rendered, and callbacks of an earlier
        // camera may have disabled this one since.
        if (c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
        c->Render();
    }
}

// ---- one rendering, step by step ----

// The state of one camera rendering, passed from step to step in frame order.
class Camera::Frame {
public:
    // Shader and tag are kept by reference, so they must outlive the frame. Render passes the
    // camera's own members: a callback that changes the replacement before Queue runs changes this
    // frame too.
    Frame(Camera& camera, GpuDevice& device, const std::shared_ptr<Shader>& replacement,
          const std::string& tag)
        : cam_(camera), dev_(device), replacement_(replacement), tag_(tag) {}

    void Cull();
    void NotifyWillRender() const;
    void PrepareTarget();
    void BindTarget() const;
    void Clear() const;
    void SetUpView();
    void Queue();
    void DrawForward();
    void DrawSky();
    void RunImageChain();

private:
    bool Sees(Renderer& renderer, Bounds& bounds) const;
    void QueueRenderer(Renderer& renderer, float distance);
    void QueuePasses(Queued q);
    void PassThroughEffects();
    void RunCommandBuffers(CameraEvent evt) const { cam_.RunCommandBuffers(evt, target_); }

    Camera& cam_;
    GpuDevice& dev_;
    const std::shared_ptr<Shader>& replacement_;
    const std::string& tag_;
    Matrix4x4 view_, projection_;
    std::array<Plane, 6> planes_{};
    Vector3 position_, forward_;
    // Renderers that passed culling, with their distance along the view for sorting, taken from
    // their bounds as culling saw them.
    struct Visible {
        // Weak, because callbacks run between culling and queueing and may destroy the renderer;
        // it is then skipped.
        std::weak_ptr<Component> renderer;
        float distance;
    };
    std::vector<Visible> visible_;
    std::vector<IRenderImage*> effects_;
    int width_ = 1, height_ = 1;
    bool useIntermediate_ = false;
    RectInt viewport_, pixelRect_;  // drawn into now; the camera's part of its target
    detail::ViewState viewState_;
    std::vector<Queued> opaque_, transparent_;
    // Queued entries point into this vector, so it must not grow or shrink from the moment Queue
    // has taken those pointers until the draws are done.
    std::vector<CameraDraw> external_;
    uint32_t target_ = 0;
};

// The renderers in the culling mask, inside the frustum and within their layer's cull distance.
void Camera::Frame::Cull() {
    // The matrices are taken once and used for the whole frame. PreCull callbacks can still move
    // the camera; changes made later no longer affect this view.
    view_ = cam_.worldToCameraMatrix();
    projection_ = cam_.projectionMatrix();
    planes_ = FrustumPlanes(cam_.cullingMatrix());
    Transform* tr = cam_.transform();
    // With an overridden view matrix the transform may be somewhere else, so position and
    // direction are recovered from the matrix, whose view looks along -z.
    position_ = cam_.hasWorldToCamera_ ? view_.inverse().MultiplyPoint3x4(Vector3()) : tr->position();
    forward_ = cam_.hasWorldToCamera_ ? view_.inverse().MultiplyVector({0, 0, -1}) : tr->forward();
    Bounds b;
    for (Renderer* r : Renderer::AllRenderers())
        if (Sees(*r, b))
            visible_.push_back({std::static_pointer_cast<Component>(r->shared_from_this()),
                                Vector3::Dot(b.center - position_, forward_)});
}

bool Camera::Frame::Sees(Renderer& r, Bounds& b) const {
    int layer = r.gameObject()->layer();
    // A mask of 5 shows layers 0 and 2. The `& 31` keeps the shift and the array index below in
    // range.
    if (!(cam_.cullingMask & (1 << (layer & 31)))) return false;
    // Also handed back to Cull, which sorts by the centre of these bounds, so they are computed
    // once per renderer.
    b = r.bounds();
    if (!TestPlanesAABB(planes_, b)) return false;
    float limit = cam_.layerCullDistances[static_cast<size_t>(layer & 31)];
    // 0 means no limit. With a limit of 45, a centre 40 ahead and 30 to the side is culled by the
    // spherical test (distance 50) but kept by the depth test (40).
    if (limit > 0) {
        float d = cam_.layerCullSpherical ? Vector3::Distance(b.center, position_)
                                          : Vector3::Dot(b.center - position_, forward_);
        if (d > limit) return false;
    }
    return true;
}

// Culling's per-renderer callback: the enabled components of each visible renderer's object hear
// that it is about to be drawn. One of them may destroy a renderer not yet reached.
void Camera::Frame::NotifyWillRender() const {
    // Saves the walk over the visible renderers when there are no listeners at all.
    if (IWillRenderObject::alive() == 0) return;
    for (auto& v : visible_) {
        auto r = v.renderer.lock();
        if (!r || r->IsDestroyed()) continue;
        // Most objects have no listener: they are passed over without copying their component list.
        const auto& live = r->gameObject()->components();
        if (std::none_of(live.begin(), live.end(),
                         [](const auto& c) { return dynamic_cast<IWillRenderObject*>(c.get()) != nullptr; }))
            continue;
        auto comps = live;  // a listener may add or remove components
        for (auto& c : comps) {
            auto* b = dynamic_cast<Behaviour*>(c.get());
            // Tested when each component's turn comes, since an earlier listener may have disabled
            // or destroyed it.
            if (b && (!b->enabled() || b->IsDestroyed())) continue;
            if (auto* l = dynamic_cast<IWillRenderObject*>(c.get())) l->OnWillRenderObject();
        }
    }
}

// Draws into a pooled intermediate image when rendered-image components want it (or when forced),
// else straight into the target texture or the screen.
void Camera::Frame::PrepareTarget() {
    // Effects are gathered in component order, which is the order in which they later process the
    // image.
    for (auto& c : cam_.gameObject()->components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && !b->enabled()) continue;
        if (auto* e = dynamic_cast<IRenderImage*>(c.get())) effects_.push_back(e);
    }
    Rect pr = cam_.pixelRect();
    // At least one pixel each way, since a texture cannot have a size of 0.
    width_ = std::max(1, static_cast<int>(pr.width));
    height_ = std::max(1, static_cast<int>(pr.height));
    useIntermediate_ = !effects_.empty() || cam_.forceIntoRenderTexture;
    if (useIntermediate_) {
        // The half-float format is used only when effects are there to read it; a merely forced
        // intermediate stays at 8 bits a channel.
        cam_.intermediate_ = RenderTexture::GetTemporary(
            width_, height_, 24,
            cam_.allowHDR && !effects_.empty() ? RenderTextureFormat::ARGBHalf : RenderTextureFormat::ARGB32,
            FilterMode::Bilinear, cam_.allowMSAA ? QualitySettings::antiAliasing : 1);
        cam_.renderTarget_ = cam_.intermediate_;
    } else {
        cam_.renderTarget_ = cam_.targetTexture;
    }
    pixelRect_ = RectInt{static_cast<int>(pr.x), static_cast<int>(pr.y), width_, height_};
    // The intermediate is only as big as the camera's part, so drawing starts at its corner. For
    // the right half of 800 by 600, pixelRect_ is 400, 0, 400, 600 and the viewport is 0, 0, 400,
    // 600.
    viewport_ = useIntermediate_ ? RectInt{0, 0, width_, height_} : pixelRect_;
}

void Camera::Frame::BindTarget() const {
    // Target 0 is the screen.
    dev_.SetTarget(cam_.renderTarget_ ? cam_.renderTarget_->Target(dev_) : 0);
    dev_.SetViewport(viewport_);
    RenderTexture::active = cam_.renderTarget_;
}

void Camera::Frame::Clear() const {
    CameraClearFlags flags = cam_.clearFlags;
    // The sky mode clears colour as well; Nothing clears neither, and the remaining mode clears
    // depth alone.
    bool clearColor = flags == CameraClearFlags::Skybox || flags == CameraClearFlags::SolidColor;
    bool clearDepth = flags != CameraClearFlags::Nothing;
    // A camera that keeps the colour draws over what its part of the target already shows: a pooled
    // intermediate image starts as a copy of that part (one sample a pixel: a copy cannot fill a
    // multisampled image).
    if (!clearColor && useIntermediate_ && cam_.intermediate_->antiAliasing <= 1) {
        const auto& target = cam_.targetTexture;
        // The whole target is placed at a negative offset so that the camera's part lands on the
        // corner of the image: with a part that starts at x 400, target pixel 400 goes to pixel 0.
        dev_.CopyTarget(target ? target->ReadTarget(dev_) : 0, cam_.intermediate_->Target(dev_),
                        RectInt{-pixelRect_.x, -pixelRect_.y, target ? target->width() : dev_.screenWidth(),
                                target ? target->height() : dev_.screenHeight()});
        // The clear below acts on the bound target, so it is bound again after the copy.
        BindTarget();
    }
    if (clearColor || clearDepth) dev_.Clear(clearColor, clearDepth, cam_.backgroundColor, 1.0f);
}

// With the sky clear flag and a sky material: the material's first pass over the whole view, where
// nothing opaque was drawn (its shader puts it at the far plane).
void Camera::Frame::DrawSky() {
    if (cam_.clearFlags != CameraClearFlags::Skybox || IsNull(RenderSettings::skybox)) return;
    BindTarget();
    detail::SubmitSky(dev_, viewState_, false);
}

void Camera::Frame::SetUpView() {
    viewState_.view = view_;
    viewState_.projection = projection_;
    viewState_.cameraPosition = position_;
    viewState_.targetWidth = width_;
    viewState_.targetHeight = height_;
    viewState_.viewport = viewport_;
    // Read after the PreCull and PreRender callbacks, so a callback can flip the culling for a
    // mirrored view.
    viewState_.invertCulling = GL::invertCulling;
}

// The draws of the visible renderers still enabled, sorted: opaque by queue, then material, then
// front to back; transparent by queue, then sorting order, then back to front.
void Camera::Frame::Queue() {
    for (auto& v : visible_) {
        auto rc = v.renderer.lock();
        if (!rc || rc->IsDestroyed()) continue;
        auto* r = static_cast<Renderer*>(rc.get());
        // The renderer passed culling, but a callback may have disabled it since; only those still
        // on are marked visible.
        if (!r->isActiveAndEnabled()) continue;
        r->MarkVisible();
        QueueRenderer(*r, v.distance);
    }
    // Sources draw by themselves, so a replacement shader could not be applied to them; they are
    // left out of such renderings.
    if (!replacement_) {
        auto sources = drawSources();  // a source may remove itself
        for (auto& src : sources)
            src.fn(cam_, external_);
        // A separate loop on purpose: pointers to the elements are taken only after all sources
        // have added theirs, as a growing vector would move them. The draws join the transparent
        // list whatever their queue.
        for (const CameraDraw& d : external_) {
            Queued q{};
            q.queue = d.queue;
            q.distance = d.distance;
            q.layerValue = d.sortingLayerValue;
            q.sortingOrder = d.sortingOrder;
            q.external = &d;
            transparent_.push_back(q);
        }
    }
    // Sorting by material address groups equal materials; the order between groups has no meaning.
    // The stable sort keeps the passes of one draw in sequence, since all their keys are equal.
    std::stable_sort(opaque_.begin(), opaque_.end(), [](const Queued& a, const Queued& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.material != b.material) return a.material < b.material;
        return a.distance < b.distance;
    });
    // Of two draws at distances 8 and 2 with equal queue, layer and order, the one at 8 goes
    // first, so the nearer one blends over it.
    std::stable_sort(transparent_.begin(), transparent_.end(), [](const Queued& a, const Queued& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.layerValue != b.layerValue) return a.layerValue < b.layerValue;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.distance > b.distance;
    });
}

// One draw per sub-mesh and pass; a statically batched renderer draws its part of the combined mesh.
void Camera::Frame::QueueRenderer(Renderer& r, float dist) {
    std::shared_ptr<Mesh> mesh;
    Matrix4x4 matrix;
    int subBase = 0;
    if (r.staticBatchRoot_) {
        mesh = r.staticBatchRoot_->mesh;
        // The combined mesh is drawn without any transform of its own; the renderer's part starts
        // at its first sub-mesh there.
        matrix = Matrix4x4::identity();
        subBase = r.staticBatchSubMesh_;
    } else {
        mesh = r.drawnMesh();
        matrix = r.drawMatrix();
    }
    if (!mesh) return;
    const auto& mats = r.sharedMaterials();
    // The combined mesh also holds other renderers' sub-meshes, so a batched renderer counts its
    // materials instead.
    int subCount = r.staticBatchRoot_ ? static_cast<int>(mats.size()) : mesh->subMeshCount();
    for (int s = 0; s < subCount; ++s) {
        // Sub-meshes beyond the list use the last material: three sub-meshes with two materials
        // take 0, 1, 1. A missing material or shader draws nothing.
        Material* m =
            mats.empty()
                ? nullptr
                : mats[static_cast<size_t>(std::min<int>(s, static_cast<int>(mats.size()) - 1))].get();
        if (!m || !m->shader()) continue;
        QueuePasses({&r, mesh.get(), subBase + s, m, 0, nullptr, m->renderQueue(), dist, matrix,
                     SortingLayer::GetLayerValueFromID(r.sortingLayerID), r.sortingOrder});
    }
}

// Every pass of the material, or with a replacement shader the one pass it chooses.
void Camera::Frame::QueuePasses(Queued q) {
    // The material's queue picks the list, also under a replacement shader, so replaced draws keep
    // their place in the frame.
    auto& list = q.queue <= RenderQueue::GeometryLast ? opaque_ : transparent_;
    if (replacement_) {
        if (!tag_.empty()) {
            q.pass = ReplacementPass(*replacement_, *q.material->shader(), tag_);
            if (q.pass < 0) return;
        }
        q.shaderOverride = replacement_;
        list.push_back(q);
        return;
    }
    for (int p = 0; p < q.material->shader()->passCount(); ++p) {
        q.pass = p;
        list.push_back(q);
    }
}

// The opaque and transparent draws with the command buffers of the events around them, and the sky
// between the two. The target is bound again before each list: a buffer may have moved it.
void Camera::Frame::DrawForward() {
    target_ = cam_.renderTarget_ ? cam_.renderTarget_->Target(dev_) : 0;
    RunCommandBuffers(CameraEvent::BeforeForwardOpaque);
    BindTarget();
    DrawQueued(dev_, viewState_, opaque_);
    RunCommandBuffers(CameraEvent::AfterForwardOpaque);
    RunCommandBuffers(CameraEvent::BeforeSkybox);
    DrawSky();
    RunCommandBuffers(CameraEvent::AfterSkybox);
    RunCommandBuffers(CameraEvent::BeforeForwardAlpha);
    BindTarget();
    DrawQueued(dev_, viewState_, transparent_);
    RunCommandBuffers(CameraEvent::AfterForwardAlpha);
}

// The rendered-image components, then the last command buffers, which see the final target.
void Camera::Frame::RunImageChain() {
    RunCommandBuffers(CameraEvent::BeforeImageEffects);
    if (useIntermediate_) PassThroughEffects();
    // From here on the camera's render target is the real one, so the late command buffers work on
    // the finished image.
    cam_.renderTarget_ = cam_.targetTexture;
    uint32_t finalTarget = cam_.targetTexture ? cam_.targetTexture->Target(dev_) : 0;
    cam_.RunCommandBuffers(CameraEvent::AfterImageEffects, finalTarget);
    cam_.RunCommandBuffers(CameraEvent::AfterEverything, finalTarget);
    RenderTexture::active = nullptr;
}

// Each component turns the previous image into the next, in pooled textures; the last writes the
// target. A forced intermediate without components, and the last image of a camera that draws
// into part of its target, are copied into the camera's part of the target.
void Camera::Frame::PassThroughEffects() {
    auto source = cam_.intermediate_;
    std::vector<std::shared_ptr<RenderTexture>> temps{source};
    const auto& target = cam_.targetTexture;
    // True when the camera covers less than its whole target. Effects fill an entire image, so the
    // last one must not write such a target directly.
    bool part = !(pixelRect_ == RectInt{0, 0, target ? target->width() : dev_.screenWidth(),
                                        target ? target->height() : dev_.screenHeight()});
    for (size_t i = 0; i < effects_.size(); ++i) {
        // Two effects on a whole target go from the intermediate to a pooled image to the target.
        // On part of a target they go through two pooled images, and the second is copied into
        // place. A null destination for the last effect stands for the screen.
        bool last = i + 1 == effects_.size();
        std::shared_ptr<RenderTexture> dest =
            last && !part ? target : RenderTexture::GetTemporary(width_, height_, 0, source->format());
        // The camera's own target is not pooled, so it must stay out of the list that is released
        // below.
        if (!last || part) temps.push_back(dest);
        effects_[i]->OnRenderImage(source, dest);
        source = dest;
    }
    if (effects_.empty() || part)
        dev_.CopyTarget(source->ReadTarget(dev_), target ? target->Target(dev_) : 0,
                        part ? pixelRect_ : RectInt{});
    cam_.renderTarget_ = cam_.targetTexture;
    // Released only now, because the copy above may still read the last of them.
    for (auto& t : temps)
        RenderTexture::ReleaseTemporary(t);
    cam_.intermediate_ = nullptr;
}

void Camera::RenderInternal(const std::shared_ptr<Shader>& replacement, const std::string& tag) {
    // A camera is not rendered inside its own rendering: a callback that calls Render on it
    // returns at once. Another camera may be rendered from there.
    if (!Graphics::hasDevice() || rendering_) return;
    GpuDevice& dev = Graphics::device();
    auto self = std::static_pointer_cast<Camera>(shared_from_this());  // alive through the callbacks
    rendering_ = true;
    Camera* previous = current;
    current = this;
    // Runs on every way out, including the early return and an exception. It is declared after
    // `self`, so it is destroyed first and the camera still exists while it cleans up.
    struct Restore {
        Camera* cam;
        Camera* previous;
        ~Restore() {
            cam->rendering_ = false;
            current = previous;
            // Taken off the camera before release, so the camera's list is already empty while the
            // textures go back.
            auto held = std::move(cam->heldTemporaries_);
            cam->heldTemporaries_.clear();
            for (auto& t : held)
                RenderTexture::ReleaseTemporary(t);
        }
    } restore{this, previous};

    RunCallbacks(Stage::PreCull, *this);
    // A PreCull callback may have destroyed the camera; the frame needs its object and transform.
    if (IsDestroyed()) return;
    Frame frame(*this, dev, replacement, tag);
    frame.Cull();
    frame.NotifyWillRender();
    // Culling is over, so moving the camera here is too late for this frame, but disabling a
    // renderer or changing the target still counts, as both are read below.
    RunCallbacks(Stage::PreRender, *this);
    detail::SceneValuesScope sceneValues;  // fog and light as the scene says now, for this camera
    frame.PrepareTarget();
    frame.BindTarget();
    frame.Clear();
    frame.SetUpView();
    frame.Queue();
    frame.DrawForward();
    // Comes before the image chain, so what these callbacks draw into the camera's image also
    // passes through the effects.
    RunCallbacks(Stage::PostRender, *this);
    frame.RunImageChain();
}

}  // namespace kestrel
