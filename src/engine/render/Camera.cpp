#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Draw.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/StaticBatching.h"

namespace kestrel {

Camera* Camera::current = nullptr;

namespace {

std::vector<Camera*>& cameras() {
    static std::vector<Camera*> c;
    return c;
}
long nextOrder = 0;

struct Callback {
    int id;
    int kind;  // 0 pre-cull, 1 pre-render, 2 post-render
    Camera::CameraCallback fn;
};
std::vector<Callback>& callbacks() {
    static std::vector<Callback> c;
    return c;
}
int nextCallbackId = 1;

void RunCallbacks(int kind, Camera& cam) {
    auto copy = callbacks();
    for (auto& c : copy)
        if (c.kind == kind) c.fn(cam);
}

template <class F>
void ForListeners(Camera& cam, F&& f) {
    auto comps = cam.gameObject()->components();
    for (auto& c : comps) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && !b->enabled()) continue;
        if (auto* l = dynamic_cast<ICameraListener*>(c.get())) f(*l);
    }
}

struct Plane {
    Vector3 n;
    float d;
};

std::array<Plane, 6> FrustumPlanes(const Matrix4x4& m) {
    std::array<Plane, 6> p;
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    Vector4 v[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        Vector3 n(v[i].x, v[i].y, v[i].z);
        float len = n.magnitude();
        if (len > 0) {
            p[static_cast<size_t>(i)] = {n / len, v[i].w / len};
        } else {
            p[static_cast<size_t>(i)] = {n, v[i].w};
        }
    }
    return p;
}

bool BoxInFrustum(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (auto& p : planes) {
        float r =
            std::abs(p.n.x) * b.extents.x + std::abs(p.n.y) * b.extents.y + std::abs(p.n.z) * b.extents.z;
        if (Vector3::Dot(p.n, b.center) + p.d + r < 0) return false;
    }
    return true;
}

float Sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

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
};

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

Camera::~Camera() {
    auto& c = cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    if (current == this) current = nullptr;
}

void Camera::OnEnable() {
    cameras().push_back(this);
}

void Camera::OnDisable() {
    auto& c = cameras();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

Camera* Camera::main() {
    for (Camera* c : allCameras())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : cameras())
        if (!c->IsDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->order_ < b->order_;
    });
    return out;
}

int Camera::AddPreCull(CameraCallback cb) {
    callbacks().push_back({nextCallbackId, 0, std::move(cb)});
    return nextCallbackId++;
}
int Camera::AddPreRender(CameraCallback cb) {
    callbacks().push_back({nextCallbackId, 1, std::move(cb)});
    return nextCallbackId++;
}
int Camera::AddPostRender(CameraCallback cb) {
    callbacks().push_back({nextCallbackId, 2, std::move(cb)});
    return nextCallbackId++;
}
void Camera::RemoveCallback(int id) {
    auto& c = callbacks();
    c.erase(std::remove_if(c.begin(), c.end(), [id](const Callback& x) { return x.id == id; }), c.end());
}

// ---- projection and viewport ----

Rect Camera::pixelRect() const {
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
    if (aspect_ > 0) return aspect_;
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    if (hasWorldToCamera_) return worldToCamera_;
    Transform* t = transform();
    Matrix4x4 world = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
    return Matrix4x4::Scale({1, 1, -1}) * world.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (hasProjection_) return projection_;
    if (orthographic) {
        float h = orthographicSize, w = orthographicSize * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::cullingMatrix() const {
    if (hasCulling_) return culling_;
    return projectionMatrix() * worldToCameraMatrix();
}

Matrix4x4 Camera::CalculateObliqueMatrix(Vector4 plane) const {
    Matrix4x4 p = projectionMatrix();
    Vector4 q = p.inverse() * Vector4(Sign(plane.x), Sign(plane.y), 1.0f, 1.0f);
    float dot = Vector4::Dot(plane, q);
    if (std::abs(dot) < 1e-12f) return p;
    Vector4 c = plane * (2.0f / dot);
    Vector4 r3 = p.GetRow(3);
    p.SetRow(2, c - r3);
    return p;
}

Vector3 Camera::WorldToViewportPoint(Vector3 w) const {
    Matrix4x4 v = worldToCameraMatrix();
    Vector3 view = v.MultiplyPoint3x4(w);
    Vector4 clip = projectionMatrix() * Vector4(view.x, view.y, view.z, 1);
    float iw = std::abs(clip.w) > 1e-12f ? 1.0f / clip.w : 0.0f;
    return {clip.x * iw * 0.5f + 0.5f, clip.y * iw * 0.5f + 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    Matrix4x4 inv = projectionMatrix().inverse();
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    Vector4 a = inv * Vector4(nx, ny, -1, 1), b = inv * Vector4(nx, ny, 1, 1);
    Vector3 na(a.x / a.w, a.y / a.w, a.z / a.w), nb(b.x / b.w, b.y / b.w, b.z / b.w);
    float da = -na.z, db = -nb.z;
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
    Matrix4x4 toLocal = Matrix4x4::Scale({1, 1, -1}) * worldToCameraMatrix();  // view space with +z forward
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = toLocal.MultiplyPoint3x4(ViewportToWorldPoint({c[i].x, c[i].y, z}));
    return out;
}

// ---- replacement and command buffers ----

void Camera::SetReplacementShader(const std::shared_ptr<Shader>& shader, const std::string& tag) {
    replacementShader_ = shader;
    replacementTag_ = tag;
}

void Camera::ResetReplacementShader() {
    replacementShader_ = nullptr;
    replacementTag_.clear();
}

void Camera::AddCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer) {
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

void Camera::RunEvent(CameraEvent evt, uint32_t) {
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

void Camera::RenderWithShader(const std::shared_ptr<Shader>& shader, const std::string& tag) {
    RenderInternal(shader, tag);
}

void Camera::RenderAll() {
    for (Camera* c : allCameras()) {
        if (c->IsDestroyed() || !c->isActiveAndEnabled()) continue;
        c->Render();
    }
}

void Camera::RenderInternal(const std::shared_ptr<Shader>& replacement, const std::string& tag) {
    if (!Graphics::hasDevice() || rendering_) return;
    GpuDevice& dev = Graphics::device();
    auto self = std::static_pointer_cast<Camera>(shared_from_this());  // alive through the callbacks
    rendering_ = true;
    Camera* previous = current;
    current = this;
    struct Restore {
        Camera* cam;
        Camera* previous;
        ~Restore() {
            cam->rendering_ = false;
            current = previous;
        }
    } restore{this, previous};

    // 1. pre-cull
    RunCallbacks(0, *this);
    ForListeners(*this, [](ICameraListener& l) { l.OnPreCull(); });
    if (IsDestroyed()) return;

    // 2. culling
    Matrix4x4 view = worldToCameraMatrix();
    Matrix4x4 proj = projectionMatrix();
    auto planes = FrustumPlanes(cullingMatrix());
    Transform* tr = transform();
    Vector3 camPos = hasWorldToCamera_ ? view.inverse().MultiplyPoint3x4(Vector3()) : tr->position();
    Vector3 camFwd = hasWorldToCamera_ ? view.inverse().MultiplyVector({0, 0, -1}) : tr->forward();
    std::vector<Renderer*> visible;
    for (Renderer* r : Renderer::AllRenderers()) {
        int layer = r->gameObject()->layer();
        if (!(cullingMask & (1 << (layer & 31)))) continue;
        Bounds b = r->bounds();
        if (!BoxInFrustum(planes, b)) continue;
        float limit = layerCullDistances[static_cast<size_t>(layer & 31)];
        if (limit > 0) {
            float d = layerCullSpherical ? Vector3::Distance(b.center, camPos)
                                         : Vector3::Dot(b.center - camPos, camFwd);
            if (d > limit) continue;
        }
        visible.push_back(r);
    }
    std::vector<std::weak_ptr<Component>> visibleRefs;
    for (Renderer* r : visible)
        visibleRefs.push_back(std::static_pointer_cast<Component>(r->shared_from_this()));
    for (auto& w : visibleRefs) {
        auto r = w.lock();
        if (!r || r->IsDestroyed()) continue;
        auto comps = r->gameObject()->components();
        for (auto& c : comps) {
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (b && (!b->enabled() || b->IsDestroyed())) continue;
            if (auto* l = dynamic_cast<IWillRenderObject*>(c.get())) l->OnWillRenderObject();
        }
    }

    // 3. pre-render
    RunCallbacks(1, *this);
    ForListeners(*this, [](ICameraListener& l) { l.OnPreRender(); });

    // Target: intermediate when rendered-image components want the image.
    std::vector<IRenderImage*> effects;
    for (auto& c : gameObject()->components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (b && !b->enabled()) continue;
        if (auto* e = dynamic_cast<IRenderImage*>(c.get())) effects.push_back(e);
    }
    Rect pr = pixelRect();
    int pw = std::max(1, static_cast<int>(pr.width)), ph = std::max(1, static_cast<int>(pr.height));
    bool useIntermediate = !effects.empty() || forceIntoRenderTexture;
    if (useIntermediate) {
        intermediate_ = RenderTexture::GetTemporary(
            pw, ph, 24,
            allowHDR && !effects.empty() ? RenderTextureFormat::ARGBHalf : RenderTextureFormat::ARGB32);
        renderTarget_ = intermediate_;
    } else {
        renderTarget_ = targetTexture;
    }
    RectInt viewport = useIntermediate ? RectInt{0, 0, pw, ph}
                                       : RectInt{static_cast<int>(pr.x), static_cast<int>(pr.y), pw, ph};
    auto bindTarget = [&] {
        dev.SetTarget(renderTarget_ ? renderTarget_->Target(dev) : 0);
        dev.SetViewport(viewport);
        RenderTexture::active = renderTarget_;
    };
    bindTarget();

    // 4. clear and draw
    bool clearColor = clearFlags == CameraClearFlags::Skybox || clearFlags == CameraClearFlags::SolidColor;
    bool clearDepth = clearFlags != CameraClearFlags::Nothing;
    if (clearColor || clearDepth) dev.Clear(clearColor, clearDepth, backgroundColor, 1.0f);

    detail::ViewState vs;
    vs.view = view;
    vs.projection = proj;
    vs.cameraPosition = camPos;
    vs.targetWidth = pw;
    vs.targetHeight = ph;
    vs.invertCulling = GL::invertCulling;

    std::vector<Queued> opaque, transparent;
    for (auto& w : visibleRefs) {
        auto rc = w.lock();
        if (!rc || rc->IsDestroyed()) continue;
        auto* r = static_cast<Renderer*>(rc.get());
        if (!r->isActiveAndEnabled()) continue;
        r->MarkVisible();
        std::shared_ptr<Mesh> mesh;
        Matrix4x4 matrix;
        int subBase = 0;
        if (r->staticBatchRoot_) {
            mesh = r->staticBatchRoot_->mesh;
            matrix = Matrix4x4::identity();
            subBase = r->staticBatchSubMesh_;
        } else {
            mesh = r->drawnMesh();
            matrix = r->drawMatrix();
        }
        if (!mesh) continue;
        const auto& mats = r->sharedMaterials();
        int subCount = r->staticBatchRoot_ ? static_cast<int>(mats.size()) : mesh->subMeshCount();
        float dist = Vector3::Dot(r->bounds().center - camPos, camFwd);
        for (int s = 0; s < subCount; ++s) {
            Material* m =
                mats.empty()
                    ? nullptr
                    : mats[static_cast<size_t>(std::min<int>(s, static_cast<int>(mats.size()) - 1))].get();
            if (!m || !m->shader()) continue;
            Queued q{r, mesh.get(), subBase + s, m, 0, nullptr, m->renderQueue(), dist, matrix};
            if (replacement) {
                if (tag.empty()) {
                    q.shaderOverride = replacement;
                } else {
                    std::string value = m->shader()->GetTag(tag);
                    if (value.empty()) continue;
                    int pass = -1;
                    if (replacement->GetTag(tag) == value) pass = 0;
                    for (int p = 0; p < replacement->passCount() && pass < 0; ++p) {
                        auto& tags = replacement->pass(p).tags;
                        auto it = tags.find(tag);
                        if (it != tags.end() && it->second == value) pass = p;
                    }
                    if (pass < 0) continue;
                    q.shaderOverride = replacement;
                    q.pass = pass;
                }
                (q.queue <= RenderQueue::GeometryLast ? opaque : transparent).push_back(q);
                continue;
            }
            for (int p = 0; p < m->shader()->passCount(); ++p) {
                q.pass = p;
                (q.queue <= RenderQueue::GeometryLast ? opaque : transparent).push_back(q);
            }
        }
    }
    std::stable_sort(opaque.begin(), opaque.end(), [](const Queued& a, const Queued& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.material != b.material) return a.material < b.material;
        return a.distance < b.distance;
    });
    std::stable_sort(transparent.begin(), transparent.end(), [](const Queued& a, const Queued& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.renderer->sortingOrder != b.renderer->sortingOrder)
            return a.renderer->sortingOrder < b.renderer->sortingOrder;
        return a.distance > b.distance;
    });
    auto drawList = [&](const std::vector<Queued>& list) {
        for (auto& q : list) {
            detail::DrawItem item;
            item.mesh = q.mesh;
            item.subMesh = q.subMesh;
            item.objectToWorld = q.matrix;
            item.material = q.material;
            item.pass = q.pass;
            item.block =
                q.renderer->propertyBlock().isEmpty() ? nullptr : &q.renderer->propertyBlock().values();
            item.lightmapIndex = q.renderer->lightmapIndex;
            item.lightmapScaleOffset = q.renderer->lightmapScaleOffset;
            item.shaderOverride = q.shaderOverride;
            detail::Submit(dev, vs, item);
        }
    };
    uint32_t target = renderTarget_ ? renderTarget_->Target(dev) : 0;
    RunEvent(CameraEvent::BeforeForwardOpaque, target);
    bindTarget();
    drawList(opaque);
    RunEvent(CameraEvent::AfterForwardOpaque, target);
    RunEvent(CameraEvent::BeforeSkybox, target);
    RunEvent(CameraEvent::AfterSkybox, target);
    RunEvent(CameraEvent::BeforeForwardAlpha, target);
    bindTarget();
    drawList(transparent);
    RunEvent(CameraEvent::AfterForwardAlpha, target);

    // 5. post-render and the rendered-image chain
    RunCallbacks(2, *this);
    ForListeners(*this, [](ICameraListener& l) { l.OnPostRender(); });
    RunEvent(CameraEvent::BeforeImageEffects, target);
    if (useIntermediate) {
        auto source = intermediate_;
        std::vector<std::shared_ptr<RenderTexture>> temps{source};
        for (size_t i = 0; i < effects.size(); ++i) {
            bool last = i + 1 == effects.size();
            std::shared_ptr<RenderTexture> dest =
                last ? targetTexture : RenderTexture::GetTemporary(pw, ph, 0, source->format());
            if (!last) temps.push_back(dest);
            effects[i]->OnRenderImage(source, dest);
            source = dest;
        }
        if (effects.empty()) {
            // Forced intermediate: copy the image to the real target.
            dev.CopyTarget(intermediate_->Target(dev), targetTexture ? targetTexture->Target(dev) : 0);
        }
        renderTarget_ = targetTexture;
        for (auto& t : temps)
            RenderTexture::ReleaseTemporary(t);
        intermediate_ = nullptr;
    }
    renderTarget_ = targetTexture;
    uint32_t finalTarget = targetTexture ? targetTexture->Target(dev) : 0;
    RunEvent(CameraEvent::AfterImageEffects, finalTarget);
    RunEvent(CameraEvent::AfterEverything, finalTarget);
    RenderTexture::active = nullptr;
}

}  // namespace kestrel
