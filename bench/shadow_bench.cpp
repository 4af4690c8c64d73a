// Shadow-map resolution where the player looks, and the CPU cost of fitting the shadow camera.
//
// The view: a third-person camera 3 m above flat ground, pitched 15 degrees down, 60 degree
// vertical field of view, 16:9; the shadow slice from shadowStart to shadowDistance (30 m), a
// 1024 x 1024 map. The sun stands 45 degrees high; its azimuth relative to the view varies. For
// each fit, a 0.1 m x 0.1 m ground patch on the view's centre line, at a distance d from the
// camera along its view axis, is projected through the world-to-map matrix the shadow pass
// publishes; the area of its image in texels over its area in square metres is the density.
// Printed: densities near (just inside the slice's near edge, and at 5 m when the slice starts
// before it) and far (just inside shadowDistance), and the ratio LiSPSM / SSM, for the default
// slice (10 .. 30 m) and for a slice from 1 m. Also counted: heap allocations per build (0 expected).
// Timed: BuildSSM and BuildLiSPSM per frame, and the shadow pass's whole CPU side of a frame
// (the fit, the map rendered by the light's camera, the receivers' draws recorded, the map
// returned) for 20 receivers and 5 casters on NullDevice, where no GPU work is done.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/NullDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "render/pipeline/CustomRenderer.h"
#include "render/pipeline/LayerUtil.h"
#include "render/pipeline/RenderManager.h"
#include "render/pipeline/ShadowBuilder.h"
#include "support/Interleave.h"
#include "support/RunSummary.h"

// Counting replacements of the global allocation functions (malloc and free underneath both).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace kestrel;
using ardenvale::ShadowBuilder;

namespace {

constexpr float kHeight = 3.0f, kPitch = 15.0f, kFov = 60.0f, kAspect = 16.0f / 9.0f;
constexpr float kSunElevation = 45.0f;
constexpr int kMapSize = 1024;
constexpr float kPatch = 0.1f;

struct Rig {
    std::shared_ptr<Camera> view, light;
};

Rig MakeRig(float sunAzimuth) {
    Rig rig;
    auto v = GameObject::Create("View");
    v->transform()->SetPosition({0, kHeight, 0});
    v->transform()->SetRotation(Quaternion::Euler(kPitch, 0, 0));
    rig.view = v->AddComponent<Camera>();
    rig.view->fieldOfView = kFov;
    rig.view->SetAspect(kAspect);
    auto l = GameObject::Create("Sun");
    // Shining downwards at the elevation, from the azimuth (0: from behind the viewer).
    l->transform()->SetRotation(Quaternion::Euler(kSunElevation, sunAzimuth, 0));
    rig.light = l->AddComponent<Camera>();
    rig.light->orthographic = true;
    rig.light->SetEnabled(false);
    return rig;
}

// World to map texels (x, y in 0 .. kMapSize), as the shadow pass forms its matrix.
Matrix4x4 WorldToTexels(const Camera& light) {
    Matrix4x4 bias = Matrix4x4::identity();
    bias(0, 0) = bias(1, 1) = bias(2, 2) = 0.5f;
    bias(0, 3) = bias(1, 3) = bias(2, 3) = 0.5f;
    return Matrix4x4::Scale({kMapSize, kMapSize, 1}) * bias * light.projectionMatrix() *
           light.worldToCameraMatrix();
}

// The ground point on the view's centre line at distance d along the view axis.
Vector3 GroundAt(const Camera& view, float d) {
    Vector3 f = view.transform()->forward();
    Vector3 flat = Vector3(f.x, 0, f.z).normalized();
    Vector3 pos = view.transform()->position();
    // (pos + flat * s - (0, pos.y, 0) - pos) . f = d  ->  s (flat . f) - pos.y f.y = d
    float s = (d + pos.y * f.y) / Vector3::Dot(flat, f);
    return Vector3(pos.x, 0, pos.z) + flat * s;
}

double TexelsPerSquareMetre(const Matrix4x4& m, Vector3 centre) {
    Vector3 c[4] = {centre + Vector3(-kPatch / 2, 0, -kPatch / 2),
                    centre + Vector3(kPatch / 2, 0, -kPatch / 2), centre + Vector3(kPatch / 2, 0, kPatch / 2),
                    centre + Vector3(-kPatch / 2, 0, kPatch / 2)};
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        Vector3 a = m.MultiplyPoint(c[i]), b = m.MultiplyPoint(c[(i + 1) % 4]);
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::abs(area) * 0.5 / (kPatch * kPatch);
}

struct Density {
    double ssm, lispsm;
};

Density At(Rig& rig, float start, float distance, float d) {
    ShadowBuilder b;
    b.BuildSSM(*rig.view, *rig.light, start, distance);
    double ssm = TexelsPerSquareMetre(WorldToTexels(*rig.light), GroundAt(*rig.view, d));
    b.BuildLiSPSM(*rig.view, *rig.light, start, distance);
    double lispsm = TexelsPerSquareMetre(WorldToTexels(*rig.light), GroundAt(*rig.view, d));
    return {ssm, lispsm};
}

void PrintDensities() {
    std::printf(
        "texels per square metre of ground, %d x %d map, camera %.0f m high pitched %.0f deg, sun %.0f deg "
        "high\n",
        kMapSize, kMapSize, kHeight, kPitch, kSunElevation);
    std::printf("%-10s %-8s %-9s %12s %12s %8s\n", "slice", "sun az.", "at", "SSM", "LiSPSM", "ratio");
    struct Slice {
        float start, distance;
    };
    for (Slice s : {Slice{10, 30}, Slice{1, 30}}) {
        for (float azimuth : {0.0f, 90.0f, 180.0f}) {
            Rig rig = MakeRig(azimuth);
            std::vector<float> at = {s.start < 5 ? 5.0f : s.start + 0.5f, s.distance - 0.5f};
            for (float d : at) {
                Density den = At(rig, s.start, s.distance, d);
                std::printf("%4.0f..%-4.0f %6.0f   %5.1f m  %12.1f %12.1f %8.2f\n", s.start, s.distance,
                            azimuth, d, den.ssm, den.lispsm, den.lispsm / den.ssm);
            }
        }
    }
    // Allocations of a build once warm.
    Rig rig = MakeRig(90);
    ShadowBuilder b;
    b.BuildLiSPSM(*rig.view, *rig.light, 10, 30);
    b.BuildSSM(*rig.view, *rig.light, 10, 30);
    long before = g_allocations.load();
    for (int i = 0; i < 100; ++i) {
        b.BuildLiSPSM(*rig.view, *rig.light, 10, 30);
        b.BuildSSM(*rig.view, *rig.light, 10, 30);
    }
    std::printf("heap allocations in 200 builds: %ld\n", g_allocations.load() - before);
}

template <bool LiSPSM>
void BM_Build(benchmark::State& state) {
    Rig rig = MakeRig(90);
    ShadowBuilder b;
    for (auto _ : state) {
        // The view moves a little each frame, as a walking player's does.
        rig.view->transform()->SetPosition(
            {0, kHeight, static_cast<float>(state.iterations() % 100) * 0.01f});
        if constexpr (LiSPSM)
            b.BuildLiSPSM(*rig.view, *rig.light, 10, 30);
        else
            b.BuildSSM(*rig.view, *rig.light, 10, 30);
        benchmark::DoNotOptimize(rig.light->projectionMatrix());
    }
}

// The managed view with 20 receivers and 5 casters; the pass's frame steps by hand.
void BM_PassFrame(benchmark::State& state) {
    auto device = std::make_shared<NullDevice>(1280, 720);
    Graphics::SetDevice(device);
    Shader::LoadDirectory(std::string(ARDENVALE_SOURCE_DIR) + "/content/shaders");
    Rig rig = MakeRig(90);
    auto* manager = rig.view->gameObject()->AddComponent<ardenvale::RenderManager>().get();
    ardenvale::ShadowPass& pass = manager->shadowPass();
    pass.shadowTransform = std::static_pointer_cast<GameObject>(rig.light->gameObject()->shared_from_this());
    auto cube = Mesh::CreateCube();
    auto material = std::make_shared<Material>(Shader::Find("Prismwork/Diffuse"));
    std::vector<std::shared_ptr<ardenvale::CustomRenderer>> receivers;
    for (int i = 0; i < 25; ++i) {
        auto go = GameObject::Create(i < 20 ? "Receiver" : "Caster");
        go->transform()->SetPosition(
            {static_cast<float>(i % 5) * 3 - 6, 0, 12 + static_cast<float>(i / 5) * 3});
        go->AddComponent<MeshFilter>()->sharedMesh = cube;
        go->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
        if (i >= 20) {
            go->SetLayer(ardenvale::LayerUtil::ShadowObject);
            continue;
        }
        go->SetActive(false);
        auto c = go->AddComponent<ardenvale::CustomRenderer>();
        c->receiveShadow = true;
        go->SetActive(true);
        receivers.push_back(c);
    }
    // One frame first: the casters drawn into the map, every receiver recorded.
    pass.UpdateClipPlane();
    for (auto& r : receivers)
        pass.AddReceiver(*r);
    pass.Render();
    size_t draws = device->Draws().size(),
           recorded = pass.commandBuffer() ? pass.commandBuffer()->commands().size() : 0;
    pass.EndFrame();
    device->ClearCalls();
    if (draws != 5 || recorded != 20)
        state.SkipWithError(("expected 5 caster draws and 20 receiver draws, got " + std::to_string(draws) +
                             " and " + std::to_string(recorded))
                                .c_str());
    for (auto _ : state) {
        pass.UpdateClipPlane();
        for (auto& r : receivers)
            pass.AddReceiver(*r);
        pass.Render();
        pass.EndFrame();
        device->ClearCalls();
    }
    Engine::Reset();
    Shader::ClearRegistry();
    Graphics::SetDevice(nullptr);
}

}  // namespace

BENCHMARK(BM_PassFrame)->Name("Pass/Frame20Receivers")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Build<false>)->Name("Build/SSM")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Build<true>)->Name("Build/LiSPSM")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    PrintDensities();
    bench_support::RunSummary summary;
    if (!bench_support::RunInterleaved(argc, argv, summary, "shadow_bench")) return 1;
    std::printf(
        "CPU time, medians: BuildSSM %s us, BuildLiSPSM %s us; the pass's frame (LiSPSM, 20 receivers, 5 "
        "casters, NullDevice) %s us\n",
        summary.Time("Build/SSM").Text("%.3f").c_str(), summary.Time("Build/LiSPSM").Text("%.3f").c_str(),
        summary.Time("Pass/Frame20Receivers").Text("%.1f").c_str());
    Engine::Reset();
    return 0;
}
