// What the rendering framework's passes cost a frame of the sample world (content/sample-world,
// packed by the pack tool and opened as the client opens `--scene World`), on llvmpipe (headless
// GlDevice), 640 x 360: whole engine frames (Engine::Step: the character's animation and skin, the
// fire, culling and drawing) of the world as it ships, its camera's RenderManager drawing the
// character's shadow onto the ground and the props, against the same world with the framework taken
// off (the RenderManager and every CustomRenderer destroyed, so nothing registers and no pass runs),
// and, as a third side, the framework with the custom depth texture asked for by every receiver
// (renderDepth and useDepthTexture set, so the depth pass draws them each frame). The camera sways a
// little every frame on every side, so the depth texture is redrawn each time it is asked for.
//
// Timed: the CPU time of the main thread in Engine::Step. The GPU work is waited for after every
// frame (glFinish) with the timer paused, so neither the wait nor llvmpipe's rasterizer threads
// count; what llvmpipe does on the calling thread while the frame is recorded does. The medians and
// the ratios framework / plain over the repetitions are printed at the end (run with
// --benchmark_repetitions=5 or more; the sides take turns, bench/support/Interleave.h).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClientApp.h"
#include "PackagedScenes.h"
#include "engine/anim/Animation.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GlDevice.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderAssets.h"
#include "engine/render/Shader.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/RenderManager.h"
#include "support/DirectGl.h"
#include "support/Interleave.h"
#include "support/PackTool.h"
#include "support/RunSummary.h"
#include "support/SampleWorld.h"
#include "support/TempDir.h"

using namespace kestrel;
using ardenvale::CustomRenderer;
using ardenvale::RenderManager;

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr double kDt = 1.0 / 30;

std::shared_ptr<GlDevice> g_device;
std::unique_ptr<testing_support::TempDir> g_streaming, g_persistent;
std::shared_ptr<GameObject> g_camera, g_character, g_fire;
Vector3 g_eye;
Quaternion g_look;
long g_frame = 0;

// The shadow settings and receivers the scene ships with, to put the framework back after the
// plain side took it off.
struct ShadowSettings {
    std::shared_ptr<GameObject> light;
    ardenvale::ShadowType type = ardenvale::ShadowType::LiSPSM;
    Color colour;
    float start = 0, distance = 0, bias = 0;
    int cullingMask = 0;
};
ShadowSettings g_shadow;
struct Receiver {
    std::shared_ptr<GameObject> object;
    int subMeshCount = 1;
};
std::vector<Receiver> g_receivers;

enum class Side { Plain, Shadows, ShadowsAndDepth };
std::vector<Color32> g_lastImage[3];

void CollectReceivers(const std::shared_ptr<GameObject>& o) {
    if (auto r = o->GetComponent<CustomRenderer>(); r && r->receiveShadow)
        g_receivers.push_back({o, r->subMeshCount});
    for (int i = 0; i < o->transform()->childCount(); ++i)
        CollectReceivers(std::static_pointer_cast<GameObject>(
            o->transform()->GetChild(i)->gameObject()->shared_from_this()));
}

void BuildWorld() {
    if (g_device) return;
    g_device = bench_support::OpenBenchDevice(kWidth, kHeight);
    g_streaming = std::make_unique<testing_support::TempDir>();
    g_persistent = std::make_unique<testing_support::TempDir>();
    testing_support::OpenSampleWorld(g_streaming->str(), g_persistent->str());
    SceneManager::LoadSceneImmediate("World");

    g_camera = GameObject::Find("NormCamera");
    g_character = GameObject::Find("Character");
    g_fire = GameObject::Find("Campfire");
    if (!g_character || !g_character->GetComponent<Animation>() || !g_fire)
        throw std::runtime_error("the world lacks its running character or its fire");
    auto manager = g_camera ? g_camera->GetComponent<RenderManager>() : nullptr;
    if (!manager) throw std::runtime_error("the world's camera NormCamera has no RenderManager");
    const auto& pass = manager->shadowPass();
    g_shadow = {pass.shadowTransform, pass.shadowType, pass.shadowCol,  pass.shadowStart,
                pass.shadowDistance,  pass.bias,       pass.cullingMask};
    if (!g_shadow.light) throw std::runtime_error("the world's RenderManager has no light object");
    for (const auto& root : SceneManager::GetActiveScene()->GetRootGameObjects())
        CollectReceivers(root);
    if (g_receivers.empty()) throw std::runtime_error("nothing in the world receives shadows");
    g_eye = g_camera->transform()->position();
    g_look = g_camera->transform()->rotation();
    Engine::Get().Step(kDt);  // the clips start playing
}

void Configure(Side side) {
    // Off first: the manager and every receiver destroyed.
    if (auto manager = g_camera->GetComponent<RenderManager>()) Object::DestroyImmediate(manager);
    for (auto& r : g_receivers)
        if (auto c = r.object->GetComponent<CustomRenderer>()) Object::DestroyImmediate(c);
    if (side == Side::Plain) return;

    auto manager = g_camera->AddComponent<RenderManager>();
    auto& pass = manager->shadowPass();
    pass.shadowTransform = g_shadow.light;
    pass.shadowType = g_shadow.type;
    pass.shadowCol = g_shadow.colour;
    pass.shadowStart = g_shadow.start;
    pass.shadowDistance = g_shadow.distance;
    pass.bias = g_shadow.bias;
    pass.cullingMask = g_shadow.cullingMask;
    manager->OnValidate();
    for (auto& r : g_receivers) {
        auto c = r.object->AddComponent<CustomRenderer>();
        c->receiveShadow = true;
        c->subMeshCount = r.subMeshCount;
        c->renderDepth = c->useDepthTexture = side == Side::ShadowsAndDepth;
        c->OnValidate();
    }
}

// The camera sways by a few centimetres, the same on every side.
void Sway() {
    const float t = static_cast<float>(g_frame++);
    g_camera->transform()->SetPosition(g_eye +
                                       Vector3{0.05f * std::sin(t * 0.7f), 0.03f * std::cos(t * 0.5f), 0});
    g_camera->transform()->SetRotation(g_look);
}

// One frame drawn the same on every side, untimed: the camera at rest, the run at a fixed time, the
// fire (random on each side) out.
std::vector<Color32> StillFrame() {
    g_camera->transform()->SetPosition(g_eye);
    g_camera->transform()->SetRotation(g_look);
    g_fire->SetActive(false);
    if (auto run = g_character->GetComponent<Animation>()->GetState("Run")) run->time = 0.3f;
    Engine::Get().Step(0.0);
    g_fire->SetActive(true);
    return g_device->ReadPixels(0, {0, 0, kWidth, kHeight});
}

void RunSide(benchmark::State& state, Side side) {
    BuildWorld();
    Configure(side);
    Sway();
    Engine::Get().Step(kDt);  // compiles and uploads what is new, makes the shadow camera
    g_device->Finish();
    Graphics::ResetStats();
    for (auto _ : state) {
        Sway();
        Engine::Get().Step(kDt);
        state.PauseTiming();
        g_device->Finish();
        state.ResumeTiming();
    }
    state.counters["draws/frame"] =
        static_cast<double>(Graphics::drawCalls()) / static_cast<double>(state.iterations());
    if (side == Side::ShadowsAndDepth) {
        auto manager = g_camera->GetComponent<RenderManager>();
        if (!manager || !manager->depthPass().depthTexture())
            state.SkipWithError("the depth pass drew no depth texture");
    }
    g_lastImage[static_cast<int>(side)] = StillFrame();
}

void BM_Plain(benchmark::State& state) {
    RunSide(state, Side::Plain);
}
void BM_Shadows(benchmark::State& state) {
    RunSide(state, Side::Shadows);
}
void BM_ShadowsAndDepth(benchmark::State& state) {
    RunSide(state, Side::ShadowsAndDepth);
}

}  // namespace

BENCHMARK(BM_Plain)->Name("Plain/world")->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shadows)->Name("Framework/shadows")->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowsAndDepth)->Name("Framework/shadows+depth")->Iterations(60)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench_support::RunSummary summary;
    if (!bench_support::RunInterleaved(argc, argv, summary, "frame_bench")) return 1;
    std::printf("main-thread CPU time of a frame of the sample world, medians (lowest–highest), %s:\n",
                g_device ? g_device->renderer().c_str() : "");
    const bench_support::Spread plain = summary.CpuTime("Plain/world");
    if (!plain.empty())
        std::printf("  plain engine                %s ms (wall clock %.3f ms)\n", plain.Text("%.3f").c_str(),
                    summary.Time("Plain/world").median);
    for (const char* name : {"Framework/shadows", "Framework/shadows+depth"}) {
        const bench_support::Spread cpu = summary.CpuTime(name),
                                    ratio = summary.CpuTimeRatio(name, "Plain/world");
        if (cpu.empty()) continue;
        std::printf("  %-27s %s ms, ratio framework/plain %.2f (%s, %zu runs) (wall clock %.3f ms)\n", name,
                    cpu.Text("%.3f").c_str(), ratio.median, ratio.Range("%.2f").c_str(), ratio.count,
                    summary.Time(name).median);
    }
    // The wall clock (GPU wait still excluded) also holds what the main thread waits for inside the
    // frame, such as the shadow map being finished before the receivers sample it.
    int status = 0;
    // The sides draw the same world: the framework's still frames differ from the plain one only
    // where the character's shadow falls (and nowhere at all would mean no shadow was drawn).
    const auto& base = g_lastImage[static_cast<int>(Side::Plain)];
    for (Side side : {Side::Shadows, Side::ShadowsAndDepth}) {
        const auto& image = g_lastImage[static_cast<int>(side)];
        if (base.empty() || image.empty()) continue;
        const double share = static_cast<double>(bench_support::DifferingPixels(image, base, 24)) /
                             static_cast<double>(base.size());
        std::printf("  still frame %s: %.2f%% of the pixels differ from the plain one by more than 24\n",
                    side == Side::Shadows ? "with shadows" : "with shadows and depth", share * 100);
        if (share <= 0.0005 || share > 0.05) {
            std::fprintf(stderr, "frame_bench: the framework's frame is not the plain one with a shadow\n");
            status = 1;
        }
    }
    g_receivers.clear();
    g_shadow = {};
    g_camera.reset();
    g_character.reset();
    g_fire.reset();
    ardenvale::ClosePackagedScenes();
    Engine::Reset();
    Shader::ClearRegistry();
    Graphics::SetDevice(nullptr);
    g_device.reset();
    g_streaming.reset();
    g_persistent.reset();
    return status;
}
