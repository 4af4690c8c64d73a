// Load orders of the bundle manager over generated manifests of 1 000 and 10 000 bundles shaped like a
// game's (shared base bundles, popular textures, leaf prefabs, a few mutual pairs), read from a real
// manifest bundle. Two workloads: a scene's worth of 30 leaf bundles, and every bundle of the build at
// once. Each is timed for the manager and for the plain list walk (tests/bundles/LoadOrderReference.h)
// on the same input, after checking that both give the same order; the summary prints the times per
// size and how they grow from 1 000 to 10 000.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "bundles/ABDLManager.h"
#include "bundles/LoadOrderReference.h"
#include "common/AssetDataPath.h"
#include "engine/assets/AssetBundleFormat.h"
#include "engine/core/Log.h"
#include "support/RunSummary.h"
#include "support/TempDir.h"
#include "update/HotFixVersion.h"

using ardenvale::ABDLManager;

namespace {

struct Workloads {
    std::map<std::string, std::vector<std::string>> paths;  // "<size>/<workload>" → requested names
};

Workloads& Inputs() {
    static Workloads w;
    return w;
}

/// Writes one manifest bundle holding both generated builds and reads it into the manager.
void Prepare(const testing_support::TempDir& dir) {
    std::vector<kestrel::AssetBundleManifest::Bundle> all;
    for (int size : {1000, 10000}) {
        const std::string prefix = "b" + std::to_string(size) + "/";
        auto manifest = bundles_test::GenerateManifest(prefix, size, 20261223u + static_cast<uint32_t>(size));
        std::vector<std::string> leaves, everything;
        for (const auto& [name, deps] : manifest) {
            everything.push_back(name);
            if (name.find("/ui/") != std::string::npos) leaves.push_back(name);
        }
        std::mt19937 rng(5);
        std::shuffle(leaves.begin(), leaves.end(), rng);
        leaves.resize(30);
        Inputs().paths[std::to_string(size) + "/scene"] = leaves;
        Inputs().paths[std::to_string(size) + "/everything"] = everything;
        all.insert(all.end(), manifest.begin(), manifest.end());
    }
    kestrel::AssetBundleBuilder b("streamingassets");
    b.Add(kestrel::AssetKind::Manifest, "AssetBundleManifest", kestrel::AssetBundleManifest::Write(all));
    auto bytes = b.Build();
    dir.Write(ardenvale::HotFixFormat::GetMd5ByString("streamingassets"),
              "AVBUNDLE" + std::string(bytes.begin(), bytes.end()));
    ardenvale::AssetDataPath::SandPath = dir.str();
    ABDLManager::GetInstance()->WriteDependencies();
    for (const auto& [key, paths] : Inputs().paths) {
        auto fast = ABDLManager::GetInstance()->GetDependencies(paths, true);
        auto plain = bundles_test::ReferenceLoadOrder(paths, [](const std::string& n) {
            return ABDLManager::GetInstance()->GetDependencies(n, false);
        });
        if (fast != plain) {
            std::fprintf(stderr, "load order of %s differs from the plain walk\n", key.c_str());
            std::exit(1);
        }
        if (fast.size() < paths.size()) std::exit(1);
    }
}

/// Table entries the walk reads: the dependencies of every bundle of the resulting list.
double Entries(const std::string& key) {
    double entries = 0;
    for (const auto& name : ABDLManager::GetInstance()->GetDependencies(Inputs().paths.at(key), true))
        entries += static_cast<double>(ABDLManager::GetInstance()->GetDependencies(name, false).size());
    return entries;
}

void Manager(benchmark::State& state, const std::string& key) {
    const auto& paths = Inputs().paths.at(key);
    size_t n = 0;
    for (auto _ : state) {
        auto order = ABDLManager::GetInstance()->GetDependencies(paths, true);
        n = order.size();
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["bundles"] = static_cast<double>(n);
    state.counters["entries"] = Entries(key);
}

void Plain(benchmark::State& state, const std::string& key) {
    const auto& paths = Inputs().paths.at(key);
    auto table = [](const std::string& n) { return ABDLManager::GetInstance()->GetDependencies(n, false); };
    size_t n = 0;
    for (auto _ : state) {
        auto order = bundles_test::ReferenceLoadOrder(paths, table);
        n = order.size();
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["bundles"] = static_cast<double>(n);
    state.counters["entries"] = Entries(key);
}

}  // namespace

int main(int argc, char** argv) {
    kestrel::Debug::SetConsole(false);
    testing_support::TempDir dir;
    Prepare(dir);
    for (const char* size : {"1000", "10000"}) {
        for (const char* workload : {"scene", "everything"}) {
            const std::string key = std::string(size) + "/" + workload;
            benchmark::RegisterBenchmark(("manager/" + key).c_str(), [key](benchmark::State& s) {
                Manager(s, key);
            })->Unit(benchmark::kMicrosecond);
            auto* plain = benchmark::RegisterBenchmark(("plain/" + key).c_str(), [key](benchmark::State& s) {
                              Plain(s, key);
                          })->Unit(benchmark::kMicrosecond);
            if (key == "10000/everything") plain->Iterations(1);  // quadratic: one pass is seconds
        }
    }
    benchmark::Initialize(&argc, argv);
    bench_support::RunSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    // A load list cannot cost less than reading the entries it walks and writing the list it gives,
    // so its time is set against whichever of the two grows more.
    std::printf("\nGetDependencies(paths, true), microseconds per call, medians over the repetitions\n");
    std::printf("%-12s %-8s %14s %14s %9s %9s %9s %9s\n", "workload", "walk", "1000 bundles", "10000 bundles",
                "growth", "entries", "list", "vs work");
    for (const char* workload : {"scene", "everything"}) {
        for (const char* walk : {"manager", "plain"}) {
            const std::string a = std::string(walk) + "/1000/" + workload;
            const std::string b = std::string(walk) + "/10000/" + workload;
            const bench_support::Spread ta = summary.Time(a), tb = summary.Time(b);
            if (ta.empty() || tb.empty()) continue;
            const double growth = tb.median / ta.median;
            const double entries =
                summary.Counter(b, "entries").median / summary.Counter(a, "entries").median;
            const double list = summary.Counter(b, "bundles").median / summary.Counter(a, "bundles").median;
            std::printf("%-12s %-8s %14.1f %14.1f %8.1fx %8.1fx %8.1fx %9.2f\n", workload, walk, ta.median,
                        tb.median, growth, entries, list, growth / std::max(entries, list));
            std::printf("%-12s %-8s %14s %14s   (%zu runs: lowest–highest)\n", "", "",
                        ta.Range("%.1f").c_str(), tb.Range("%.1f").c_str(), std::min(ta.count, tb.count));
        }
    }
    benchmark::Shutdown();
    return 0;
}
