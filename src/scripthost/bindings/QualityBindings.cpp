// Graphics quality: the level the scripts choose, its sub-levels and the frame-rate benchmark.

#include <stdexcept>
#include <string>

#include "render/quality/Benchmark.h"
#include "render/quality/GraphicsDetails.h"
#include "render/quality/GraphicsSetup.h"
#include "render/quality/PostEffectsQuality.h"
#include "render/quality/ShaderQuality.h"
#include "render/quality/VegetationQuality.h"
#include "render/quality/WaterQuality.h"
#include "scripthost/bindings/Bindings.h"
#include "scripthost/bindings/LuaBind.h"

namespace ardenvale::bindings {

namespace {

// A level written by a script must be one of its enumeration's values: anything else is a script
// error rather than a level no listener knows.
template <class E>
E CheckedLevel(const char* where, int value, E highest) {
    // Only the two ends are tested, so the enumeration has to run without gaps from 0 to highest.
    // With a highest of value 3, the number 4 raises "<where>: quality level 4 is not 0..3", and a
    // negative number fails the same way.
    if (value < 0 || value > static_cast<int>(highest))
        throw std::invalid_argument(std::string(where) + ": quality level " + std::to_string(value) +
                                    " is not 0.." + std::to_string(static_cast<int>(highest)));
    // Reached only after the range test, so the setters below receive a named level.
    return static_cast<E>(value);
}

// A named function gives lua::Reporting something to wrap. The new callback replaces the one held
// before, and an empty function clears it.
void SetOnEndTest(std::function<void(int)> callback) {
    Benchmark::OnEndTest = std::move(callback);
}

}  // namespace

// Each class here pairs a static QualityLevel property with a Quality table of named levels. The
// sub-level setters pass the script's integer through CheckedLevel first, so a bad number throws
// before the engine's setter is called and the current level stays as it was.
void ExportQuality(lua_State* L) {
    using Setup = GraphicsSetup;
    // Unlike the sub-levels below, this class has no Quality table, and its setters are registered
    // directly, without CheckedLevel.
    lua::ClassBuilder<Setup>(L, "GraphicsSetup")
        .StaticProperty("QualityLevel", &Setup::QualityLevel, &Setup::SetQualityLevel)
        .StaticProperty("View3D", &Setup::View3D, &Setup::SetView3D)
        .StaticProperty("MaxQualityLevelCount", [] { return Setup::kMaxQualityLevelCount; });

    using D = GraphicsDetails;
    lua::ClassBuilder<D>(L, "GraphicsDetails")
        .StaticProperty(
            "QualityLevel", &D::QualityLevel,
            [](int v) {
                // None is the upper bound, so a script may choose it like any other level, and it
                // has to stay the last value of the enumeration.
                D::SetQualityLevel(CheckedLevel("GraphicsDetails.QualityLevel", v, D::Quality::None));
            })
        .Enum<D::Quality>("Quality", {{"Low", D::Quality::Low},
                                      {"Medium", D::Quality::Medium},
                                      {"High", D::Quality::High},
                                      {"None", D::Quality::None}});

    using S = ShaderQuality;
    lua::ClassBuilder<S>(L, "ShaderQuality")
        .StaticProperty(
            "QualityLevel", &S::QualityLevel,
            [](int v) {
                // The bound is again None. A level added after it would be refused until this
                // argument and the table below both change.
                S::SetQualityLevel(CheckedLevel("ShaderQuality.QualityLevel", v, S::Quality::None));
            })
        .Enum<S::Quality>("Quality", {{"Low", S::Quality::Low},
                                      {"Medium", S::Quality::Medium},
                                      {"High", S::Quality::High},
                                      {"None", S::Quality::None}});

    using P = PostEffectsQuality;
    lua::ClassBuilder<P>(L, "PostEffectsQuality")
        .StaticProperty(
            "QualityLevel", &P::QualityLevel,
            [](int v) {
                // This enumeration ends in Highest instead of None, so the bound differs from the
                // two classes above.
                P::SetQualityLevel(CheckedLevel("PostEffectsQuality.QualityLevel", v, P::Quality::Highest));
            })
        .Enum<P::Quality>("Quality", {{"Low", P::Quality::Low},
                                      {"Medium", P::Quality::Medium},
                                      {"High", P::Quality::High},
                                      {"Highest", P::Quality::Highest}});

    using V = VegetationQuality;
    lua::ClassBuilder<V>(L, "VegetationQuality")
        .StaticProperty(
            "QualityLevel", &V::QualityLevel,
            [](int v) {
                // Only Low and High exist here, and High is the bound.
                V::SetQualityLevel(CheckedLevel("VegetationQuality.QualityLevel", v, V::Quality::High));
            })
        .Enum<V::Quality>("Quality", {{"Low", V::Quality::Low}, {"High", V::Quality::High}});

    using W = WaterQuality;
    // Water follows the vegetation pattern, with two levels and High as the bound.
    lua::ClassBuilder<W>(L, "WaterQuality")
        .StaticProperty(
            "QualityLevel", &W::QualityLevel,
            [](int v) { W::SetQualityLevel(CheckedLevel("WaterQuality.QualityLevel", v, W::Quality::High)); })
        .Enum<W::Quality>("Quality", {{"Low", W::Quality::Low}, {"High", W::Quality::High}});

    // The end-of-test callback has nobody to hand a failure to: a failing one is logged with its
    // Lua traceback (lua::Reporting).
    lua::ClassBuilder<Benchmark>(L, "Benchmark")
        .Base<kestrel::Behaviour>()
        .StaticProperty(
            "OnEndTest", [] { return Benchmark::OnEndTest; },
            lua::Reporting("Benchmark.OnEndTest", &SetOnEndTest))
        .StaticProperty("Percent", [] { return Benchmark::Percent; });
}

}  // namespace ardenvale::bindings
