/*
 * Turns a source image into a bloom image by halving it down a chain of pooled targets, then
 * combining the levels back up to the largest. The depth and threshold are worked out first and
 * set on the material, because the passes read them. One pooled target leaves with the result and
 * the caller must release it; the other levels go back to the pool here.
 */
#include "render/post/BloomPyramid.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Graphics.h"
#include "render/pipeline/ShaderID.h"

namespace ardenvale {

namespace {
float GammaToLinear(float c) {
    if (c <= 0.04045f) return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::shared_ptr<kestrel::RenderTexture> Level(int width, int height) {
    auto rt = kestrel::RenderTexture::GetTemporary(
        width, height, 0, kestrel::RenderTextureFormat::RGB111110Float, kestrel::FilterMode::Bilinear);
    rt->filterMode = kestrel::FilterMode::Bilinear;
    rt->wrapMode = kestrel::TextureWrapMode::Clamp;
    return rt;
}
}  // namespace

BloomLevels BloomLevels::For(float width, float height, float diffusion) {
    BloomLevels out;
    float size = std::max(std::max(width, height), 1.0f);
    // For a 960 x 540 base and diffusion 7, l is about 9.91 + 7 - 10 = 6.91, which gives 6 levels
    // and a sample scale of about 1.41.
    float l = std::log2(size) + diffusion - 10.0f;
    if (!std::isfinite(l)) l = 0;
    float f = std::floor(l);
    out.levels = static_cast<int>(std::clamp(f, 1.0f, static_cast<float>(kMaxLevels)));
    // Uses the unclamped floor, so the scale stays between 0.5 and 1.5 even when the level count
    // is clamped.
    out.sampleScale = l + 0.5f - f;
    return out;
}

kestrel::Vector4 BloomThreshold(float thresholdGamma, float softKnee) {
    float t = GammaToLinear(thresholdGamma);
    // The small addend keeps k above zero for a knee of 0, so 0.25 / k stays finite.
    float k = t * softKnee + 0.00001f;
    return {t, t - k, 2 * k, 0.25f / k};
}

BloomResult RunBloomPyramid(const std::shared_ptr<kestrel::Texture>& source, float levelBaseWidth,
                            float levelBaseHeight, const BloomSettings& s, kestrel::Material& material,
                            BloomBuffers& down, BloomBuffers& up) {
    BloomLevels shape = BloomLevels::For(levelBaseWidth, levelBaseHeight, s.diffusion);
    material.SetFloat(ShaderID::SampleScale, shape.sampleScale);
    material.SetVector(ShaderID::Threshold, BloomThreshold(s.threshold, s.softKnee));

    std::shared_ptr<kestrel::Texture> current = source;
    for (int i = 0; i < shape.levels; ++i) {
        down[i] = Level(std::max(current->width() / 2, 1), std::max(current->height() / 2, 1));
        kestrel::Graphics::Blit(current, down[i], &material, i == 0 ? 0 : 1);
        current = down[i];
    }
    // Starts one above the smallest level, which is already in current. With a single level the
    // loop is skipped and down[0] is the result.
    for (int i = shape.levels - 2; i >= 0; --i) {
        material.SetTexture(ShaderID::BaseTex, down[i]);
        up[i] = Level(down[i]->width(), down[i]->height());
        kestrel::Graphics::Blit(current, up[i], &material, 2);
        current = up[i];
    }
    material.SetTexture(ShaderID::BaseTex, nullptr);

    BloomResult result;
    result.bloomTex = std::static_pointer_cast<kestrel::RenderTexture>(current);
    result.sampleScale = shape.sampleScale;
    for (auto* slots : {&down, &up})
        for (auto& slot : *slots) {
            // The result sits in up[0], or in down[0] for a single level. It is spared from
            // release, but its slot is emptied like the rest.
            if (slot && slot != result.bloomTex) kestrel::RenderTexture::ReleaseTemporary(slot);
            slot.reset();
        }
    return result;
}

BloomResult RunBloomPyramid(const std::shared_ptr<kestrel::Texture>& source, float levelBaseWidth,
                            float levelBaseHeight, const BloomSettings& s, kestrel::Material& material) {
    BloomBuffers down, up;
    return RunBloomPyramid(source, levelBaseWidth, levelBaseHeight, s, material, down, up);
}

}  // namespace ardenvale
