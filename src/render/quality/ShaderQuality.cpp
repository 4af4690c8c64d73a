/*
 * Stores the shader detail level and mirrors it in three global keywords, of which a change to
 * Low, Medium or High leaves one enabled.
 */
#include "render/quality/ShaderQuality.h"

#include "engine/render/Shader.h"

namespace ardenvale {

ShaderQuality::Quality ShaderQuality::QualityLevel() {
    return _quality;
}

void ShaderQuality::SetQualityLevel(Quality level) {
    if (level == _quality) return;
    _quality = level;
    const char* enabled = nullptr;
    switch (level) {
        case Quality::High:
            enabled = kHighKeyword;
            break;
        case Quality::Medium:
            enabled = kMediumKeyword;
            break;
        case Quality::Low:
            enabled = kLowKeyword;
            break;
        case Quality::None:
            return;
    }
    if (enabled == nullptr) return;
    // Comparing pointers is enough here, as enabled was copied from these same constants.
    for (const char* keyword : {kHighKeyword, kMediumKeyword, kLowKeyword})
        if (keyword != enabled) kestrel::Shader::DisableKeyword(keyword);
    kestrel::Shader::EnableKeyword(enabled);
}

void ShaderQuality::ResetForTests() {
    // The global keywords keep their last state.
    _quality = Quality::None;
}

}  // namespace ardenvale
