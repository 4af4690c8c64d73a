#pragma once
// The bloom pyramid: the source thresholded and halved level by level, then added back up level by
// level, all in pooled R11G11B10 float targets. Shared by the camera's post-processing and the
// interface's. Thread: main, with a current device.

#include <array>
#include <memory>

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace ardenvale {

struct BloomSettings {
    float intensity = 0, threshold = 1, softKnee = 0.5f, diffusion = 7;
};

struct BloomResult {
    /// The finished bloom image (a pooled temporary the caller returns after its composite).
    std::shared_ptr<kestrel::RenderTexture> bloomTex;
    /// The sample scale s the pyramid ran with.
    float sampleScale = 0;
};

/// The shape of a pyramid for a base of `width` x `height` (the image halved once already):
/// levels n (1 .. 16) and sample scale s, from L = log2(max(w, h)) + diffusion - 10.
struct BloomLevels {
    static constexpr int kMaxLevels = 16;
    int levels = 1;
    float sampleScale = 0.5f;
    static BloomLevels For(float width, float height, float diffusion);
};

/// "_Threshold" for a threshold given in gamma space and a soft knee: (t, t - k, 2k, 0.25 / k) with
/// t the threshold in linear space and k = t * knee + 0.00001.
kestrel::Vector4 BloomThreshold(float thresholdGamma, float softKnee);

/// Runs the pyramid on `source` with `material` (passes 0, 1, 2 of the bloom shader): sets the
/// material's "_SampleScale" / "_Threshold" / "_BaseTex" and returns the texture to bind as
/// "_BloomTex" and the sample scale. Every other level goes back to the pool before this returns.
/// `levelBaseWidth` x `levelBaseHeight` gives the pyramid's depth (the camera's size halved).
BloomResult RunBloomPyramid(const std::shared_ptr<kestrel::Texture>& source, float levelBaseWidth,
                            float levelBaseHeight, const BloomSettings& s, kestrel::Material& material);

/// The same, with the caller's level slots (down chain, up chain) as working storage: they hold the
/// levels while it runs and are all empty when it returns.
using BloomBuffers = std::array<std::shared_ptr<kestrel::RenderTexture>, BloomLevels::kMaxLevels>;
BloomResult RunBloomPyramid(const std::shared_ptr<kestrel::Texture>& source, float levelBaseWidth,
                            float levelBaseHeight, const BloomSettings& s, kestrel::Material& material,
                            BloomBuffers& down, BloomBuffers& up);

}  // namespace ardenvale
