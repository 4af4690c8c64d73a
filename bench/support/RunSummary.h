#pragma once
// A console reporter that also keeps every repetition of every benchmark, so that a program's summary
// can print medians and spreads. Only the measured runs are kept: the aggregate rows that
// --benchmark_repetitions adds (mean, median, stddev, cv) are shown on the console but never read as a
// run of their own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

/// Median, lowest and highest of a set of measurements; all 0 for an empty set.
struct Spread {
    double median = 0, low = 0, high = 0;
    size_t count = 0;

    static Spread Of(std::vector<double> values) {
        Spread s;
        s.count = values.size();
        if (values.empty()) return s;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        s.low = values.front();
        s.high = values.back();
        return s;
    }
    bool empty() const { return count == 0; }
    /// "low–high" with the given printf format for each number.
    std::string Range(const char* format = "%.3f") const {
        char l[64], h[64];
        std::snprintf(l, sizeof l, format, low);
        std::snprintf(h, sizeof h, format, high);
        return std::string(l) + "–" + h;
    }
    /// "median (low–high, n runs)".
    std::string Text(const char* format = "%.3f") const {
        char m[64];
        std::snprintf(m, sizeof m, format, median);
        return std::string(m) + " (" + Range(format) + ", " + std::to_string(count) + " run" +
               (count == 1 ? "" : "s") + ")";
    }
};

class RunSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            Series& s = series_[Key(r)];
            s.times.push_back(r.GetAdjustedRealTime());
            s.cpuTimes.push_back(r.GetAdjustedCPUTime());
            for (const auto& [name, counter] : r.counters)
                s.counters[name].push_back(static_cast<double>(counter));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    /// The real time per iteration of the benchmark, in its own time unit, over its repetitions.
    Spread Time(const std::string& name) const {
        auto it = series_.find(name);
        return it == series_.end() ? Spread{} : Spread::Of(it->second.times);
    }
    /// The CPU time per iteration of the benchmark's thread (what it spent outside paused timing), in
    /// its own time unit, over its repetitions.
    Spread CpuTime(const std::string& name) const {
        auto it = series_.find(name);
        return it == series_.end() ? Spread{} : Spread::Of(it->second.cpuTimes);
    }
    /// A user counter of the benchmark over its repetitions.
    Spread Counter(const std::string& name, const std::string& counter) const {
        auto it = series_.find(name);
        if (it == series_.end()) return {};
        auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? Spread{} : Spread::Of(c->second);
    }
    /// Per repetition, the ratio of two benchmarks' times (repetition i with repetition i).
    Spread TimeRatio(const std::string& a, const std::string& b) const { return Ratio(a, b, &Series::times); }
    /// Per repetition, the ratio of two benchmarks' CPU times (repetition i with repetition i).
    Spread CpuTimeRatio(const std::string& a, const std::string& b) const {
        return Ratio(a, b, &Series::cpuTimes);
    }

private:
    struct Series {
        std::vector<double> times, cpuTimes;
        std::map<std::string, std::vector<double>> counters;
    };
    Spread Ratio(const std::string& a, const std::string& b, std::vector<double> Series::*times) const {
        auto ia = series_.find(a), ib = series_.find(b);
        if (ia == series_.end() || ib == series_.end()) return {};
        const std::vector<double>&ta = ia->second.*times, &tb = ib->second.*times;
        std::vector<double> ratios;
        for (size_t i = 0; i < std::min(ta.size(), tb.size()); ++i)
            if (tb[i] > 0) ratios.push_back(ta[i] / tb[i]);
        return Spread::Of(ratios);
    }
    /// The benchmark's name without the "/iterations:N", "/repeats:N" and "/real_time" suffixes that
    /// its settings add.
    static std::string Key(const Run& r) {
        std::string name = r.benchmark_name();
        for (const char* suffix : {"/iterations:", "/repeats:", "/real_time", "/manual_time"}) {
            const size_t at = name.find(suffix);
            if (at != std::string::npos) name.erase(at);
        }
        return name;
    }
    std::map<std::string, Series> series_;
};

}  // namespace bench_support
