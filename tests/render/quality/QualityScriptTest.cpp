// The graphics levels and the benchmark as the game scripts use them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Shader.h"
#include "render/quality/Benchmark.h"
#include "render/quality/GraphicsDetails.h"
#include "render/quality/GraphicsSetup.h"
#include "render/quality/PostEffectsQuality.h"
#include "scripthost/LuaEnv.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"
#include "support/EngineFixture.h"
#include "support/LuaTest.h"

namespace ardenvale {
namespace {

using testing::HasSubstr;

// Runs short Lua chunks against the exported graphics-level and benchmark bindings, then checks
// the outcome from Lua and through the C++ statics. Chunks in one test share a Lua environment and
// the static levels, so a write in one is seen by the next. The benchmark tests add the component
// to an object and step engine frames until it hands a level to the script's OnEndTest. The levels
// are reset on both sides of a test so that none starts from another's choice.
class QualityScriptTest : public testing_support::EngineTest, protected testing_support::LuaScript {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        GraphicsDetails::ResetForTests();
        bindings::ExportAll(env.L());
    }
    void TearDown() override {
        // OnEndTest is static and would outlive the fixture, while a callback set by a script
        // depends on this test's Lua environment.
        Benchmark::OnEndTest = nullptr;
        GraphicsDetails::ResetForTests();
        EngineTest::TearDown();
    }
};

TEST_F(QualityScriptTest, ScriptsChooseALevelAndReadItBackInTheOtherNumbering) {
    struct Case {
        const char* chunk;
        const char* result;
    };
    // The order matters, as each case starts from the level the previous ones left. GraphicsSetup
    // takes 1 to 3 but reads back 0 to 2, so writing 3 gives 2. Numbers outside the range are
    // clamped: -5 acts as 1 and reads 0, 7 acts as 3 and reads 2. Before any write the level is
    // None, yet it reads 2, just as High does.
    const Case cases[] = {
        {"return GraphicsSetup.QualityLevel", "2"},
        {"return GraphicsSetup.MaxQualityLevelCount", "3"},
        {"return GraphicsDetails.QualityLevel == GraphicsDetails.Quality.None", "true"},
        {"GraphicsSetup.QualityLevel = 3 return GraphicsSetup.QualityLevel", "2"},
        {"return GraphicsDetails.QualityLevel == GraphicsDetails.Quality.High", "true"},
        {"return PostEffectsQuality.QualityLevel == PostEffectsQuality.Quality.Highest", "true"},
        // Writing back what was read lowers the level by one.
        {"GraphicsSetup.QualityLevel = GraphicsSetup.QualityLevel return GraphicsSetup.QualityLevel", "1"},
        {"return PostEffectsQuality.QualityLevel == PostEffectsQuality.Quality.Medium", "true"},
        {"return ShaderQuality.QualityLevel == ShaderQuality.Quality.High", "true"},
        {"GraphicsSetup.QualityLevel = -5 return GraphicsSetup.QualityLevel", "0"},
        {"return WaterQuality.QualityLevel == WaterQuality.Quality.Low", "true"},
        {"return VegetationQuality.QualityLevel == VegetationQuality.Quality.Low", "true"},
        {"GraphicsSetup.QualityLevel = 7 return GraphicsSetup.QualityLevel", "2"},
        {"GraphicsSetup.View3D = false return GraphicsSetup.View3D", "false"},
        {"ShaderQuality.QualityLevel = ShaderQuality.Quality.Low return ShaderQuality.QualityLevel", "0"},
        {"GraphicsDetails.QualityLevel = GraphicsDetails.Quality.Low return WaterQuality.QualityLevel", "0"},
        {"VegetationQuality.QualityLevel = VegetationQuality.Quality.High return "
         "VegetationQuality.QualityLevel",
         "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.chunk), c.result) << c.chunk;
    // The closing cases leave shader detail at Low, so the High keyword from the earlier writes
    // must have been switched off.
    EXPECT_TRUE(kestrel::Shader::IsKeywordEnabled("SHADER_QUALITY_LOW"));
    EXPECT_FALSE(kestrel::Shader::IsKeywordEnabled("SHADER_QUALITY_HIGH"));
}

// These setters throw where GraphicsSetup.QualityLevel clamps. The limit depends on the
// enumeration: 2 is already too large for VegetationQuality, whose High is 1.
TEST_F(QualityScriptTest, ALevelOutsideItsEnumerationIsAScriptError) {
    const char* chunks[] = {
        "GraphicsDetails.QualityLevel = 4",    "ShaderQuality.QualityLevel = -1",
        "PostEffectsQuality.QualityLevel = 4", "VegetationQuality.QualityLevel = 2",
        "WaterQuality.QualityLevel = 9",
    };
    for (const char* chunk : chunks)
        EXPECT_THROW(env.DoString(chunk, "test"), lua::ScriptError) << chunk;
    // A refused write must leave the reset values in place.
    EXPECT_EQ(GraphicsDetails::QualityLevel(), GraphicsDetails::Quality::None);
    EXPECT_EQ(PostEffectsQuality::QualityLevel(), PostEffectsQuality::Quality::Highest);
}

TEST_F(QualityScriptTest, ScriptsFollowTheBenchmarkAndApplyItsResult) {
    // Compared again at the end: the frame rate target must be 30 once the benchmark is over.
    kestrel::Application::targetFrameRate = 30;
    env.DoString(R"(
        ended = nil
        Benchmark.OnEndTest = function(level)
            ended = level
            GraphicsSetup.QualityLevel = level
        end
    )",
                 "game");
    auto object = kestrel::GameObject::Create("Benchmark");
    auto b = object->AddComponent<Benchmark>();
    // Each pair is a frame rate and the level it earns. The 32 fps reached below misses 50 but
    // passes 30, which gives level 2.
    b->_results = {{50, 3}, {30, 2}, {20, 1}};
    EXPECT_EQ(Text("return Benchmark.Percent"), "0.0");

    // Warm-up takes 64/16 = 4 s. Each block of 96 frames then takes 96/32 = 3 s, so the
    // measurement is 192 frames in 6 s. Steps that are powers of two add up without rounding,
    // which lets Percent be compared as exact text.
    Frames(64, 1.0 / 16);  // warm-up
    Frames(96, 1.0 / 32);  // half the measurement
    EXPECT_EQ(Text("return Benchmark.Percent"), "0.5");
    Frames(96, 1.0 / 32);  // 32 fps in all
    EXPECT_EQ(Text("return ended"), "2");
    EXPECT_EQ(Text("return Benchmark.Percent"), "1.0");
    EXPECT_EQ(GraphicsSetup::QualityLevel(), 1);  // the script wrote 2
    EXPECT_EQ(GraphicsDetails::QualityLevel(), GraphicsDetails::Quality::Medium);
    EXPECT_EQ(kestrel::Application::targetFrameRate, 30);
}

TEST_F(QualityScriptTest, AFailingEndOfTestCallbackIsLoggedWithItsTraceback) {
    env.DoString("Benchmark.OnEndTest = function(level) error('no level ' .. level) end", "game");
    auto object = kestrel::GameObject::Create("Benchmark");
    auto b = object->AddComponent<Benchmark>();
    // The count only bounds the loop; normally it stops when the benchmark disables itself, which
    // must happen even though the callback throws.
    for (int i = 0; i < 1000 && b->enabled(); ++i)
        engine().Step(1.0 / 30);
    ASSERT_FALSE(b->enabled());
    bool found = false;
    for (const auto& line : log_)
        if (line.type == kestrel::LogType::Exception &&
            line.message.find("Benchmark.OnEndTest") != std::string::npos) {
            found = true;
            // _results is left as created here, and the callback receives level 0.
            EXPECT_THAT(line.message, HasSubstr("no level 0"));
            EXPECT_THAT(line.stack, HasSubstr("traceback"));
        }
    // Without this check the test would pass if no log line matched, since the expectations above
    // sit inside the condition.
    EXPECT_TRUE(found);
    // Assigning nil from Lua must empty the C++ callback.
    env.DoString("Benchmark.OnEndTest = nil", "game");
    EXPECT_FALSE(Benchmark::OnEndTest);
}

}  // namespace
}  // namespace ardenvale
