// A scene of 1000 lit cubes rendered by the engine on llvmpipe (headless GlDevice), against the
// same 1000 draws issued directly through OpenGL on the same context: same shader source, same
// mesh, the per-object matrices and colour set by hand. Frame times are whole frames (glFinish).
// The medians and the ratio engine/direct over the repetitions are printed at the end (run with
// --benchmark_repetitions=5 or more).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "support/DirectGl.h"
#include "support/Interleave.h"
#include "support/RunSummary.h"

using namespace kestrel;

namespace {

// Draws one grid of cubes through the engine's render pipeline and again with hand-written GL
// calls, then compares times and pictures. BuildScene fills g_scene once for both benchmarks. The
// direct side takes its mesh, matrices and light direction from those scene objects, so the
// geometry can't drift apart. The clear colour, light colour and ambient are literals that must
// agree with the engine's values. Both sides share a context, so the device must forget its state
// after raw GL calls, and main drops the scene before the device.
constexpr int kObjects = 1000;
constexpr int kWidth = 640, kHeight = 360;
std::shared_ptr<GlDevice> g_device;

// Keeps references for the direct side, which reads the renderers' matrices, the mesh data and the
// camera. The order of renderers is the object index that ColorOf takes.
struct Scene {
    std::vector<std::shared_ptr<MeshRenderer>> renderers;
    std::shared_ptr<Mesh> cube;
    std::shared_ptr<Camera> camera;
};
Scene g_scene;

// Fills a wall of 40 columns and 25 rows: index 41 lands at (-19, -11, 10) and index 999 at (19,
// 12, 10). A further layer would begin at index 1000, so the present count stays at depth 10.
Vector3 PositionOf(int i) {
    return {static_cast<float>(i % 40) - 20.0f, static_cast<float>((i / 40) % 25) - 12.0f,
            10.0f + static_cast<float>(i / 1000)};
}
// Red repeats after 7 objects and green after 11, so a colour pair recurs after 77. Index 41 gives
// 6/7 and 8/11. The direct loop calls this again with the same index.
Color ColorOf(int i) {
    return {static_cast<float>(i % 7) / 7.0f, static_cast<float>(i % 11) / 11.0f, 0.5f, 1};
}

void BuildScene() {
    // Whichever benchmark runs first builds the scene, and later repetitions reuse it.
    if (g_device) return;
    g_device = bench_support::OpenBenchDevice(kWidth, kHeight);
    auto light = GameObject::Create("Light");
    light->transform()->SetRotation(Quaternion::Euler(30, 20, 0));
    light->AddComponent<Light>();
    auto camGo = GameObject::Create("Camera");
    camGo->transform()->SetPosition({0, 0, -15});
    g_scene.camera = camGo->AddComponent<Camera>();
    g_scene.camera->clearFlags = CameraClearFlags::SolidColor;
    g_scene.cube = Mesh::CreateCube();
    auto shader = Shader::Find("Prismwork/Diffuse");
    for (int i = 0; i < kObjects; ++i) {
        auto go = GameObject::Create("Cube");
        go->transform()->SetPosition(PositionOf(i));
        go->transform()->SetLocalScale({0.8f, 0.8f, 0.8f});
        go->AddComponent<MeshFilter>()->sharedMesh = g_scene.cube;
        auto r = go->AddComponent<MeshRenderer>();
        // One material per cube, with a shared shader and mesh, so the colour changes from draw to
        // draw as in the direct loop.
        auto m = std::make_shared<Material>(shader);
        m->SetColor(ColorOf(i));
        r->SetSharedMaterial(m);
        g_scene.renderers.push_back(r);
    }
}

// The last frame of each side, to show that both drew the same picture.
std::vector<Color32> g_engineImage, g_directImage;

std::vector<Color32> ScreenImage() {
    return g_device->ReadPixels(0, {0, 0, kWidth, kHeight});
}

void BM_EngineFrame(benchmark::State& state) {
    BuildScene();
    g_device->ForgetState();       // the direct loop may have run before, on the same context
    Engine::Get().Step(1.0 / 30);  // first frame compiles and uploads
    g_device->Finish();
    // Drops the draws of the warm-up frame, which would otherwise raise the draws/frame counter.
    Graphics::ResetStats();
    for (auto _ : state) {
        // The loop calls the render pipeline alone and not Step, so the rest of an engine step
        // stays out of the time.
        RenderPipeline::RenderFrame();
        g_device->Finish();
    }
    state.counters["draws/frame"] =
        static_cast<double>(Graphics::drawCalls()) / static_cast<double>(state.iterations());
    g_engineImage = ScreenImage();
}

void BM_DirectGlFrame(benchmark::State& state) {
    BuildScene();
    auto shader = Shader::Find("Prismwork/Diffuse");
    const GLuint prog = bench_support::DirectProgram(*shader, 0);
    auto loc = [&](const char* n) { return glGetUniformLocation(prog, n); };
    // Locations are looked up once, outside the timed loop. A uniform the program doesn't use
    // gives -1, and setting it is then ignored.
    GLint uModel = loc("k_ObjectToWorld"), uInv = loc("k_WorldToObject"), uV = loc("k_MatrixV"),
          uP = loc("k_MatrixP"), uVP = loc("k_MatrixVP"), uColor = loc("_Color"), uST = loc("_MainTex_ST"),
          uLightDir = loc("k_MainLightDir"), uLightCol = loc("k_MainLightColor"),
          uAmbient = loc("k_AmbientColor"), uTex = loc("_MainTex");

    // The cube as interleaved position, normal, tangent, colour, uv0, uv1 (the device's layout).
    const auto& p = g_scene.cube->vertices();
    const auto& n = g_scene.cube->normals();
    const auto& uv = g_scene.cube->uv();
    std::vector<float> verts;
    for (size_t i = 0; i < p.size(); ++i) {
        // Mesh data covers position, normal and uv0. The constants fill in tangent (1, 0, 0, 1),
        // white vertex colour and a zero uv1, for 18 floats in total.
        float v[18] = {p[i].x, p[i].y, p[i].z, n[i].x, n[i].y, n[i].z,  1,       0, 0,
                       1,      1,      1,      1,      1,      uv[i].x, uv[i].y, 0, 0};
        verts.insert(verts.end(), v, v + 18);
    }
    auto indices = g_scene.cube->GetTriangles(0);
    GLuint vao, vbo, ebo, tex;
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(1, &vbo);
    glCreateBuffers(1, &ebo);
    glNamedBufferData(vbo, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(),
                      GL_STATIC_DRAW);
    // The 4 is the byte size of an index and must agree with GL_UNSIGNED_INT in the draw call.
    glNamedBufferData(ebo, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 18 * sizeof(float));
    // The vertex array remembers the index buffer, so binding it is enough in the loop, and the
    // null pointer in glDrawElements means offset 0.
    glVertexArrayElementBuffer(vao, ebo);
    // Component counts per attribute. They must add up to the stride of 18 floats, and the running
    // sum gives byte offsets 0, 12, 24, 40, 56 and 64.
    const int sizes[] = {3, 3, 4, 4, 2, 2};
    int off = 0;
    for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexArrayAttrib(vao, a);
        glVertexArrayAttribFormat(vao, a, sizes[a], GL_FLOAT, GL_FALSE,
                                  static_cast<GLuint>(off * sizeof(float)));
        glVertexArrayAttribBinding(vao, a, 0);
        off += sizes[a];
    }
    const uint8_t white[4] = {255, 255, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &tex);
    // Storage with a single level is complete even under GL's default mipmap filter, so no filter
    // has to be set.
    glTextureStorage2D(tex, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(tex, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);

    // Camera and cubes don't move during the loop, so these matrices are read once. In the
    // product, view applies first and projection second.
    Matrix4x4 view = g_scene.camera->worldToCameraMatrix(), proj = g_scene.camera->projectionMatrix();
    Matrix4x4 vp = proj * view;
    std::vector<Matrix4x4> models;
    for (auto& r : g_scene.renderers)
        models.push_back(r->drawMatrix());
    Vector3 ld = Light::MainLight()->transform()->forward();

    // The device's screen: an off-screen framebuffer on a headless context.
    g_device->SetTarget(0);
    GLint screen = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);

    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screen));
        glViewport(0, 0, kWidth, kHeight);
        // Has to equal the engine camera's background, which BuildScene leaves at its default.
        // Otherwise the uncovered pixels would fail the comparison.
        glClearColor(0.19f, 0.3f, 0.47f, 0);
        // Must precede the clear, because glClear leaves depth untouched while depth writes are
        // off.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glUseProgram(prog);
        glBindVertexArray(vao);
        glUniformMatrix4fv(uV, 1, GL_FALSE, view.data());
        glUniformMatrix4fv(uP, 1, GL_FALSE, proj.data());
        glUniformMatrix4fv(uVP, 1, GL_FALSE, vp.data());
        glUniform4f(uST, 1, 1, 0, 0);
        // The light's forward is negated, so the shader receives the direction towards the light.
        glUniform4f(uLightDir, -ld.x, -ld.y, -ld.z, 0);
        glUniform4f(uLightCol, 1, 1, 1, 1);
        glUniform4f(uAmbient, 0.2f, 0.2f, 0.2f, 1);
        glBindTextureUnit(0, tex);
        glUniform1i(uTex, 0);
        for (int i = 0; i < kObjects; ++i) {
            const Matrix4x4& m = models[static_cast<size_t>(i)];
            // Inverted inside the loop, so this work counts in the direct frame time.
            Matrix4x4 inv = m.inverse();
            Color c = ColorOf(i);
            glUniformMatrix4fv(uModel, 1, GL_FALSE, m.data());
            glUniformMatrix4fv(uInv, 1, GL_FALSE, inv.data());
            glUniform4f(uColor, c.r, c.g, c.b, c.a);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
        }
        g_device->Finish();
    }
    // Taken after the loop, so the readback isn't timed.
    g_directImage = ScreenImage();
    glDeleteProgram(prog);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteTextures(1, &tex);
    // The device's record of bindings is out of date after the raw calls and deletions above.
    g_device->ForgetState();
}

}  // namespace

BENCHMARK(BM_EngineFrame)
    ->Name("Engine/1000cubes")
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DirectGlFrame)
    ->Name("DirectGL/1000cubes")
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench_support::RunSummary summary;
    if (!bench_support::RunInterleaved(argc, argv, summary, "render_bench")) return 1;
    const bench_support::Spread ratio = summary.TimeRatio("Engine/1000cubes", "DirectGL/1000cubes");
    // The line is left out when there is no ratio to report.
    if (!ratio.empty())
        std::printf(
            "frame time, medians (lowest–highest): engine %s ms, direct OpenGL %s ms, ratio engine/direct "
            "%.2f (%s, %zu runs), goal <= 1.1 (%s)\n",
            summary.Time("Engine/1000cubes").Text("%.3f").c_str(),
            summary.Time("DirectGL/1000cubes").Text("%.3f").c_str(), ratio.median,
            ratio.Range("%.2f").c_str(), ratio.count, g_device ? g_device->renderer().c_str() : "");
    int status = 0;
    // An image is empty if its benchmark didn't run, and then there is nothing to compare.
    if (!g_engineImage.empty() && !g_directImage.empty()) {
        // Same shader, mesh and values on both sides: only rounding may differ.
        const size_t differing = bench_support::DifferingPixels(g_engineImage, g_directImage, 2);
        std::printf("last frames: %zu of %d pixels differ by more than 2 (allowed: 0.1%%)\n", differing,
                    kWidth * kHeight);
        // Of 230400 pixels, 230 may differ and 231 fail, since 231000 exceeds 230400.
        if (differing * 1000 > static_cast<size_t>(kWidth * kHeight)) {
            std::fprintf(stderr, "render_bench: the engine and the direct loop drew different pictures\n");
            status = 1;
        }
    }
    // Releases the references to renderers, mesh and camera while the device still exists. The
    // device goes last.
    g_scene = {};
    Engine::Reset();
    Shader::ClearRegistry();
    Graphics::SetDevice(nullptr);
    g_device.reset();
    return status;
}
