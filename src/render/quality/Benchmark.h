#pragma once
// A short frame-rate measurement that recommends a graphics level. Put it on a scene object: on
// creation it raises the application's target frame rate to 60, waits 4 s of game time, counts
// frames for 6 s, then logs the average and the recommended level, restores the target frame rate,
// calls OnEndTest with the level and disables itself. Thread: main.
//
// The recommendation is the _qualityLevel of the first entry of _results (scene data, in order of
// preference) whose _fps the measured average exceeds strictly; 0 when none does.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace kestrel {
class Serializer;
}

namespace ardenvale {

class Benchmark : public kestrel::Behaviour {
public:
    struct Result {
        float _fps = 0;
        int _qualityLevel = 0;
        void Serialize(kestrel::Serializer& s);  // fields "_fps", "_qualityLevel"
    };

    static constexpr float kWarmUpSeconds = 4.0f;
    static constexpr float kMeasureSeconds = 6.0f;
    static constexpr int kTestFrameRate = 60;
    /// At most this many thresholds in a template.
    static constexpr int kMaxResults = 32;

    /// Receives the recommended level at the end of every measurement. A failure it throws is
    /// logged.
    static inline std::function<void(int qulityLevel)> OnEndTest;
    /// Progress of the running measurement, 0 to 1 (0 again when a new benchmark starts).
    static inline float Percent = 0;

    /// The level recommended for an average of `fpsAvg` frames per second.
    static int BestQualityLevel(const std::vector<Result>& results, double fpsAvg);

    std::vector<Result> _results;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    /// True from the end of the warm-up until the report.
    bool measuring() const { return _startTime >= 0; }

    std::string TypeName() const override { return "Benchmark"; }
    void Serialize(kestrel::Serializer& s) override;

private:
    kestrel::Routine WarmUp();
    void OutputResult(double fpsAvg);

    int _oldFrameRate = -1;
    double _startTime = -1;  // game time; -1 while not measuring
    float _totalFrames = 0;
    bool _frameRateRaised = false;  // the old target frame rate is still to be restored
};

}  // namespace ardenvale
