// The script host's per-frame cost: its frame step and late step (1000 live frame timers, empty
// "LaunchUpdate" and "LaunchLateUpdate") against calling the same two Lua functions straight through
// the Lua C API in the same state. The ratio host/direct is printed at the end, with the timers'
// update alone beside it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "common/AssetDataPath.h"
#include "platform/SDKManager.h"
#include "scripthost/FrameManager.h"
#include "scripthost/TotalManager.h"
#include "scripthost/bindings/Bindings.h"
#include "support/TempDir.h"

namespace {

using namespace ardenvale;

constexpr int kTimers = 1000;
double g_hostNs = 0;
double g_directNs = 0;
double g_timersNs = 0;

/// A started host whose package made kTimers timers that never fire during the run.
TotalManager* Host() {
    static TotalManager* host = [] {
        static testing_support::TempDir dir;
        dir.Write("Assets/Script/Lua/Launch.bytes",
                  "timers = {}\n"
                  "for i = 1, " +
                      std::to_string(kTimers) +
                      " do timers[i] = FrameTick(1000000000, function() end) end\n"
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
        if (!h->Initialization() || FrameManager::GetInstance()->count() != kTimers) {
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
    state.counters["timers"] = kTimers;
}

void BM_TimersOnly(benchmark::State& state) {
    FrameManager* timers = (Host(), FrameManager::GetInstance());
    for (auto _ : state)
        timers->Update();
}

void BM_DirectLuaCalls(benchmark::State& state) {
    lua_State* L = Host()->luaEnv().L();
    for (auto _ : state) {
        lua_getglobal(L, "LaunchUpdate");
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
        lua_getglobal(L, "LaunchLateUpdate");
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
}

/// Keeps each run's mean time per frame for the summary.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            double ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
            if (r.run_name.function_name == "HostFrame") g_hostNs = ns;
            if (r.run_name.function_name == "DirectLuaCalls") g_directNs = ns;
            if (r.run_name.function_name == "TimersOnly") g_timersNs = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_HostFrame)->Name("HostFrame")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TimersOnly)->Name("TimersOnly")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DirectLuaCalls)->Name("DirectLuaCalls")->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
    ::setenv("ARDENVALE_SOURCE_DIR", ARDENVALE_SOURCE_DIR, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_hostNs > 0 && g_directNs > 0)
        std::printf(
            "\nper frame: host %.0f ns (%d live frame timers, empty LaunchUpdate and LaunchLateUpdate), "
            "direct Lua C API calls %.0f ns, ratio host/direct %.2f\n",
            g_hostNs, kTimers, g_directNs, g_hostNs / g_directNs);
    if (g_timersNs > 0)
        std::printf("  the %d timers' FrameManager.Update alone: %.0f ns\n", kTimers, g_timersNs);
    return 0;
}
