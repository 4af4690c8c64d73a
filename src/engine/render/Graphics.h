#pragma once
// The current device and immediate drawing.
//
// Graphics holds the device every render object uses (one at a time; set by the app or a test).
// Immediate drawing runs at once on the device: Material::SetPass activates a material's pass,
// DrawMeshNow draws with it and the GL matrices, Blit draws a full-screen triangle from a source
// texture into a render texture (or the screen). Thread: main.

#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/GpuDevice.h"

namespace kestrel {

class Camera;
class Material;
class Mesh;
class RenderTexture;
class Texture;
class Texture2D;

class Graphics {
public:
    /// Makes `device` current (null: none). Pooled temporaries and device copies made on the old
    /// device are forgotten.
    static void SetDevice(std::shared_ptr<GpuDevice> device);
    static bool hasDevice();
    /// The current device; std::logic_error when there is none.
    static GpuDevice& device();
    static const std::shared_ptr<GpuDevice>& deviceRef();

    /// Draws a mesh (one sub-mesh, or all for -1) with the pass activated by Material::SetPass, the
    /// GL matrices and `matrix` as object-to-world. std::logic_error when no pass is active.
    static void DrawMeshNow(Mesh& mesh, const Matrix4x4& matrix, int subMesh = -1);
    /// Draws `source` over the whole of `destination` (null: the screen) with `material` (its pass
    /// `pass`, or every pass for -1) sampling the source as "_MainTex"; without a material a plain
    /// copy. The destination becomes RenderTexture::active.
    static void Blit(const std::shared_ptr<Texture>& source,
                     const std::shared_ptr<RenderTexture>& destination, Material* material = nullptr,
                     int pass = -1);
    /// Binds a target for immediate drawing (null: the screen) and sets the viewport to all of it.
    static void SetRenderTarget(const std::shared_ptr<RenderTexture>& target);

    /// Device texture of any texture, uploading CPU pixels when they changed.
    static uint32_t TextureHandle(Texture& texture);
    /// Built-in 1x1 textures: "white", "black", "gray", "bump".
    static const std::shared_ptr<Texture2D>& BuiltinTexture(const std::string& name);

    /// Device facts the rendering framework asks for. This engine draws with OpenGL clip space
    /// (depth -1 .. 1, not reversed) and can always run full-screen image effects.
    static bool usesReversedZBuffer() { return false; }
    static bool supportsImageEffects() { return hasDevice(); }

    /// Draw calls issued through the renderer since the last ResetStats (benchmarks, tests).
    static int drawCalls();
    static void ResetStats();
    static void CountDraw();
};

/// Immediate-mode matrices and state.
class GL {
public:
    static void PushMatrix();
    static void PopMatrix();
    static void LoadIdentity();
    /// Projection (0..1 in x and y, near -1 far 100) and identity model-view.
    static void LoadOrtho();
    /// Pixel-coordinate projection over the current target.
    static void LoadPixelMatrix(float left, float right, float bottom, float top);
    static void LoadProjectionMatrix(const Matrix4x4& m);
    static void MultMatrix(const Matrix4x4& m);
    static Matrix4x4 modelview;
    static Matrix4x4 projection;
    /// Swaps front and back faces of every draw (mirrored cameras: planar reflections).
    static bool invertCulling;
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f);
    /// Fills the viewport of the current target with the scene's sky (RenderSettings::skybox) as
    /// `camera` sees it, or with the camera's background colour when the scene has no sky; clears
    /// the depth as well when asked.
    static void ClearWithSkybox(bool clearDepth, const Camera& camera);
    static void Viewport(const RectInt& pixelRect);
    /// The projection as the device uses it (this device: OpenGL clip space, unchanged).
    static Matrix4x4 GetGPUProjectionMatrix(const Matrix4x4& proj, bool renderIntoTexture) {
        (void)renderIntoTexture;
        return proj;
    }
    /// Restores the defaults (identity matrices, no inversion, empty stack).
    static void Reset();
};

}  // namespace kestrel
