#pragma once
// Shader detail, expressed as the global shader keywords "SHADER_QUALITY_HIGH", "_MEDIUM" and
// "_LOW". Process wide; thread: main only.
//
// A change to Low, Medium or High enables that level's keyword and disables the other two; a
// change to None leaves the keywords as they are. Until the first change the keywords are
// untouched. The water reflection lowers the level to Low while it renders and writes the
// previous value back afterwards.

namespace ardenvale {

class ShaderQuality {
public:
    enum class Quality { Low = 0, Medium = 1, High = 2, None = 3 };

    static constexpr const char* kHighKeyword = "SHADER_QUALITY_HIGH";
    static constexpr const char* kMediumKeyword = "SHADER_QUALITY_MEDIUM";
    static constexpr const char* kLowKeyword = "SHADER_QUALITY_LOW";

    static Quality QualityLevel();  // None at start
    static void SetQualityLevel(Quality level);

    static void ResetForTests();

private:
    static inline Quality _quality = Quality::None;
};

}  // namespace ardenvale
