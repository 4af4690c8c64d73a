#pragma once
// Base of every texture a shader can sample: CPU-side 2D textures and render textures. The GPU copy
// is made by the rendering code on the current device when the texture is first drawn with, and is
// refreshed when revision() changes. Thread: main.

#include <cstdint>
#include <string>

#include "engine/core/Object.h"

namespace kestrel {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2, MirrorOnce = 3 };

class Texture : public Object {
public:
    Texture() = default;
    explicit Texture(std::string name) : Object(std::move(name)) {}
    ~Texture() override;

    virtual int width() const = 0;
    virtual int height() const = 0;
    /// Changes whenever the pixels or the size change; the GPU copy follows it.
    uint64_t revision() const { return revision_; }

    /// Point, bilinear, or (with mipmaps) trilinear: blending between mip levels as well.
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    /// Anisotropic filtering level, 0 .. 16 (0 and 1: none), as QualitySettings::anisotropicFiltering
    /// allows (anisoLevelInUse()).
    int anisoLevel = 1;
    /// The level drawn with now: 1 with filtering disabled, the texture's own level (at least 1)
    /// when enabled, at least 9 when forced; never above 16.
    int anisoLevelInUse() const;

    /// Device texture of this object on the current device (0: none yet). Rendering code only.
    uint32_t gpuHandle() const { return gpuHandle_; }

protected:
    void Touch() { ++revision_; }
    void OnObjectDestroy() override;
    /// Frees the device copy (when the device that made it is still current).
    void ReleaseGpu();

private:
    friend struct TextureUpload;
    uint64_t revision_ = 1;
    uint32_t gpuHandle_ = 0;
    uint64_t gpuRevision_ = 0;
    uint64_t gpuDevice_ = 0;  // serial of the device that made gpuHandle_
    FilterMode madeFilter_ = FilterMode::Bilinear;
    TextureWrapMode madeWrap_ = TextureWrapMode::Repeat;
    int madeAniso_ = 1;
};

}  // namespace kestrel
