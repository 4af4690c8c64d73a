#pragma once
// The graphics detail level the game runs at, and its fan-out into the four sub-levels. Process
// wide; thread: main only.
//
// SetQualityLevel does nothing when the level is unchanged. On a change to Low, Medium or High it
// writes, in this order, ShaderQuality, PostEffectsQuality, VegetationQuality and WaterQuality, then
// switches anisotropic texture filtering off (kestrel::QualitySettings):
//
//   Low    -> shader Low,  post-effects Low,     vegetation Low,  water Low
//   Medium -> shader High, post-effects Medium,  vegetation High, water High
//   High   -> shader High, post-effects Highest, vegetation High, water High
//
// None changes nothing below it. The level starts at None, so until the first write every
// sub-level keeps its own initial value. Custom renderers read the level: at Low they stop
// receiving shadows and using the custom depth texture.

namespace ardenvale {

class GraphicsDetails {
public:
    enum class Quality { Low = 0, Medium = 1, High = 2, None = 3 };

    static Quality QualityLevel();               // None at start
    static void SetQualityLevel(Quality level);  // fan-out on change only

    /// Puts GraphicsSetup, GraphicsDetails and the four sub-levels back to their initial values,
    /// without notifying anyone and without touching shader keywords. Registered listeners stay.
    static void ResetForTests();

private:
    static inline Quality _quality = Quality::None;
};

}  // namespace ardenvale
