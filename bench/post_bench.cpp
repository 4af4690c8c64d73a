// The camera's post-processing at 1280x720 on llvmpipe (headless GlDevice): bloom, tone mapping,
// colour grading through a lookup strip, vignetting and radial blur, run by PostEffect on a fixed
// high-dynamic-range camera image, against the same passes issued directly through OpenGL on the
// same context: the same shaders' GLSL with the same keyword defines, targets of the same sizes and
// formats (the R11G11B10 float pyramid, the RGBA16F image, the RGBA8 strip), the same values. Frame
// times are whole frames (glFinish). The medians and the ratio PostEffect/direct over the
// repetitions are printed at the end (run with --benchmark_repetitions=5 or more), and the last
// frames of both sides are compared.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "render/post/BloomPyramid.h"
#include "render/post/PostEffect.h"
#include "support/DirectGl.h"
#include "support/Interleave.h"
#include "support/RunSummary.h"

using namespace kestrel;
using ardenvale::PostEffect;

namespace {

// Times a post-processing stack twice on one GL context, once through the engine component and
// once as raw draw calls, and checks that the two pictures agree. Build runs once, from whichever
// benchmark comes first, and leaves the device, source image, component and strip pixels in
// globals. The direct side remakes source and strip as its own GL objects and walks the bloom
// pyramid down, up and into a composite. Both loops leave their last screen image in a global,
// which main compares before it tears things down. Because the sides share a context, ForgetState
// must separate raw GL calls from engine rendering.
constexpr int kWidth = 1280, kHeight = 720, kLut = 16;
// These values feed both the component's fields in Build and the uniforms in BM_DirectGl, so a
// change here keeps the two sides equal.
constexpr float kIntensity = 12, kThreshold = 0.9f, kKnee = 0.5f, kDiffusion = 7;
constexpr float kRadialWidth = 0.3f, kRadialRange = 4, kVignetting = 5;

// The camera image both sides start from: a colour gradient with a grid of spots four times
// brighter than white.
constexpr const char* kSourceShader = R"(shader "Bench/PostSource"
pass
cull off
zwrite off
ztest always
glsl
#ifdef VERTEX
out vec2 uv;
void main() {
    gl_Position = vec4(k_Position.xy, 0.0, 1.0);
    uv = k_Position.xy * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
in vec2 uv;
out vec4 fragColor;
void main() {
    vec2 cell = fract(uv * vec2(16.0, 9.0)) - 0.5;
    float spot = dot(cell, cell) < 0.01 ? 4.0 : 0.0;
    fragColor = vec4(vec3(uv.x, uv.y, 0.5 * (1.0 - uv.x)) + spot, 1.0);
}
#endif
endglsl
)";

std::shared_ptr<GlDevice> g_device;
std::shared_ptr<RenderTexture> g_source;
// Holds engine objects that need the device, so main releases it before g_device.
std::shared_ptr<PostEffect> g_post;
// Kept after Build because the direct side uploads the same pixels into its own texture.
std::vector<Color32> g_lutPixels;
// Overwritten by each run of the matching benchmark, so the last repetition remains. An image
// stays empty if its benchmark never ran, and main tests for that.
std::vector<Color32> g_engineImage, g_directImage;

// A warm grading: red lifted, blue lowered, in the strip layout of the composite shader.
std::vector<Color32> WarmStrip() {
    std::vector<Color32> px(kLut * kLut * kLut);
    // Spreads 16 steps over the byte range: 255 / 15 is 17, so step 3 gives 51 and step 15 gives
    // exactly 255.
    auto level = [](int i) { return i * 255 / (kLut - 1); };
    for (int y = 0; y < kLut; ++y)
        for (int x = 0; x < kLut * kLut; ++x) {
            // The strip is 16 tiles of 16x16 side by side: red runs across a tile, green down the
            // rows, blue from tile to tile. At x = 35, y = 2 the steps are red 3, green 2, blue 2,
            // which gives 51, 34, 34.
            int r = level(x % kLut), g = level(y), b = level(x / kLut);
            // Red needs the clamp before the cast to a byte: 255 * 11 / 10 + 8 is 288 and would
            // wrap to 32. Blue can't overflow, since 255 becomes 229. The example above is stored
            // at index 2 * 256 + 35 = 547 as 64, 34, 30.
            px[static_cast<size_t>(y * kLut * kLut + x)] = {
                static_cast<uint8_t>(std::min(255, r * 11 / 10 + 8)), static_cast<uint8_t>(g),
                static_cast<uint8_t>(b * 9 / 10), 255};
        }
    return px;
}

void Build() {
    // Both benchmarks call this before their timed loop, so later calls must return without
    // building a second device or scene.
    if (g_device) return;
    g_device = bench_support::OpenBenchDevice(kWidth, kHeight);
    Shader::Register(Shader::Parse(kSourceShader, "post_bench"));
    g_source = std::make_shared<RenderTexture>(kWidth, kHeight, 0, RenderTextureFormat::ARGBHalf);
    // Samples that fall outside the image take the edge texel, as GL_CLAMP_TO_EDGE gives on the
    // direct side.
    g_source->wrapMode = TextureWrapMode::Clamp;
    Material source(Shader::Find("Bench/PostSource"));
    // The source shader reads no texture, so the blit needs no input. It runs once, and the timed
    // frames only read the result.
    Graphics::Blit(nullptr, g_source, &source, 0);

    g_lutPixels = WarmStrip();
    auto lut = std::make_shared<Texture2D>(kLut * kLut, kLut);
    lut->SetPixels32(g_lutPixels);
    // With repeat wrapping, linear filtering at the ends of the strip would mix the darkest blue
    // tile with the brightest.
    lut->wrapMode = TextureWrapMode::Clamp;

    auto go = GameObject::Create("Camera");
    auto cam = go->AddComponent<Camera>();
    cam->SetEnabled(false);  // its image is the fixed source: only the post-processing runs
    g_post = go->AddComponent<PostEffect>();
    // The features switched on here must match the defines of the composite program in
    // BM_DirectGl, or the two sides do different work.
    g_post->SetBloomEnabled(true);
    g_post->SetLutEnabled(true);
    g_post->SetLutTexture(lut);
    g_post->SetVignettingEnabled(true);
    g_post->SetRadialBlurEnabled(true);
    g_post->_bloomIntensity = kIntensity;
    g_post->_bloomThreshhold = kThreshold;
    g_post->_bloomSoftKnee = kKnee;
    g_post->_bloomDiffusion = kDiffusion;
    g_post->_radialBlurWidth = kRadialWidth;
    g_post->_radialBlurRange = kRadialRange;
    g_post->_vignettingIntensity = kVignetting;
    // The direct loop runs its pyramid unconditionally, so an engine side without bloom would make
    // the ratio meaningless. The exception stops the run instead.
    if (!g_post->bloomSupported()) throw std::runtime_error("post_bench: the device cannot bloom");
}

std::vector<Color32> ScreenImage() {
    return g_device->ReadPixels(0, {0, 0, kWidth, kHeight});
}

void BM_PostEffect(benchmark::State& state) {
    Build();
    g_device->ForgetState();                   // the direct loop may have run before, on the same context
    g_post->OnRenderImage(g_source, nullptr);  // the first frame compiles the variants
    g_device->Finish();
    for (auto _ : state) {
        // A null destination sends the result to the screen, the same target that ScreenImage
        // reads back.
        g_post->OnRenderImage(g_source, nullptr);
        g_device->Finish();
    }
    // The readback stands after the loop, so its cost stays out of the frame times.
    g_engineImage = ScreenImage();
    RenderTexture::CollectTemporaries();
}

// A colour texture with the framebuffer that draws into it. Names of 0 mean that nothing is owned,
// which the cleanup relies on. There is no destructor: DeleteTarget must be called by hand, and a
// copy refers to the same GL objects.
struct Target {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
};

Target MakeTarget(int width, int height, GLenum format) {
    Target t{0, 0, width, height};
    glCreateTextures(GL_TEXTURE_2D, 1, &t.texture);
    // One mip level is enough, because each pyramid level is a texture of its own and the filters
    // below don't use mipmaps.
    glTextureStorage2D(t.texture, 1, format, width, height);
    glTextureParameteri(t.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(t.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(t.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(t.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glCreateFramebuffers(1, &t.framebuffer);
    glNamedFramebufferTexture(t.framebuffer, GL_COLOR_ATTACHMENT0, t.texture, 0);
    return t;
}

void DeleteTarget(Target& t) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.texture);
    // Clearing the names makes a second call harmless, since GL ignores a delete of name 0.
    t = {};
}

void BM_DirectGl(benchmark::State& state) {
    Build();
    auto bloomShader = Shader::Find(PostEffect::kBloomShaderName);
    auto postShader = Shader::Find(PostEffect::kShaderName);
    const GLuint prefilter = bench_support::DirectProgram(*bloomShader, 0);
    const GLuint down = bench_support::DirectProgram(*bloomShader, 1);
    const GLuint up = bench_support::DirectProgram(*bloomShader, 2);
    // Bloom, strip, radial blur and vignetting mirror the setters called in Build. Tone mapping
    // has no setter call there, but its define is needed here for the same picture.
    const GLuint composite = bench_support::DirectProgram(
        *postShader, 0,
        "#define BLOOM_ON 1\n#define LUT_ON 1\n#define RB_ON 1\n#define TONEMAP_ON 1\n#define VIGN_ON 1\n");
    const GLuint sourceProgram = bench_support::DirectProgram(*Shader::Find("Bench/PostSource"), 0);

    // The full-screen triangle: positions only (the other inputs read their defaults).
    const float corners[9] = {-1, -1, 0, -1, 3, 0, 3, -1, 0};
    GLuint vao, vbo;
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 3 * sizeof(float));
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);

    // Set once before the loop, as the passes change nothing but framebuffer, viewport, program
    // and textures. Blending left on would mix a pass with the old content of its reused target.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(vao);
    auto draw = [&](const Target& into, GLuint program) {
        glBindFramebuffer(GL_FRAMEBUFFER, into.framebuffer);
        glViewport(0, 0, into.width, into.height);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    // Binds the texture to the unit and points the program's sampler at that unit. A name the
    // program lacks yields location -1, which GL ignores silently.
    auto sampler = [](GLuint program, const char* name, int unit, GLuint texture) {
        glBindTextureUnit(static_cast<GLuint>(unit), texture);
        glProgramUniform1i(program, glGetUniformLocation(program, name), unit);
    };

    // RGBA16F corresponds to ARGBHalf in Build and keeps the spots above 1.0, which an 8-bit
    // target would clamp before bloom could see them.
    Target source = MakeTarget(kWidth, kHeight, GL_RGBA16F);
    draw(source, sourceProgram);
    GLuint lut;
    glCreateTextures(GL_TEXTURE_2D, 1, &lut);
    glTextureStorage2D(lut, 1, GL_RGBA8, kLut * kLut, kLut);
    // The upload reads the Color32 array as tightly packed RGBA bytes. A row is 256 * 4 = 1024
    // bytes, which also meets GL's default row alignment of 4.
    glTextureSubImage2D(lut, 0, 0, 0, kLut * kLut, kLut, GL_RGBA, GL_UNSIGNED_BYTE, g_lutPixels.data());
    glTextureParameteri(lut, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(lut, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(lut, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(lut, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The pyramid's shape and values, as the camera's half size gives them.
    const auto shape = ardenvale::BloomLevels::For(kWidth / 2, kHeight / 2, kDiffusion);
    const Vector4 threshold = ardenvale::BloomThreshold(kThreshold, kKnee);
    const float bloomX = PostEffect::Exp2(kIntensity / 10) - 1;
    // Uniform values belong to the program object, so setting them once before the loop holds for
    // all frames.
    glProgramUniform4f(prefilter, glGetUniformLocation(prefilter, "_Threshold"), threshold.x, threshold.y,
                       threshold.z, threshold.w);
    glProgramUniform1f(up, glGetUniformLocation(up, "_SampleScale"), shape.sampleScale);
    glProgramUniform4f(composite, glGetUniformLocation(composite, "_BloomParam"), bloomX, shape.sampleScale,
                       0, 0);
    glProgramUniform4f(composite, glGetUniformLocation(composite, "_RadialBlurParam"), kRadialWidth,
                       kRadialRange, 0, 0);
    // The scale turns 5 into the 0.5 that the shader receives.
    glProgramUniform1f(composite, glGetUniformLocation(composite, "_VignettingIntensity"),
                       kVignetting * 0.1f);

    // The screen may be an off-screen framebuffer with a name other than 0. The device binds it
    // first, and the query then reads the name that the composite must draw into.
    g_device->SetTarget(0);
    GLint screenFbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFbo);
    const Target screen{0, static_cast<GLuint>(screenFbo), kWidth, kHeight};

    // Same targets as the pooled ones PostEffect takes: made once, reused every frame.
    std::vector<Target> downs, ups(static_cast<size_t>(shape.levels));
    int w = kWidth, h = kHeight;
    for (int i = 0; i < shape.levels; ++i) {
        // Halving comes before creation, so the sizes run 640x360, 320x180, 160x90, 80x45, 40x22,
        // as far as the level count goes. The floor of 1 matters because texture storage of size 0
        // is an error.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        downs.push_back(MakeTarget(w, h, GL_R11F_G11F_B10F));
    }
    // The smallest level has no counterpart on the way up, so the last entry of ups stays empty.
    for (int i = shape.levels - 2; i >= 0; --i)
        ups[static_cast<size_t>(i)] = MakeTarget(downs[static_cast<size_t>(i)].width,
                                                 downs[static_cast<size_t>(i)].height, GL_R11F_G11F_B10F);

    for (auto _ : state) {
        GLuint current = source.texture;
        for (int i = 0; i < shape.levels; ++i) {
            // The first pass reads the full-size source through the prefilter, and later ones read
            // the level just written.
            GLuint program = i == 0 ? prefilter : down;
            sampler(program, "_MainTex", 0, current);
            draw(downs[static_cast<size_t>(i)], program);
            current = downs[static_cast<size_t>(i)].texture;
        }
        // Walks back from the smallest level, combining the running result with the stored level
        // of the target's size. With 4 levels, downs[3] and downs[2] go into ups[2], then ups[2]
        // and downs[1] into ups[1]. With a single level the loop is skipped and the composite
        // reads downs[0]. Separate ups targets avoid reading a texture while drawing into it.
        for (int i = shape.levels - 2; i >= 0; --i) {
            sampler(up, "_MainTex", 0, current);
            sampler(up, "_BaseTex", 1, downs[static_cast<size_t>(i)].texture);
            draw(ups[static_cast<size_t>(i)], up);
            current = ups[static_cast<size_t>(i)].texture;
        }
        sampler(composite, "_MainTex", 0, source.texture);
        sampler(composite, "_BloomTex", 1, current);
        sampler(composite, "_LutTex", 2, lut);
        draw(screen, composite);
        g_device->Finish();
    }
    g_directImage = ScreenImage();

    for (auto* list : {&downs, &ups})
        for (auto& t : *list)
            if (t.texture) DeleteTarget(t);
    DeleteTarget(source);
    glDeleteTextures(1, &lut);
    for (GLuint p : {prefilter, down, up, composite, sourceProgram})
        glDeleteProgram(p);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    // The calls above changed bindings and deleted objects without going through the device, so
    // its record of the GL state no longer holds.
    g_device->ForgetState();
}

}  // namespace

BENCHMARK(BM_PostEffect)
    ->Name("PostEffect/1280x720")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DirectGl)
    ->Name("DirectGL/1280x720")
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench_support::RunSummary summary;
    if (!bench_support::RunInterleaved(argc, argv, summary, "post_bench")) return 1;
    const bench_support::Spread ratio = summary.TimeRatio("PostEffect/1280x720", "DirectGL/1280x720");
    if (!ratio.empty())
        std::printf(
            "post stack frame time, medians (lowest–highest): PostEffect %s ms, direct OpenGL %s ms, ratio "
            "PostEffect/direct %.2f (%s, %zu runs) (%s)\n",
            summary.Time("PostEffect/1280x720").Text("%.3f").c_str(),
            summary.Time("DirectGL/1280x720").Text("%.3f").c_str(), ratio.median, ratio.Range("%.2f").c_str(),
            ratio.count, g_device ? g_device->renderer().c_str() : "");
    int status = 0;
    // Two equally blank pictures would pass the comparison below, so this check looks at the
    // engine's frame alone. The empty test must come first, because the lambda reads element 0.
    if (!g_engineImage.empty() && std::all_of(g_engineImage.begin(), g_engineImage.end(),
                                              [](Color32 c) { return c == g_engineImage[0]; })) {
        std::fprintf(stderr, "post_bench: PostEffect's frame is one flat colour: the stack drew nothing\n");
        status = 1;
    }
    if (!g_engineImage.empty() && !g_directImage.empty()) {
        // Same programs, targets and values on both sides: only rounding may differ.
        const size_t differing = bench_support::DifferingPixels(g_engineImage, g_directImage, 2);
        std::printf("last frames: %zu of %d pixels differ by more than 2 (allowed: 0.1%%)\n", differing,
                    kWidth * kHeight);
        // Multiplying avoids fractions: of 921600 pixels, 921 may differ (921000 is not above
        // 921600), while 922 fail.
        if (differing * 1000 > static_cast<size_t>(kWidth * kHeight)) {
            std::fprintf(stderr, "post_bench: PostEffect and the direct passes drew different pictures\n");
            status = 1;
        }
    }
    // Objects that hold GPU resources go first and the device last, since they need its context to
    // be freed.
    g_post.reset();
    g_source.reset();
    Engine::Reset();
    RenderTexture::ClearPool();
    Shader::ClearRegistry();
    Graphics::SetDevice(nullptr);
    g_device.reset();
    return status;
}
