// The script host's per-frame cost, each part against the same work done plainly in the same run:
//   HostFrame          the host's frame step and late step with no timers (empty "LaunchUpdate" and
//                      "LaunchLateUpdate" in a started package)
//   DirectLuaCalls     the same two Lua functions called straight through the Lua C API
//   Timers/N           FrameManager.Update with N live frame timers that do not fire
//   PlainCountdown/N   the same countdown as a loop over an array of frame counts and callbacks
// The summary prints the medians and the ratios host/direct and timers/plain over the repetitions
// (run with --benchmark_repetitions=5 or more).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/AssetDataPath.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "platform/SDKManager.h"
#include "scripthost/FrameManager.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "support/RunSummary.h"
#include "support/TempDir.h"

namespace {

using namespace ardenvale;

constexpr int kFar = 1000000000;  // frames: a timer that never fires during a run

/// A started host whose package defines empty frame functions and makes no timer.
TotalManager* Host() {
    static TotalManager* host = [] {
        static testing_support::TempDir dir;
        dir.Write("Assets/Script/Lua/Launch.bytes",
                  "function LaunchUpdate() end\n"
                  "function LaunchLateUpdate() end\n"
                  "TotalManager.GetInstance():OnLuaInitialization()\n");
        if (chdir(dir.str().c_str()) != 0) std::abort();
        kestrel::Debug::MarkMainThread();
        kestrel::Debug::SetConsole(false);
        AssetDataPath::IsScriptBundle = false;
        AssetDataPath::IsSDK = false;
        SDKManager::GetInstance();
        bindings::RegisterScriptBindings();
        TotalManager* h = TotalManager::GetInstance();
        for (int i = 0; i < 3 && !h->Initialization(); ++i)
            kestrel::Engine::Get().Step(1.0 / 30.0);
        if (!h->Initialization() || FrameManager::GetInstance()->count() != 0) {
            std::fprintf(stderr, "scripthost_bench: the host did not start\n");
            std::abort();
        }
        return h;
    }();
    return host;
}

void BM_HostFrame(benchmark::State& state) {
    TotalManager* host = Host();
    for (auto _ : state) {
        host->Update();
        host->LateUpdate();
    }
}

void BM_DirectLuaCalls(benchmark::State& state) {
    lua_State* L = Host()->luaEnv().L();
    for (auto _ : state) {
        lua_getglobal(L, "LaunchUpdate");
        // A successful call with no results leaves the stack as it was. A failed one leaves an
        // error value, popped here so the stack does not grow over the iterations.
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
        lua_getglobal(L, "LaunchLateUpdate");
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
}

void BM_Timers(benchmark::State& state) {
    Host();
    FrameManager* timers = FrameManager::GetInstance();
    std::vector<std::shared_ptr<FrameTick>> ticks;
    int fired = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        ticks.push_back(FrameTick::Create(kFar, [&fired] { ++fired; }));
    for (auto _ : state)
        timers->Update();
    for (const auto& t : ticks)
        t->Destroy();
    if (fired != 0 || timers->count() != 0) state.SkipWithError("a timer fired or stayed registered");
}

void BM_PlainCountdown(benchmark::State& state) {
    int fired = 0;
    std::vector<int> frames(static_cast<size_t>(state.range(0)), kFar);
    std::vector<Event> callbacks(frames.size(), [&fired] { ++fired; });
    for (auto _ : state) {
        for (size_t i = 0; i < frames.size(); ++i)
            if (--frames[i] == 0) callbacks[i]();
        benchmark::ClobberMemory();
    }
    if (fired != 0) state.SkipWithError("a countdown fired");
}

}  // namespace

BENCHMARK(BM_HostFrame)->Name("HostFrame")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DirectLuaCalls)->Name("DirectLuaCalls")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Timers)->Name("Timers")->Arg(1000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainCountdown)->Name("PlainCountdown")->Arg(1000)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
    ::setenv("ARDENVALE_SOURCE_DIR", ARDENVALE_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_support::RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    std::printf("\nnanoseconds per frame, medians (lowest–highest) over the repetitions\n");
    const auto line = [&](const char* what, const std::string& a, const std::string& b, const char* goal) {
        const bench_support::Spread ta = summary.Time(a), tb = summary.Time(b);
        if (ta.empty() || tb.empty()) return;
        const bench_support::Spread r = summary.TimeRatio(a, b);
        std::printf("  %-34s %s against %s: ratio %.2f (%s, %zu runs), goal %s\n", what,
                    ta.Text("%.0f").c_str(), tb.Text("%.0f").c_str(), r.median, r.Range("%.2f").c_str(),
                    r.count, goal);
    };
    line("host frame / direct Lua calls", "HostFrame", "DirectLuaCalls", "<= 2");
    line("1000 timers / plain countdown", "Timers/1000", "PlainCountdown/1000", "<= 2");
    return 0;
}
