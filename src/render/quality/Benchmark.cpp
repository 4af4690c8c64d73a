/*
 * Measures the average frame rate over a span of game time and turns it into a recommended level.
 * Awake raises the target frame rate and starts the WarmUp coroutine; when that sets _startTime,
 * Update begins counting, and at the end it hands the average to OutputResult. _startTime tells
 * whether a measurement is running, and _frameRateRaised whether the old target frame rate is
 * still owed.
 */
#include "render/quality/Benchmark.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"

namespace ardenvale {

namespace {

// The shortest text that reads back as the same float ("30", "34.99999").
std::string FloatText(float v) {
    // to_chars writes no terminating zero, so the string is built from the range it filled.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

void Benchmark::Result::Serialize(kestrel::Serializer& s) {
    s.Field("_fps", _fps);
    s.Field("_qualityLevel", _qualityLevel);
}

int Benchmark::BestQualityLevel(const std::vector<Result>& results, double fpsAvg) {
    // The order of the entries decides. With (50, level 2) then (30, level 1), an average of 55
    // gives 2, exactly 50 gives 1, and 30 gives 0.
    for (const Result& r : results)
        if (fpsAvg > r._fps) return r._qualityLevel;
    return 0;
}

void Benchmark::Awake() {
    _oldFrameRate = kestrel::Application::targetFrameRate;
    kestrel::Application::targetFrameRate = kTestFrameRate;
    _frameRateRaised = true;
    Percent = 0;
    StartCoroutine(WarmUp());
}

kestrel::Routine Benchmark::WarmUp() {
    co_await kestrel::WaitForSeconds{kWarmUpSeconds};
    _startTime = kestrel::Time::time;
    _totalFrames = 0;
}

void Benchmark::Update() {
    if (_startTime < 0) return;
    _totalFrames += 1;
    const double elapsed = kestrel::Time::time - _startTime;
    Percent = static_cast<float>(std::min(elapsed / kMeasureSeconds, 1.0));
    if (Percent < 1.0f) return;
    // Divides by the time really elapsed, since the last frame overshoots the span: 181 frames in
    // 6.03 s give about 30.0, where dividing by 6 would give 30.2.
    const double fpsAvg = _totalFrames / elapsed;
    _startTime = -1;
    SetEnabled(false);
    OutputResult(fpsAvg);
}

void Benchmark::OutputResult(double fpsAvg) {
    const int level = BestQualityLevel(_results, fpsAvg);
    kestrel::Debug::Log("[Benchmark.OutputResult] fpsAvg: " + FloatText(static_cast<float>(fpsAvg)) +
                        ", BestQualityLevel : " + std::to_string(level));
    // Restored before the callback, with the flag cleared, so a target frame rate chosen by
    // OnEndTest is not overwritten here or in OnDestroy.
    kestrel::Application::targetFrameRate = _oldFrameRate;
    _frameRateRaised = false;
    if (OnEndTest) kestrel::Debug::Guarded([&] { OnEndTest(level); }, "Benchmark.OnEndTest");
}

void Benchmark::OnDestroy() {
    // Destroyed before its report: the game must not stay at the test's frame rate.
    if (_frameRateRaised) kestrel::Application::targetFrameRate = _oldFrameRate;
    _frameRateRaised = false;
    _startTime = -1;
}

void Benchmark::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.StructList("_results", _results);
    // Checked after the list has been read, so _results already holds the entries when this
    // throws.
    if (s.reading() && _results.size() > static_cast<size_t>(kMaxResults))
        throw std::invalid_argument("Benchmark: _results has " + std::to_string(_results.size()) +
                                    " entries, more than " + std::to_string(kMaxResults));
}

}  // namespace ardenvale
