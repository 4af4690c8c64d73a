#pragma once
// A camera renders the renderers it sees into its target (a render texture, or the screen).
//
// Every frame, enabled cameras on active objects render in order of depth (then creation), each:
//   1. Camera::current = this camera; pre-cull callbacks (static onPreCull, then ICameraListener
//      components on the camera's object);
//   2. culling: every visible renderer's object gets OnWillRenderObject (IWillRenderObject);
//   3. pre-render callbacks; then the scene's fog and main light are read for this rendering (the
//      values of an enclosing camera's rendering come back when it ends);
//   4. clear as clearFlags says; command buffers at BeforeForwardOpaque; opaque queues (up to
//      GeometryLast) front to back; AfterForwardOpaque; BeforeSkybox; the sky (clearFlags Skybox
//      with a RenderSettings::skybox material; without one the clear shows the background colour);
//      AfterSkybox;
//      BeforeForwardAlpha; transparent queues (by queue, sorting layer, sorting order, then back to
//      front), the draws of the camera's draw sources sorted among them; AfterForwardAlpha;
//   5. post-render callbacks; BeforeImageEffects; the rendered-image chain (IRenderImage components
//      in component order, each from the previous image into the next; the last writes the target);
//      AfterImageEffects; AfterEverything; the temporaries command buffers kept go back to the
//      pool; Camera::current = null.
// With rendered-image components (or forceIntoRenderTexture) the camera draws into a pooled
// intermediate texture first, multisampled as QualitySettings::antiAliasing says when allowMSAA
// is set. A disabled camera renders only when Render() is called.
//
// Matrices: world-to-camera is right-handed looking down -z (the object's forward +z maps to -z);
// projections map to OpenGL clip space (depth -1 .. 1). A matrix set by hand stays until its Reset.
//
// Thread: main. Command buffers are shared: the caller keeps and may re-record them.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace kestrel {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

enum class CameraEvent {
    BeforeDepthTexture = 0,
    AfterDepthTexture,
    BeforeForwardOpaque,
    AfterForwardOpaque,
    BeforeSkybox,
    AfterSkybox,
    BeforeForwardAlpha,
    AfterForwardAlpha,
    BeforeImageEffects,
    AfterImageEffects,
    AfterEverything,
};
const char* CameraEventName(CameraEvent e);

class Camera;
class GpuDevice;
namespace detail {
struct ViewState;
}

/// A draw that an engine facility adds to a camera's transparent draws (the UI's canvases drawn by
/// cameras). It sorts with the renderers' transparent draws by queue, sorting layer value, sorting
/// order and then distance (farther first), and draws into the camera's target with its view.
struct CameraDraw {
    int queue = 3000;
    int sortingLayerValue = 0;
    int sortingOrder = 0;
    /// Along the camera's forward axis, from the camera.
    float distance = 0;
    std::function<void(GpuDevice&, const detail::ViewState&)> draw;
};

/// Components on a camera's object that follow its rendering (override what is needed).
class ICameraListener {
public:
    virtual ~ICameraListener() = default;
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
};

/// A component that turns the camera's image into the next (post-processing). It must draw into
/// `destination` (null: the screen).
class IRenderImage {
public:
    virtual ~IRenderImage() = default;
    virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& source,
                               const std::shared_ptr<RenderTexture>& destination) = 0;
};

class Camera : public Behaviour {
public:
    Camera();
    ~Camera() override;

    // ---- projection ----
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the vertical size
    /// Width over height; follows the pixel rectangle until set.
    float aspect() const;
    void SetAspect(float a) { aspect_ = a; }
    void ResetAspect() { aspect_ = 0; }

    // ---- viewport and target ----
    /// Normalized rectangle of the target drawn to.
    Rect rect{0, 0, 1, 1};
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    std::shared_ptr<RenderTexture> targetTexture;
    /// Render into an intermediate texture even without rendered-image components.
    bool forceIntoRenderTexture = false;
    bool allowHDR = true;
    bool allowMSAA = true;
    bool useOcclusionCulling = true;
    float depth = 0;

    // ---- clearing and culling ----
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
    int cullingMask = -1;
    /// Per layer: renderers farther than this are not drawn (0: no limit).
    std::array<float, 32> layerCullDistances{};
    /// Measure the cull distance from the camera position (true) or along its forward axis.
    bool layerCullSpherical = false;

    // ---- matrices ----
    Matrix4x4 worldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4& m) {
        worldToCamera_ = m;
        hasWorldToCamera_ = true;
    }
    void ResetWorldToCameraMatrix() { hasWorldToCamera_ = false; }
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 projectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& m) {
        projection_ = m;
        hasProjection_ = true;
    }
    void ResetProjectionMatrix() { hasProjection_ = false; }
    /// Frustum used for culling: projection times world-to-camera unless set.
    Matrix4x4 cullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4& m) {
        culling_ = m;
        hasCulling_ = true;
    }
    void ResetCullingMatrix() { hasCulling_ = false; }
    /// The projection with its near plane replaced by `clipPlane` (camera space, a x + b y + c z + d,
    /// keeping the side where it is positive).
    Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane) const;

    // ---- conversions ----
    /// Viewport: (0, 0) lower-left .. (1, 1) upper-right of the camera rectangle; z is the distance
    /// in front of the camera in world units. Screen: target pixels.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    /// Corners of the frustum slice at distance z through a viewport rectangle, in the camera's local
    /// space (forward +z): lower-left, upper-left, upper-right, lower-right.
    std::array<Vector3, 4> CalculateFrustumCorners(Rect viewport, float z) const;

    // ---- rendering by hand ----
    /// Renders now (whether or not the camera is enabled), with the replacement shader if set.
    void Render();
    /// Renders now with `shader`: with an empty tag every renderer is drawn with its pass 0; with a
    /// tag, a renderer whose shader has tag value V is drawn with the first pass of `shader` whose
    /// tag has value V (or pass 0 when `shader` itself has that tag with value V), others not at all.
    void RenderWithShader(const std::shared_ptr<Shader>& shader, const std::string& replacementTag);
    void SetReplacementShader(const std::shared_ptr<Shader>& shader, const std::string& replacementTag);
    void ResetReplacementShader();

    // ---- command buffers ----
    void AddCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer);
    void RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& buffer);
    void RemoveCommandBuffers(CameraEvent evt);
    void RemoveAllCommandBuffers();
    std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent evt) const;
    int commandBufferCount() const;

    // ---- serialized fields ----
    /// "clearFlags" (1 skybox, 2 solid colour, 3 depth, 4 nothing), "backgroundColor",
    /// "cullingMask", "orthographic", "orthographicSize", "fieldOfView", "nearClipPlane",
    /// "farClipPlane", "depth", "rect", "targetTexture" (a render texture asset),
    /// "forceIntoRenderTexture", "allowHDR", "allowMSAA", "useOcclusionCulling",
    /// "layerCullDistances" (up to 32 numbers, by layer), "layerCullSpherical". Values out of range
    /// are refused (std::invalid_argument).
    void Serialize(Serializer& s) override;

    // ---- all cameras ----
    /// The camera rendering now (set from pre-cull to the end of its rendering), else null.
    static Camera* current;
    /// The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    /// Enabled cameras on active objects, in render order.
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    /// Callbacks for every camera (tests and engine facilities), with the camera.
    using CameraCallback = std::function<void(Camera&)>;
    static int AddPreCull(CameraCallback cb);
    static int AddPreRender(CameraCallback cb);
    static int AddPostRender(CameraCallback cb);
    static void RemoveCallback(int id);

    /// Adds draws to every camera rendering (not to renderings with a replacement shader): called
    /// once a rendering has queued its renderers, with the camera. Returns an id for removal.
    using DrawSource = std::function<void(Camera&, std::vector<CameraDraw>&)>;
    static int AddDrawSource(DrawSource source);
    static void RemoveDrawSource(int id);

    /// Renders every enabled camera, in order (the frame's render step calls this).
    static void RenderAll();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    class Frame;  // one rendering's state and steps (Camera.cpp)
    void RenderInternal(const std::shared_ptr<Shader>& replacement, const std::string& tag);
    /// The command buffers attached at `evt`, in order; `target` is the device target drawn into.
    void RunCommandBuffers(CameraEvent evt, uint32_t target);

    float aspect_ = 0;
    Matrix4x4 worldToCamera_, projection_, culling_;
    bool hasWorldToCamera_ = false, hasProjection_ = false, hasCulling_ = false;
    std::shared_ptr<Shader> replacementShader_;
    std::string replacementTag_;
    std::map<CameraEvent, std::vector<std::shared_ptr<CommandBuffer>>> buffers_;
    long order_ = 0;
    std::shared_ptr<RenderTexture> intermediate_;  // the image being rendered (rendering only)
    std::shared_ptr<RenderTexture> renderTarget_;  // where this rendering draws (null: the screen)
    std::vector<std::shared_ptr<RenderTexture>> heldTemporaries_;  // command buffers', until the end
    bool rendering_ = false;
    friend class CommandBuffer;
    friend struct CameraAccess;
};

}  // namespace kestrel
