#pragma once
// The command line of a benchmark program whose sides should take turns: unless it says otherwise,
// Google Benchmark is asked to run the repetitions of all benchmarks in a random order, so that a
// slow spell of the machine falls on the client and its baseline alike. Pass
// --benchmark_enable_random_interleaving=false to run each benchmark's repetitions in one block.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace bench_support {

class InterleavedArgs {
public:
    InterleavedArgs(int argc, char** argv) : args_(argv, argv + argc) {
        if (std::none_of(args_.begin(), args_.end(), [](const char* a) {
                return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
            }))
            args_.insert(args_.begin() + 1, flag_.data());
        argc_ = static_cast<int>(args_.size());
    }
    InterleavedArgs(const InterleavedArgs&) = delete;
    InterleavedArgs& operator=(const InterleavedArgs&) = delete;

    /// For benchmark::Initialize, which may take arguments out.
    int* argc() { return &argc_; }
    char** argv() { return args_.data(); }

private:
    std::string flag_ = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args_;
    int argc_ = 0;
};

/// Runs every benchmark the command line selects, their repetitions taking turns, into `reporter`.
/// False, with a line on stderr naming `program`, when the command line is wrong or a benchmark
/// threw.
inline bool RunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                           const char* program) {
    InterleavedArgs args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    if (benchmark::ReportUnrecognizedArguments(*args.argc(), args.argv())) return false;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return false;
    }
    benchmark::Shutdown();
    return true;
}

}  // namespace bench_support
