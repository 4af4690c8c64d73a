#pragma once
// A device without pixels: every call is kept as a DeviceCall that a test reads back, and handles
// are checked (a call with a destroyed or unknown handle throws GpuError, like a real device
// would fail). ReadPixels throws: there is nothing to read. Thread: main.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/render/GpuDevice.h"

namespace kestrel {

enum class DeviceOp {
    CreateTexture,
    UploadTexture,
    SetSampling,
    GenerateMipmaps,
    DestroyTexture,
    CreateTarget,
    DestroyTarget,
    CreateMesh,
    UpdateMesh,
    DestroyMesh,
    CreateProgram,
    DestroyProgram,
    SetTarget,
    SetViewport,
    Clear,
    Draw,
    CopyTarget,
    Present,
    SetScreenSamples,
};
const char* DeviceOpName(DeviceOp op);

struct DeviceCall {
    DeviceOp op = DeviceOp::Draw;
    DeviceCall() = default;
    DeviceCall(DeviceOp o, uint32_t h) : op(o), handle(h) {}
    uint32_t handle = 0;  // the resource created, destroyed, updated or bound
    uint32_t other = 0;   // CreateTarget: depth texture; CopyTarget: destination; SetScreenSamples: samples
    RectInt rect;         // SetViewport; Clear: the viewport cleared; CopyTarget: the rectangle into
    bool clearColor = false, clearDepth = false;
    Color color;             // Clear
    GpuDraw draw;            // Draw
    GpuTextureDesc texture;  // CreateTexture: as asked; SetSampling: filter, wrap and anisoLevel
    std::string text;        // CreateTexture: name; CreateProgram: program name
};

class NullDevice : public GpuDevice {
public:
    explicit NullDevice(int screenWidth = 1280, int screenHeight = 720);

    const std::vector<DeviceCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    /// Only the draws, in order.
    std::vector<GpuDraw> Draws() const;
    /// Program name of a handle made by CreateProgram ("" if unknown).
    std::string ProgramName(uint32_t program) const;
    /// Source of a program (to check keyword defines).
    const GpuProgramSource* ProgramSource(uint32_t program) const;
    /// Name given to a texture at creation.
    std::string TextureName(uint32_t texture) const;
    /// The colour texture of a target.
    uint32_t TargetColor(uint32_t target) const;
    /// Resources alive now, by kind.
    size_t liveTextures() const { return textures_.size(); }
    size_t liveMeshes() const { return meshes_.size(); }
    size_t livePrograms() const { return programs_.size(); }
    size_t liveTargets() const { return targets_.size(); }

    std::string name() const override { return "null"; }
    /// Every format unless a test took it away.
    bool SupportsFormat(GpuTextureFormat format) const override { return !unsupported_.count(format); }
    /// Makes the device refuse (or take again) a texture format, as a device without it would.
    void SetFormatSupported(GpuTextureFormat format, bool supported);
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    void ResizeScreen(int width, int height) override;
    int screenSamples() const override { return samples_; }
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

private:
    void Check(const std::map<uint32_t, int>& live, uint32_t handle, const char* what) const;
    DeviceCall& Record(DeviceOp op, uint32_t handle = 0);
    /// A new handle, live in `live` until Untrack (which checks it and records `op`).
    uint32_t Track(std::map<uint32_t, int>& live);
    void Untrack(std::map<uint32_t, int>& live, uint32_t handle, const char* what, DeviceOp op);

    int width_, height_;
    uint32_t next_ = 1;
    RectInt viewport_;
    int samples_ = 1;
    std::vector<DeviceCall> calls_;
    std::map<uint32_t, int> textures_, meshes_, programs_, targets_;
    std::map<uint32_t, std::string> textureNames_;
    std::map<uint32_t, GpuProgramSource> programSources_;
    std::map<uint32_t, uint32_t> targetColor_;
    std::set<GpuTextureFormat> unsupported_;
};

}  // namespace kestrel
