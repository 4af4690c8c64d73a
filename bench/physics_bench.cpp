// The engine's physics against Bullet driven directly, in the same run, on the same work.
//
//   Engine/drop1000    1000 bodies (boxes and spheres of random sizes, a fixed seed) on game objects
//                      with colliders and Rigidbodies fall onto a floor box; the engine runs kSteps
//                      frames of one fixed step each (Engine::Step, as the frame loop drives them)
//   Bullet/drop1000    the same floor and bodies built with Bullet's own API in a world set up as the
//                      engine sets up its own (broadphase, solver, margins, damping), each body with
//                      a motion state that Bullet keeps up to date, stepped kSteps times
//   Engine/raycast10k  10 000 rays through Physics::Raycast into the settled drop
//   Bullet/raycast10k  the same rays through btCollisionWorld::rayTest (closest hit) into a Bullet
//                      world holding the same shapes placed where the engine's bodies came to rest
//
// Building a scene is never timed. After the runs the program checks that both sides did the same
// work: every body's final height agrees within kHeightTolerance, and every ray hits the same body
// at the same distance (within kDistanceTolerance) or misses on both sides. A disagreement fails the
// run. The summary prints medians and spreads over the repetitions (run with
// --benchmark_repetitions=5 or more) and the ratios engine/direct.

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "support/Interleave.h"
#include "support/RunSummary.h"

using namespace kestrel;

namespace {

constexpr int kBodies = 1000;
constexpr int kSteps = 150;  // 3 s at 50 steps a second: every body has landed and settled
constexpr int kRays = 10000;
constexpr float kRayLength = 40.0f;
constexpr float kHeightTolerance = 0.005f;
constexpr float kDistanceTolerance = 1e-4f;
constexpr float kGravity = -9.81f;

/// One body of the drop: a box (size) or a sphere (radius), dropped from `start`.
struct BodySpec {
    bool sphere;
    Vector3 start;
    Vector3 size;
    float radius;
};

/// 1000 bodies on a 32 x 32 grid 2.5 m apart, jittered, at heights from 1 to 6 m: each lands on
/// the floor on its own, so that both sides must reach the same resting heights.
std::vector<BodySpec> DropSpecs() {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f), height(1.0f, 6.0f), edge(0.3f, 1.0f),
        radius(0.2f, 0.5f);
    std::vector<BodySpec> specs;
    for (int i = 0; i < kBodies; ++i) {
        BodySpec s;
        s.sphere = i % 2 == 1;
        s.start = {(static_cast<float>(i % 32) - 15.5f) * 2.5f + jitter(rng), height(rng),
                   (static_cast<float>(i / 32) - 15.5f) * 2.5f + jitter(rng)};
        s.size = {edge(rng), edge(rng), edge(rng)};
        s.radius = radius(rng);
        specs.push_back(s);
    }
    return specs;
}

// ---- the engine side ----

struct EngineScene {
    std::vector<std::shared_ptr<GameObject>> bodies;
    std::shared_ptr<GameObject> floor;
};

EngineScene BuildEngineDrop(const std::vector<BodySpec>& specs) {
    Engine::Reset();
    Time::fixedDeltaTime = 0.02f;
    Physics::SetGravity({0, kGravity, 0});
    EngineScene scene;
    scene.floor = GameObject::Create("floor");
    scene.floor->transform()->SetPosition({0, -0.5f, 0});
    scene.floor->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    for (const BodySpec& s : specs) {
        auto go = GameObject::Create(s.sphere ? "ball" : "crate");
        go->transform()->SetPosition(s.start);
        if (s.sphere)
            go->AddComponent<SphereCollider>()->SetRadius(s.radius);
        else
            go->AddComponent<BoxCollider>()->SetSize(s.size);
        go->AddComponent<Rigidbody>();
        scene.bodies.push_back(go);
    }
    Physics::SyncTransforms();  // the bodies enter the world: the direct side builds its world untimed too
    return scene;
}

void StepEngine(int steps) {
    const double dt = Time::fixedDeltaTime;  // exactly one fixed step per frame
    for (int i = 0; i < steps; ++i)
        Engine::Get().Step(dt);
}

// ---- the direct side ----

/// A Bullet world as the engine sets up its own.
struct DirectWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;  // the floor first, then the drop in order

    DirectWorld() { world.setGravity(btVector3(0, kGravity, 0)); }
    ~DirectWorld() {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }

    /// A box with the engine's margin: inside the extents, thinner for thin boxes.
    static std::unique_ptr<btCollisionShape> Box(Vector3 size) {
        btVector3 half(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        auto box = std::make_unique<btBoxShape>(half);
        const float minHalf = std::min({half.x(), half.y(), half.z()});
        box->setMargin(std::min(0.04f, std::max(minHalf * 0.5f, 1e-5f)));
        return box;
    }
    static std::unique_ptr<btCollisionShape> Shape(const BodySpec& s) {
        if (s.sphere) return std::make_unique<btSphereShape>(s.radius);
        return Box(s.size);
    }

    /// Adds a body (mass 0: static) placed at `at`; its user index is its place in `bodies`.
    btRigidBody& Add(std::unique_ptr<btCollisionShape> shape, float mass, const btTransform& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        auto state = std::make_unique<btDefaultMotionState>(at);
        btRigidBody::btRigidBodyConstructionInfo info(mass, state.get(), shape.get(), inertia);
        auto body = std::make_unique<btRigidBody>(info);
        if (mass > 0) body->setDamping(0.0f, 1.0f - std::exp(-0.05f));  // the Rigidbody defaults
        body->setUserIndex(static_cast<int>(bodies.size()));
        world.addRigidBody(body.get());
        shapes.push_back(std::move(shape));
        states.push_back(std::move(state));
        bodies.push_back(std::move(body));
        return *bodies.back();
    }
    void AddFloor() {
        Add(Box({100, 1, 100}), 0, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    }
};

std::unique_ptr<DirectWorld> BuildDirectDrop(const std::vector<BodySpec>& specs) {
    auto w = std::make_unique<DirectWorld>();
    w->AddFloor();
    for (const BodySpec& s : specs)
        w->Add(DirectWorld::Shape(s), 1.0f,
               btTransform(btQuaternion::getIdentity(), btVector3(s.start.x, s.start.y, s.start.z)));
    return w;
}

// ---- the results both sides must agree on ----

std::vector<float> g_engineHeights, g_directHeights;

struct RayResult {
    int body = -1;  // -1: no hit; 0 the floor, 1 + i the drop's body i
    float distance = 0;
};
std::vector<RayResult> g_engineRays, g_directRays;

struct Ray {
    Vector3 origin, direction;
};

/// Rays from above the drop, pointing down and a little aside; some pass beside the floor.
std::vector<Ray> RaySpecs() {
    std::mt19937 rng(777);
    std::uniform_real_distribution<float> across(-55.0f, 55.0f), tilt(-0.3f, 0.3f);
    std::vector<Ray> rays;
    for (int i = 0; i < kRays; ++i) {
        Ray r;
        r.origin = {across(rng), 12.0f, across(rng)};
        r.direction = Vector3{tilt(rng), -1.0f, tilt(rng)}.normalized();
        rays.push_back(r);
    }
    return rays;
}

void BM_EngineDrop(benchmark::State& state) {
    const auto specs = DropSpecs();
    for (auto _ : state) {
        state.PauseTiming();
        EngineScene scene = BuildEngineDrop(specs);
        state.ResumeTiming();
        StepEngine(kSteps);
        state.PauseTiming();
        g_engineHeights.clear();
        for (auto& go : scene.bodies)
            g_engineHeights.push_back(go->transform()->position().y);
        scene = {};
        Engine::Reset();
        state.ResumeTiming();
    }
}

void BM_DirectDrop(benchmark::State& state) {
    const auto specs = DropSpecs();
    for (auto _ : state) {
        state.PauseTiming();
        auto w = BuildDirectDrop(specs);
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            w->world.stepSimulation(0.02f, 0, 0.02f);
        state.PauseTiming();
        g_directHeights.clear();
        for (size_t i = 1; i < w->bodies.size(); ++i) {
            btTransform xf;
            w->states[i]->getWorldTransform(xf);
            g_directHeights.push_back(xf.getOrigin().y());
        }
        w.reset();
        state.ResumeTiming();
    }
}

void BM_EngineRaycast(benchmark::State& state) {
    const auto specs = DropSpecs();
    const auto rays = RaySpecs();
    for (auto _ : state) {
        state.PauseTiming();
        EngineScene scene = BuildEngineDrop(specs);
        StepEngine(kSteps);
        std::map<const Collider*, int> index;
        index[scene.floor->GetComponent<Collider>().get()] = 0;
        for (size_t i = 0; i < scene.bodies.size(); ++i)
            index[scene.bodies[i]->GetComponent<Collider>().get()] = static_cast<int>(i) + 1;
        std::vector<RaycastHit> hits(rays.size());
        std::vector<char> hit(rays.size());
        state.ResumeTiming();
        for (size_t i = 0; i < rays.size(); ++i)
            hit[i] = Physics::Raycast(rays[i].origin, rays[i].direction, hits[i], kRayLength);
        state.PauseTiming();
        g_engineRays.assign(rays.size(), {});
        for (size_t i = 0; i < rays.size(); ++i)
            if (hit[i]) g_engineRays[i] = {index.at(hits[i].collider), hits[i].distance};
        scene = {};
        Engine::Reset();
        state.ResumeTiming();
    }
}

void BM_DirectRaycast(benchmark::State& state) {
    const auto specs = DropSpecs();
    const auto rays = RaySpecs();
    for (auto _ : state) {
        state.PauseTiming();
        // The same shapes where the engine's bodies came to rest.
        EngineScene scene = BuildEngineDrop(specs);
        StepEngine(kSteps);
        DirectWorld w;
        w.AddFloor();
        for (size_t i = 0; i < specs.size(); ++i) {
            Transform* t = scene.bodies[i]->transform();
            Vector3 p = t->position();
            Quaternion q = t->rotation();
            w.Add(DirectWorld::Shape(specs[i]), 0,
                  btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
        }
        scene = {};
        Engine::Reset();
        w.world.updateAabbs();
        std::vector<RayResult> results(rays.size());
        state.ResumeTiming();
        for (size_t i = 0; i < rays.size(); ++i) {
            const Ray& r = rays[i];
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            // The end as the engine reaches it from a direction of any length.
            const Vector3 end = r.origin + r.direction * (kRayLength / r.direction.magnitude());
            const btVector3 to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            w.world.rayTest(from, to, cb);
            if (cb.hasHit())
                results[i] = {cb.m_collisionObject->getUserIndex(),
                              cb.m_closestHitFraction * (to - from).length()};
        }
        state.PauseTiming();
        g_directRays = std::move(results);
        state.ResumeTiming();
    }
}

/// Whether both sides reached the same resting heights; prints the largest difference.
bool HeightsAgree() {
    if (g_engineHeights.empty() && g_directHeights.empty()) return true;
    if (g_engineHeights.size() != g_directHeights.size()) {
        std::fprintf(stderr, "physics_bench: the drop ran on one side only\n");
        return false;
    }
    float worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < g_engineHeights.size(); ++i) {
        const float d = std::fabs(g_engineHeights[i] - g_directHeights[i]);
        if (!(d <= worst)) worst = d, worstAt = i;
    }
    std::printf("drop: largest difference of resting heights %.6f m (body %zu), allowed %.3f m\n", worst,
                worstAt, kHeightTolerance);
    if (worst <= kHeightTolerance) return true;
    std::fprintf(stderr, "physics_bench: body %zu rests at %.4f m in the engine and %.4f m in Bullet\n",
                 worstAt, g_engineHeights[worstAt], g_directHeights[worstAt]);
    return false;
}

/// Whether both sides hit the same bodies at the same distances.
bool RaysAgree() {
    if (g_engineRays.empty() && g_directRays.empty()) return true;
    if (g_engineRays.size() != g_directRays.size()) {
        std::fprintf(stderr, "physics_bench: the rays ran on one side only\n");
        return false;
    }
    int engineHits = 0, directHits = 0, differing = 0;
    float worst = 0;
    for (size_t i = 0; i < g_engineRays.size(); ++i) {
        const RayResult &e = g_engineRays[i], &d = g_directRays[i];
        engineHits += e.body >= 0;
        directHits += d.body >= 0;
        if (e.body != d.body) {
            if (differing++ < 5)
                std::fprintf(stderr, "physics_bench: ray %zu hits body %d in the engine and %d in Bullet\n",
                             i, e.body, d.body);
            continue;
        }
        if (e.body >= 0) worst = std::max(worst, std::fabs(e.distance - d.distance));
    }
    std::printf(
        "rays: %d of %d hit in the engine, %d in Bullet; %d hit different bodies; largest "
        "difference of distances %.2e m, allowed %.0e m\n",
        engineHits, kRays, directHits, differing, worst, kDistanceTolerance);
    return engineHits == directHits && differing == 0 && worst <= kDistanceTolerance;
}

}  // namespace

BENCHMARK(BM_EngineDrop)
    ->Name("Engine/drop1000")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DirectDrop)
    ->Name("Bullet/drop1000")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EngineRaycast)
    ->Name("Engine/raycast10k")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DirectRaycast)
    ->Name("Bullet/raycast10k")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench_support::RunSummary summary;
    if (!bench_support::RunInterleaved(argc, argv, summary, "physics_bench")) return 1;
    auto line = [&](const char* what, const char* engine, const char* direct, double goal) {
        const bench_support::Spread ratio = summary.TimeRatio(engine, direct);
        if (ratio.empty()) return;
        std::printf(
            "%s, medians (lowest–highest): engine %s ms, direct Bullet %s ms, ratio engine/direct "
            "%.2f (%s, %zu runs), goal <= %.1f\n",
            what, summary.Time(engine).Text("%.2f").c_str(), summary.Time(direct).Text("%.2f").c_str(),
            ratio.median, ratio.Range("%.2f").c_str(), ratio.count, goal);
    };
    line("drop of 1000 bodies, 150 steps", "Engine/drop1000", "Bullet/drop1000", 1.2);
    line("10000 raycasts", "Engine/raycast10k", "Bullet/raycast10k", 1.5);
    const bool heights = HeightsAgree(), rays = RaysAgree();
    if (!heights || !rays) {
        std::fprintf(stderr, "physics_bench: the engine and Bullet did not do the same work\n");
        return 1;
    }
    return 0;
}
