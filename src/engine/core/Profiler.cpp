/*
 * Times named, nested samples and publishes their sums once per frame. BeginSample pushes onto a
 * stack, EndSample closes the newest entry and adds its time to the sums for its name, and
 * EndFrame moves the sums to where LastFrame and Find read them. Begins and ends must pair up, and
 * the state has no lock, so calls belong on one thread.
 */
#include "engine/core/Profiler.h"

#include <chrono>
#include <unordered_map>

#include "engine/core/Log.h"

namespace kestrel {

bool Profiler::enabled = true;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Nesting deeper than this is a runaway loop of BeginSample; further opens are refused.
constexpr size_t kMaxDepth = 256;

struct Open {
    size_t stat;  // index into the frame's sums
    SteadyClock::time_point started;
    double childMs = 0;
};

struct State {
    std::vector<Profiler::SampleStats> frame;
    std::unordered_map<std::string, size_t> index;
    std::vector<Open> open;
    std::vector<Profiler::SampleStats> last;
    bool warnedDepth = false;
};

State& S() {
    static State s;
    return s;
}

double Ms(SteadyClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Charges the sample's full time to its direct parent as child time. An outer 10 ms sample around
// an inner one of 4 ms gets total 10 and self 6. If both share a name, their entry shows 2 calls,
// total 14 and self 10.
void Close(State& s, SteadyClock::time_point now) {
    Open o = s.open.back();
    s.open.pop_back();
    const double ms = Ms(now - o.started);
    Profiler::SampleStats& st = s.frame[o.stat];
    ++st.calls;
    st.totalMs += ms;
    st.selfMs += ms - o.childMs;
    if (!s.open.empty()) s.open.back().childMs += ms;
}

}  // namespace

void Profiler::BeginSample(const std::string& name) {
    if (!enabled) return;
    State& s = S();
    if (s.open.size() >= kMaxDepth) {
        if (!s.warnedDepth)
            Debug::LogWarning("Profiler: samples nested deeper than 256; '" + name + "' ignored");
        s.warnedDepth = true;
        return;
    }
    auto [it, added] = s.index.try_emplace(name, s.frame.size());
    const int depth = static_cast<int>(s.open.size());
    if (added) {
        SampleStats st;
        st.name = name;
        st.depth = depth;
        s.frame.push_back(std::move(st));
    } else if (depth < s.frame[it->second].depth) {
        // Keeps the shallowest level at which the name was opened this frame.
        s.frame[it->second].depth = depth;
    }
    // The clock is read last, so the lookup above is not counted in this sample.
    s.open.push_back({it->second, SteadyClock::now()});
}

void Profiler::EndSample() {
    if (!enabled) return;
    State& s = S();
    if (s.open.empty()) {
        Debug::LogWarning("Profiler.EndSample without a matching BeginSample");
        return;
    }
    Close(s, SteadyClock::now());
}

const std::vector<Profiler::SampleStats>& Profiler::LastFrame() {
    return S().last;
}

// The pointer leads into the published frame and holds only until the next EndFrame or Reset.
const Profiler::SampleStats* Profiler::Find(const std::string& name) {
    for (const auto& st : S().last)
        if (st.name == name) return &st;
    return nullptr;
}

int Profiler::openSamples() {
    return static_cast<int>(S().open.size());
}

void Profiler::EndFrame() {
    State& s = S();
    if (!s.open.empty()) {
        std::string names;
        for (const Open& o : s.open)
            names += (names.empty() ? "" : ", ") + s.frame[o.stat].name;
        Debug::LogWarning("Profiler: samples left open at the end of the frame were closed: " + names);
        const auto now = SteadyClock::now();
        // Innermost first, so each sample's time reaches its parent before the parent closes.
        while (!s.open.empty())
            Close(s, now);
    }
    s.last = std::move(s.frame);
    s.frame.clear();
    // The index holds positions in frame, so both must be emptied together.
    s.index.clear();
}

void Profiler::Reset() {
    S() = State{};
    enabled = true;
}

}  // namespace kestrel
