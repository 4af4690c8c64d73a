/*
 * Turns one detail level into settings for shaders, post-effects, vegetation and water by picking
 * a row of a constant table and writing out its columns in turn. The last level set is kept in a
 * static member, and comparing with it stops a repeated call from running the fan-out again.
 */
#include "render/quality/GraphicsDetails.h"

#include "engine/core/Application.h"
#include "render/quality/GraphicsSetup.h"
#include "render/quality/PostEffectsQuality.h"
#include "render/quality/ShaderQuality.h"
#include "render/quality/VegetationQuality.h"
#include "render/quality/WaterQuality.h"

namespace ardenvale {

namespace {

// Rows are filled by position, so a new member needs its value at the same place in each row of
// kFanOut.
struct FanOut {
    ShaderQuality::Quality shader;
    PostEffectsQuality::Quality postEffects;
    VegetationQuality::Quality vegetation;
    WaterQuality::Quality water;
};

// Indexed by Low, Medium, High. Medium differs from High only in post-effects.
constexpr FanOut kFanOut[] = {
    {ShaderQuality::Quality::Low, PostEffectsQuality::Quality::Low, VegetationQuality::Quality::Low,
     WaterQuality::Quality::Low},
    {ShaderQuality::Quality::High, PostEffectsQuality::Quality::Medium, VegetationQuality::Quality::High,
     WaterQuality::Quality::High},
    {ShaderQuality::Quality::High, PostEffectsQuality::Quality::Highest, VegetationQuality::Quality::High,
     WaterQuality::Quality::High},
};

}  // namespace

GraphicsDetails::Quality GraphicsDetails::QualityLevel() {
    return _quality;
}

void GraphicsDetails::SetQualityLevel(Quality level) {
    if (level == _quality) return;
    // Stored before the fan-out, so code that runs during it and reads QualityLevel already sees
    // the new level.
    _quality = level;
    const int index = static_cast<int>(level);
    // None has been stored by now, so going Low, None, Low runs the Low row twice.
    if (index < 0 || index > 2) return;  // None (or anything outside the table) changes nothing
    const FanOut& row = kFanOut[index];
    ShaderQuality::SetQualityLevel(row.shader);
    PostEffectsQuality::SetQualityLevel(row.postEffects);
    VegetationQuality::SetQualityLevel(row.vegetation);
    WaterQuality::SetQualityLevel(row.water);
    kestrel::QualitySettings::anisotropicFiltering = kestrel::AnisotropicFiltering::Disable;
}

void GraphicsDetails::ResetForTests() {
    // Back at None, the next SetQualityLevel(Low) counts as a change and fans out again.
    _quality = Quality::None;
    GraphicsSetup::ResetForTests();
    ShaderQuality::ResetForTests();
    PostEffectsQuality::ResetForTests();
    VegetationQuality::ResetForTests();
    WaterQuality::ResetForTests();
}

}  // namespace ardenvale
