// The frame-rate benchmark driven frame by frame: warm-up, measurement, the recommended level, the
// log line, the target frame rate, and the component read from a template.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/SceneAsset.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "render/quality/Benchmark.h"
#include "render/quality/RenderQualityComponents.h"
#include "support/EngineFixture.h"
#include "support/TemplateCases.h"

namespace ardenvale {
namespace {

using testing::HasSubstr;

const std::vector<Benchmark::Result> kResults = {{50, 3}, {30, 2}, {20, 1}};

class BenchmarkTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        kestrel::Application::targetFrameRate = 30;
        Benchmark::OnEndTest = [this](int level) { reported_.push_back(level); };
        Benchmark::Percent = 0;
    }
    void TearDown() override {
        Benchmark::OnEndTest = nullptr;
        EngineTest::TearDown();
    }

    std::shared_ptr<Benchmark> Create(std::vector<Benchmark::Result> results) {
        object_ = kestrel::GameObject::Create("Benchmark");
        // Fields are set before Awake, as a template does.
        auto b = object_->AddComponent<Benchmark>();
        b->_results = std::move(results);
        return b;
    }

    /// Runs warm-up frames until the measurement starts (bounded), then frames of the given
    /// lengths in turn (the last one repeated) until the benchmark reports.
    void Measure(Benchmark& b, const std::vector<std::pair<int, double>>& pattern) {
        for (int i = 0; i < 1000 && !b.measuring(); ++i)
            engine().Step(1.0 / 16);
        ASSERT_TRUE(b.measuring());
        size_t before = reported_.size();
        for (const auto& [count, dt] : pattern)
            for (int i = 0; i < count && reported_.size() == before; ++i)
                engine().Step(dt);
        ASSERT_EQ(reported_.size(), before + 1) << "the measurement did not end";
    }

    std::shared_ptr<kestrel::GameObject> object_;
    std::vector<int> reported_;
};

TEST_F(BenchmarkTest, WarmsUpMeasuresSixSecondsAndReportsTheFirstThresholdExceeded) {
    auto b = Create(kResults);
    EXPECT_EQ(kestrel::Application::targetFrameRate, 60);

    // Four seconds of warm-up at 16 frames a second: no measuring yet.
    Frames(63, 1.0 / 16);
    EXPECT_FALSE(b->measuring());
    EXPECT_EQ(Benchmark::Percent, 0.0f);
    Frames(1, 1.0 / 16);
    EXPECT_TRUE(b->measuring());

    // Halfway through the measured six seconds.
    Frames(96, 1.0 / 32);
    EXPECT_FLOAT_EQ(Benchmark::Percent, 0.5f);
    EXPECT_TRUE(reported_.empty());
    EXPECT_EQ(kestrel::Application::targetFrameRate, 60);

    Frames(95, 1.0 / 32);
    EXPECT_TRUE(reported_.empty());
    Frames(1, 1.0 / 32);  // 192 frames in 6 s: 32 fps
    EXPECT_EQ(reported_, std::vector<int>{2});
    EXPECT_EQ(Benchmark::Percent, 1.0f);
    EXPECT_FALSE(b->measuring());
    EXPECT_FALSE(b->enabled());
    EXPECT_EQ(kestrel::Application::targetFrameRate, 30);
    EXPECT_THAT(Logged(kestrel::LogType::Log),
                testing::Contains("[Benchmark.OutputResult] fpsAvg: 32, BestQualityLevel : 2"));

    Frames(200, 1.0 / 32);  // disabled: nothing more
    EXPECT_EQ(reported_.size(), 1u);
}

TEST_F(BenchmarkTest, ThresholdsAreStrict) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> pattern;
        int level;
    };
    // 12 frames of 1/16 s and 168 of 1/32 s: 180 frames in exactly 6 s, 30 fps with no rounding.
    const Case cases[] = {
        {"35 fps", {{1000, 1.0 / 35}}, 2},
        {"exactly 30 fps", {{12, 1.0 / 16}, {1000, 1.0 / 32}}, 1},
        {"15 fps", {{1000, 1.0 / 15}}, 0},
        {"60 fps", {{1000, 1.0 / 60}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reported_.clear();
        auto b = Create(kResults);
        Measure(*b, c.pattern);
        EXPECT_EQ(reported_, std::vector<int>{c.level});
        kestrel::Object::DestroyImmediate(object_);
    }
    EXPECT_THAT(Logged(kestrel::LogType::Log),
                testing::Contains("[Benchmark.OutputResult] fpsAvg: 30, BestQualityLevel : 1"));
}

TEST_F(BenchmarkTest, NoThresholdsReportLevelZero) {
    auto b = Create({});
    Measure(*b, {{1000, 1.0 / 60}});
    EXPECT_EQ(reported_, std::vector<int>{0});
    EXPECT_EQ(Benchmark::BestQualityLevel({}, 1000.0), 0);
}

TEST_F(BenchmarkTest, AFailingCallbackIsLoggedAndTheFrameRateStillRestored) {
    Benchmark::OnEndTest = [](int) { throw std::runtime_error("callback broke"); };
    auto b = Create(kResults);
    for (int i = 0; i < 1000 && b->enabled(); ++i)
        engine().Step(1.0 / 30);
    EXPECT_FALSE(b->enabled());
    EXPECT_EQ(kestrel::Application::targetFrameRate, 30);
    EXPECT_THAT(Logged(kestrel::LogType::Exception), testing::Contains(HasSubstr("callback broke")));
}

TEST_F(BenchmarkTest, DestroyedBeforeItsReportItRestoresTheFrameRateAndReportsNothing) {
    auto b = Create(kResults);
    Frames(100, 1.0 / 16);  // measuring
    ASSERT_TRUE(b->measuring());
    kestrel::Object::DestroyImmediate(object_);
    EXPECT_EQ(kestrel::Application::targetFrameRate, 30);
    Frames(200, 1.0 / 16);
    EXPECT_TRUE(reported_.empty());
}

TEST_F(BenchmarkTest, ThresholdsComeFromTemplatesAndScenes) {
    RegisterRenderQualityComponents();
    auto t = kestrel::ObjectTemplate::Parse(
        testing_support::OneComponentTemplate(
            "Benchmark",
            R"({"_results": [{"_fps": 50, "_qualityLevel": 3}, {"_fps": 25.5, "_qualityLevel": 2}]})"),
        "bench.json");
    object_ = kestrel::Instantiate(t);
    auto b = object_->GetComponent<Benchmark>();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->_results.size(), 2u);
    EXPECT_FLOAT_EQ(b->_results[1]._fps, 25.5f);
    EXPECT_EQ(b->_results[1]._qualityLevel, 2);
    EXPECT_EQ(kestrel::Application::targetFrameRate, 60);
    Measure(*b, {{1000, 1.0 / 32}});
    EXPECT_EQ(reported_, std::vector<int>{2});

    // What is written reads back.
    auto copy =
        kestrel::ObjectTemplate::Parse(kestrel::ObjectTemplate::FromObject(*object_)->ToJson(), "copy.json");
    auto again = kestrel::Instantiate(copy)->GetComponent<Benchmark>();
    ASSERT_EQ(again->_results.size(), 2u);
    EXPECT_EQ(again->_results[0]._qualityLevel, 3);

    // A scene carries the thresholds the same way.
    kestrel::Object::DestroyImmediate(object_);
    auto scene = kestrel::SceneAsset::Parse(
        R"({"format": 1, "scene": "Start", "roots": [{"name": "Bench", "components": [{"type": "Benchmark",
            "fields": {"_results": [{"_fps": 40, "_qualityLevel": 3}]}}]}]})",
        "start.scene.json");
    auto roots = scene->Instantiate();
    ASSERT_EQ(roots.size(), 1u);
    auto fromScene = roots[0]->GetComponent<Benchmark>();
    ASSERT_NE(fromScene, nullptr);
    ASSERT_EQ(fromScene->_results.size(), 1u);
    EXPECT_FLOAT_EQ(fromScene->_results[0]._fps, 40);

    std::string many = R"({"_results": [)";
    for (int i = 0; i <= Benchmark::kMaxResults; ++i)
        many += std::string(i ? "," : "") + R"({"_fps": 1, "_qualityLevel": 1})";
    testing_support::ExpectFieldsRefused("Benchmark", many + "]}", "more than 32");
    testing_support::ExpectFieldsRefused("Benchmark", R"({"_results": [{"_fps": "fast"}]})", "_fps");
}

}  // namespace
}  // namespace ardenvale
