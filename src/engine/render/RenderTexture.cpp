/*
 * Keeps GPU textures and targets in step with the public settings of a render texture, and
 * recycles temporaries through one shared pool. Target, SampledTexture and ReadTarget go through
 * Make, which builds missing objects or rebuilds them after a mip or sample change. Target then
 * marks the texture changed, and the next sampling or read runs Refresh to resolve samples and
 * build mips. GPU ids count only for the device whose serial is in device_. GetTemporary,
 * ReleaseTemporary and CollectTemporaries move a pool entry from taken to idle to destroyed.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"

namespace kestrel {

std::shared_ptr<RenderTexture> RenderTexture::active;

namespace {

// The pool holds its own reference to the texture, taken or not. idleFrames counts
// CollectTemporaries calls since the texture was returned and goes back to 0 when it is taken or
// returned.
struct PoolEntry {
    std::shared_ptr<RenderTexture> texture;
    bool taken = false;
    int idleFrames = 0;
    FilterMode filter = FilterMode::Bilinear;
};
std::vector<PoolEntry>& pool() {
    static auto* p = new std::vector<PoolEntry>();  // never destroyed (see Graphics' device holder)
    return *p;
}

// Maps a request to 0, 16 or 24 bits: -1 gives 0, 1 gives 16, 20 gives 24 and 32 gives 24.
int RoundDepth(int bits) {
    if (bits <= 0) return 0;
    return bits <= 16 ? 16 : 24;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format)
    : Texture("RenderTexture"),
      width_(width),
      height_(height),
      depthBits_(RoundDepth(depthBits)),
      format_(format) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw std::invalid_argument("RenderTexture: invalid size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    // The Default aliases are replaced at once, so format_ holds a concrete format that
    // GetTemporary can compare directly.
    if (format == RenderTextureFormat::Default) format_ = RenderTextureFormat::ARGB32;
    if (format == RenderTextureFormat::DefaultHDR) format_ = RenderTextureFormat::ARGBHalf;
    // A depth-only texture has no colour buffer, so with 0 depth bits it would have nothing to
    // draw into.
    if (IsDepthOnly(format_) && depthBits_ == 0) depthBits_ = 24;
    wrapMode = TextureWrapMode::Clamp;
}

RenderTexture::~RenderTexture() {
    Release();
}

void RenderTexture::OnObjectDestroy() {
    Release();
    Texture::OnObjectDestroy();
}

// The size is checked before anything changes, so a throw leaves the texture as it was. Asking for
// the current size keeps the device objects and their contents.
void RenderTexture::SetSize(int width, int height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw std::invalid_argument("RenderTexture: invalid size " + std::to_string(width) + "x" +
                                    std::to_string(height));
    if (width == width_ && height == height_) return;
    Release();
    width_ = width;
    height_ = height;
    Touch();
}

// Depth and Shadowmap also land in the default case, so callers test IsDepthOnly before relying on
// the result.
GpuTextureFormat RenderTexture::ColorFormat(RenderTextureFormat f) {
    switch (f) {
        case RenderTextureFormat::ARGBHalf:
        case RenderTextureFormat::DefaultHDR:
            return GpuTextureFormat::RGBAHalf;
        case RenderTextureFormat::RGHalf:
            return GpuTextureFormat::RGHalf;
        case RenderTextureFormat::R8:
            return GpuTextureFormat::R8;
        case RenderTextureFormat::RGB111110Float:
            return GpuTextureFormat::R11G11B10Float;
        default:
            return GpuTextureFormat::RGBA8;
    }
}

bool RenderTexture::SupportsFormat(RenderTextureFormat f, int depthBits) {
    if (!Graphics::hasDevice()) return false;
    GpuDevice& d = Graphics::device();
    bool small = depthBits <= 16;
    if (f == RenderTextureFormat::Depth)
        return d.SupportsFormat(small ? GpuTextureFormat::Depth16 : GpuTextureFormat::Depth24);
    if (f == RenderTextureFormat::Shadowmap)
        return d.SupportsFormat(small ? GpuTextureFormat::Shadowmap16 : GpuTextureFormat::Shadowmap24);
    return d.SupportsFormat(ColorFormat(f));
}

// Ids made by an earlier device do not count: the serial must match the current device as well.
bool RenderTexture::IsCreated() const {
    return target_ != 0 && Graphics::hasDevice() && Graphics::device().serial() == device_;
}

// Only GpuError becomes a false result; other exceptions pass through to the caller.
bool RenderTexture::Create() {
    if (!Graphics::hasDevice()) {
        Debug::LogError("RenderTexture.Create: no graphics device");
        return false;
    }
    try {
        Target(Graphics::device());
        return true;
    } catch (const GpuError& e) {
        Debug::LogError(std::string("RenderTexture.Create: \"") + name() + "\": " + e.what());
        return false;
    }
}

// Ids are destroyed only on the device that made them, since on a newer device the same numbers
// could belong to other objects. They are zeroed in either case, so repeated calls, as from
// OnObjectDestroy and then the destructor, do nothing more.
void RenderTexture::Release() {
    if (Graphics::hasDevice() && Graphics::device().serial() == device_) {
        GpuDevice& d = Graphics::device();
        if (target_) d.DestroyTarget(target_);
        if (resolve_) d.DestroyTarget(resolve_);
        if (color_) d.DestroyTexture(color_);
        if (msColor_) d.DestroyTexture(msColor_);
        if (depthTex_) d.DestroyTexture(depthTex_);
    }
    target_ = resolve_ = color_ = msColor_ = depthTex_ = 0;
    device_ = 0;
}

uint32_t RenderTexture::Target(GpuDevice& device) {
    Make(device);
    // Set after Make, because Make clears the flag when it builds new objects.
    changed_ = true;
    return target_;
}

// Works in three stages: forget ids of another device, release objects whose mip or sample
// settings differ, then either update sampling in place or build everything. On failure it throws
// with the ids back at 0, so a later call tries again.
void RenderTexture::Make(GpuDevice& device) {
    if (device_ != device.serial()) {
        target_ = resolve_ = color_ = msColor_ = depthTex_ = 0;  // from a device that is gone
        device_ = device.serial();
    }
    bool mips = useMipMap && !IsDepthOnly(format_);
    int samples = IsDepthOnly(format_) ? 1 : ValidSamples(antiAliasing);
    // Mip levels and sample counts are fixed when a texture is created, so changing them means new
    // objects and the loss of the old contents.
    if (target_ && (madeMips_ != mips || madeSamples_ != samples)) Release();
    // Release sets device_ to 0, so the serial has to be stored again before new objects are made.
    device_ = device.serial();
    int aniso = anisoLevelInUse();
    if (target_) {
        // Filter, wrap and anisotropy can change on the existing texture, which keeps its
        // contents. For a depth-only format the sampled texture is the depth buffer.
        if (madeFilter_ != filterMode || madeWrap_ != wrapMode || madeAniso_ != aniso) {
            uint32_t sampled = color_ ? color_ : depthTex_;
            device.SetSampling(sampled, filterMode, wrapMode, aniso);
            madeFilter_ = filterMode;
            madeWrap_ = wrapMode;
            madeAniso_ = aniso;
        }
        return;
    }
    GpuTextureDesc desc;
    desc.width = width_;
    desc.height = height_;
    desc.filter = filterMode;
    desc.wrap = wrapMode;
    desc.name = name();
    desc.anisoLevel = aniso;
    try {
        if (!IsDepthOnly(format_)) {
            desc.mipmaps = mips;
            desc.format = ColorFormat(format_);
            if (!device.SupportsFormat(desc.format))
                throw GpuError(std::string("render texture format ") + FormatName(desc.format) +
                               " not supported");
            color_ = device.CreateTexture(desc);
            // With antiAliasing 4 and mips on, color_ is a plain texture with mips, while msColor_
            // and the depth buffer hold 4 samples and no mips.
            if (samples > 1) {
                GpuTextureDesc md = desc;
                md.mipmaps = false;
                md.samples = samples;
                md.name = name() + " samples";
                msColor_ = device.CreateTexture(md);
            }
        }
        if (depthBits_ > 0) {
            GpuTextureDesc dd = desc;
            bool shadow = format_ == RenderTextureFormat::Shadowmap;
            dd.format = depthBits_ <= 16
                            ? (shadow ? GpuTextureFormat::Shadowmap16 : GpuTextureFormat::Depth16)
                            : (shadow ? GpuTextureFormat::Shadowmap24 : GpuTextureFormat::Depth24);
            dd.mipmaps = false;
            dd.samples = samples;
            // Next to a colour buffer, depth gets plain point sampling and its own name; a
            // depth-only texture keeps the caller's filter and wrap because shaders sample it.
            if (!IsDepthOnly(format_)) {
                dd.anisoLevel = 1;
                dd.filter = FilterMode::Point;
                dd.wrap = TextureWrapMode::Clamp;
                dd.name = name() + " depth";
            }
            depthTex_ = device.CreateTexture(dd);
        }
        // Multisampled: drawn into the samples, resolved into the plain colour texture.
        target_ = device.CreateTarget(samples > 1 ? msColor_ : color_, depthTex_);
        // A second target around the plain colour texture, without depth, gives Refresh somewhere
        // to resolve the samples.
        if (samples > 1) resolve_ = device.CreateTarget(color_, 0);
    } catch (...) {
        // Frees whatever was made before the failure. resolve_ is created last, so a throw in this
        // block leaves it at 0.
        if (target_) device.DestroyTarget(target_);
        if (color_) device.DestroyTexture(color_);
        if (msColor_) device.DestroyTexture(msColor_);
        if (depthTex_) device.DestroyTexture(depthTex_);
        target_ = color_ = msColor_ = depthTex_ = 0;
        throw;
    }
    madeFilter_ = filterMode;
    madeWrap_ = wrapMode;
    madeAniso_ = aniso;
    madeMips_ = mips;
    madeSamples_ = samples;
    changed_ = false;
}

// Resolving comes before mip generation, since the levels are built from color_, which holds the
// new image only after the copy. Unchanged textures return at once, so sampling twice costs one
// resolve.
void RenderTexture::Refresh(GpuDevice& device) {
    if (!changed_) return;
    changed_ = false;
    if (resolve_) device.CopyTarget(target_, resolve_);
    if (madeMips_ && autoGenerateMips) device.GenerateMipmaps(color_);
}

uint32_t RenderTexture::SampledTexture(GpuDevice& device) {
    Make(device);
    Refresh(device);
    return color_ ? color_ : depthTex_;
}

uint32_t RenderTexture::ReadTarget(GpuDevice& device) {
    Make(device);
    Refresh(device);
    return resolve_ ? resolve_ : target_;
}

void RenderTexture::GenerateMips() {
    if (!Graphics::hasDevice()) return;
    GpuDevice& d = Graphics::device();
    Make(d);
    Refresh(d);
    if (madeMips_) d.GenerateMipmaps(color_);
}

// Reads through ReadTarget, so multisampled contents are resolved first. The rectangle may touch
// the far edges: on a 64 wide texture, x 32 with width 32 passes and width 33 throws.
std::vector<Color32> RenderTexture::ReadPixels(const RectInt& rect) {
    GpuDevice& d = Graphics::device();
    if (IsDepthOnly(format_)) throw GpuError("RenderTexture.ReadPixels: \"" + name() + "\" has no colour");
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x + rect.width > width_ ||
        rect.y + rect.height > height_)
        throw std::out_of_range("RenderTexture.ReadPixels: rectangle outside the texture");
    return d.ReadPixels(ReadTarget(d), rect);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits,
                                                           RenderTextureFormat format, FilterMode filter,
                                                           int antiAliasing) {
    // The request is normalised as the constructor would do it, so it can match pooled textures:
    // Default with 20 depth bits is looked up as ARGB32 with 24.
    antiAliasing = ValidSamples(antiAliasing);
    if (format == RenderTextureFormat::Default) format = RenderTextureFormat::ARGB32;
    if (format == RenderTextureFormat::DefaultHDR) format = RenderTextureFormat::ARGBHalf;
    int depth = RoundDepth(depthBits);
    if (IsDepthOnly(format) && depth == 0) depth = 24;
    for (auto& e : pool()) {
        auto& t = e.texture;
        if (!e.taken && t->width_ == width && t->height_ == height && t->depthBits_ == depth &&
            t->format_ == format && ValidSamples(t->antiAliasing) == antiAliasing) {
            e.taken = true;
            e.idleFrames = 0;
            // The last holder may have changed these public settings, so they are set again. If
            // mips were on, the next Make rebuilds the objects without them. Old contents are not
            // cleared here.
            t->filterMode = filter;
            t->wrapMode = TextureWrapMode::Clamp;
            t->useMipMap = false;
            t->autoGenerateMips = true;
            return t;
        }
    }
    auto t = std::make_shared<RenderTexture>(width, height, depth, format);
    t->temporary_ = true;
    t->filterMode = filter;
    t->antiAliasing = antiAliasing;
    // The number is the pool size before the new entry is added: with two entries present, a
    // 256x128 texture is named "TempBuffer 2 256x128".
    t->SetName("TempBuffer " + std::to_string(pool().size()) + " " + std::to_string(width) + "x" +
               std::to_string(height));
    pool().push_back({t, true, 0, filter});
    return t;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) return;
    for (auto& e : pool()) {
        if (e.texture == texture) {
            if (!e.taken)
                Debug::LogError("RenderTexture.ReleaseTemporary: \"" + texture->name() + "\" released twice");
            e.taken = false;
            e.idleFrames = 0;
            // A returned texture must not stay the drawing target, because the next GetTemporary
            // may hand it to someone else.
            if (active == texture) active = nullptr;
            return;
        }
    }
    Debug::LogError("RenderTexture.ReleaseTemporary: \"" + texture->name() + "\" is not a temporary texture");
}

void RenderTexture::CollectTemporaries(int frames) {
    auto& p = pool();
    for (auto& e : p)
        if (!e.taken) ++e.idleFrames;
    // With frames at 3, a returned texture survives three calls and is destroyed on the fourth,
    // when idleFrames reaches 4. Release frees the GPU objects at once, even if someone still
    // holds the texture.
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](PoolEntry& e) {
                               if (e.taken || e.idleFrames <= frames) return false;
                               e.texture->Release();
                               return true;
                           }),
            p.end());
}

size_t RenderTexture::temporaryPoolSize() {
    return pool().size();
}

size_t RenderTexture::temporariesInUse() {
    return static_cast<size_t>(
        std::count_if(pool().begin(), pool().end(), [](const PoolEntry& e) { return e.taken; }));
}

// Taken textures lose their GPU objects too. Holders keep a valid RenderTexture that is built
// again on use, but it no longer belongs to the pool.
void RenderTexture::ClearPool() {
    for (auto& e : pool())
        e.texture->Release();
    pool().clear();
}

}  // namespace kestrel
