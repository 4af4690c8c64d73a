#pragma once
// A texture the GPU draws into: a colour buffer of one format and an optional depth buffer, or a
// sampled depth buffer alone (Depth, Shadowmap). Device objects are made by Create() or on first
// use and freed by Release() or destruction.
//
// Temporaries: GetTemporary hands out a pooled texture of the asked size, format and samples (reusing a
// returned one when it matches), ReleaseTemporary gives it back. Returned textures that nobody
// took again for a few frames are destroyed at the end of a frame. Thread: main.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/GpuDevice.h"
#include "engine/render/Texture.h"

namespace kestrel {

enum class RenderTextureFormat {
    ARGB32 = 0,  // 8 bits per channel
    Depth = 1,   // a depth buffer that shaders sample
    ARGBHalf = 2,
    Shadowmap = 3,   // depth sampled with comparison
    Default = 7,     // ARGB32
    DefaultHDR = 9,  // ARGBHalf
    RGHalf = 13,
    R8 = 16,
    RGB111110Float = 22,
};

class RenderTexture : public Texture {
public:
    /// `depthBits` is 0, 16 or 24 (other values round up to the next of these, at most 24).
    /// Throws std::invalid_argument for a size outside 1 .. 16384.
    RenderTexture(int width, int height, int depthBits,
                  RenderTextureFormat format = RenderTextureFormat::ARGB32);
    ~RenderTexture() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    /// Changing the size or format of a created texture releases it; it is made again on use.
    void SetSize(int width, int height);
    RenderTextureFormat format() const { return format_; }
    int depth() const { return depthBits_; }
    bool isTemporary() const { return temporary_; }

    /// A mip chain on the colour buffer. A change takes effect when the texture is next used (the
    /// device objects are made again, without the old contents).
    bool useMipMap = false;
    /// With useMipMap: the levels are made again from the top level when the texture is sampled
    /// after something drew into it. Without it they change only through GenerateMips().
    bool autoGenerateMips = true;
    /// Makes the mip levels from the top level now (nothing without useMipMap).
    void GenerateMips();
    /// Samples a pixel: 1 (none), 2, 4 or 8 (other values count as the next lower of these; the
    /// device may offer fewer). A multisampled texture is resolved before it is sampled, read or
    /// copied; its depth buffer cannot be sampled. Depth-only formats are never multisampled. A
    /// change takes effect as useMipMap's does.
    int antiAliasing = 1;

    /// Makes the device objects now. False (and an error log) when the current device has none or
    /// refuses the format.
    bool Create();
    bool IsCreated() const;
    void Release();
    /// The next draws need not keep the old contents (a hint; contents stay until overwritten).
    void DiscardContents() {}

    /// Device render target and sampled texture, made on first use (GpuError on failure).
    /// Target() is for drawing into: the texture counts as changed. SampledTexture() and
    /// ReadTarget() (a target to read or copy the colour from) bring the sampled texture up to date
    /// with what was drawn first (its mip levels when they are made automatically).
    uint32_t Target(GpuDevice& device);
    uint32_t SampledTexture(GpuDevice& device);
    uint32_t ReadTarget(GpuDevice& device);

    /// Reads a rectangle of the colour buffer back (bottom row first).
    std::vector<Color32> ReadPixels(const RectInt& rect);
    std::vector<Color32> ReadPixels() { return ReadPixels({0, 0, width_, height_}); }

    /// The render target that immediate drawing and Blit use (null: the screen).
    static std::shared_ptr<RenderTexture> active;

    static std::shared_ptr<RenderTexture> GetTemporary(
        int width, int height, int depthBits = 0, RenderTextureFormat format = RenderTextureFormat::ARGB32,
        FilterMode filter = FilterMode::Bilinear, int antiAliasing = 1);
    /// Returns a temporary to the pool. A texture that is not a taken temporary is logged and ignored.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    /// Pool bookkeeping at the end of a frame: destroys returned textures unused for `frames` frames.
    static void CollectTemporaries(int frames = 3);
    /// Textures in the pool (taken and returned) and those taken now.
    static size_t temporaryPoolSize();
    static size_t temporariesInUse();
    /// Destroys every pooled texture (device change, engine reset).
    static void ClearPool();

    static GpuTextureFormat ColorFormat(RenderTextureFormat format);
    static bool IsDepthOnly(RenderTextureFormat format) {
        return format == RenderTextureFormat::Depth || format == RenderTextureFormat::Shadowmap;
    }
    /// Whether the current device can render into the format; for the depth-only formats, with a
    /// depth buffer of `depthBits` (16 or 24: what the constructor rounds to).
    static bool SupportsFormat(RenderTextureFormat format, int depthBits = 24);

protected:
    void OnObjectDestroy() override;

private:
    int width_, height_;
    int depthBits_;
    RenderTextureFormat format_;
    bool temporary_ = false;
    /// Makes the device objects when missing (or made with other settings); applies sampling.
    void Make(GpuDevice& device);
    /// Brings the sampled texture up to date with the drawn one.
    void Refresh(GpuDevice& device);

    uint64_t device_ = 0;
    uint32_t target_ = 0, color_ = 0, depthTex_ = 0;
    uint32_t msColor_ = 0, resolve_ = 0;  // multisampled: the samples drawn into, the resolving target
    bool changed_ = false;                // drawn into since the last Refresh
    bool madeMips_ = false;
    int madeSamples_ = 1;
    FilterMode madeFilter_ = FilterMode::Bilinear;
    TextureWrapMode madeWrap_ = TextureWrapMode::Repeat;
    int madeAniso_ = 1;
};

}  // namespace kestrel
