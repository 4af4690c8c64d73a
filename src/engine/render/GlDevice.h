#pragma once
// The OpenGL 4.5 core device. Headless by default: an EGL context on a surfaceless display (or a
// small pbuffer where surfaceless is missing), drawing the screen into an off-screen framebuffer
// object; with Options::window it opens an SDL2 window and the screen is the window's back buffer.
// On a machine without a GPU Mesa's llvmpipe renders. The device only draws: the window's events
// (input, resizes, closing) are left in the window system's queue for the input pump.
//
// Construction throws GpuError when no OpenGL 4.5 core context can be had (no EGL, no Mesa
// driver, no display for a window): callers report it, nothing falls back silently.
// Thread: the creating thread only; one GlDevice per process at a time.

#include <memory>
#include <string>

#include "engine/render/GpuDevice.h"

namespace kestrel {

class GlDevice : public GpuDevice {
public:
    struct Options {
        int width = 1280;
        int height = 720;
        bool window = false;
        std::string title = "Ardenvale";
        bool vsync = false;
        /// Samples a pixel of the screen (QualitySettings::antiAliasing's values); SetScreenSamples
        /// changes it later.
        int antiAliasing = 0;
    };
    explicit GlDevice(const Options& options);
    GlDevice() : GlDevice(Options{}) {}
    ~GlDevice() override;

    /// GL_RENDERER of the context ("llvmpipe (LLVM ...)" on Mesa's software path).
    std::string renderer() const;

    std::string name() const override;
    bool SupportsFormat(GpuTextureFormat format) const override;
    int screenWidth() const override;
    int screenHeight() const override;
    void ResizeScreen(int width, int height) override;
    int screenSamples() const override;
    void SetScreenSamples(int samples) override;

    uint32_t CreateTexture(const GpuTextureDesc& desc) override;
    void UploadTexture(uint32_t texture, int width, int height, const Color32* rgba) override;
    void SetSampling(uint32_t texture, FilterMode filter, TextureWrapMode wrap, int anisoLevel) override;
    void GenerateMipmaps(uint32_t texture) override;
    void DestroyTexture(uint32_t texture) override;
    uint32_t CreateTarget(uint32_t colorTexture, uint32_t depthTexture) override;
    void DestroyTarget(uint32_t target) override;
    uint32_t CreateMesh(const GpuMeshData& data) override;
    void UpdateMesh(uint32_t mesh, const GpuMeshData& data) override;
    void DestroyMesh(uint32_t mesh) override;
    uint32_t CreateProgram(const GpuProgramSource& source) override;
    void DestroyProgram(uint32_t program) override;
    void SetTarget(uint32_t target) override;
    void SetViewport(const RectInt& viewport) override;
    void Clear(bool color, bool depth, Color clearColor, float depthValue) override;
    void Draw(const GpuDraw& draw) override;
    void CopyTarget(uint32_t source, uint32_t destination, const RectInt& into = {}) override;
    std::vector<Color32> ReadPixels(uint32_t target, const RectInt& rect) override;
    void Present() override;
    /// Waits until the GPU finished every call so far (benchmarks time whole frames with it).
    void Finish();
    /// For GL calls made on this context outside the device: what the device remembers of bound
    /// programs, vertex arrays, textures, uniform values and render state is dropped, so the next
    /// draw sets all of it again.
    void ForgetState();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrel
