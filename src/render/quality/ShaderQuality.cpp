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
    for (const char* keyword : {kHighKeyword, kMediumKeyword, kLowKeyword})
        if (keyword != enabled) kestrel::Shader::DisableKeyword(keyword);
    kestrel::Shader::EnableKeyword(enabled);
}

void ShaderQuality::ResetForTests() {
    _quality = Quality::None;
}

namespace {
constexpr const char* kKeywords[3] = {ShaderQuality::kHighKeyword, ShaderQuality::kMediumKeyword,
                                      ShaderQuality::kLowKeyword};
}

ScopedShaderQuality::ScopedShaderQuality(ShaderQuality::Quality level)
    : previous_(ShaderQuality::QualityLevel()) {
    for (int i = 0; i < 3; ++i)
        keywords_[i] = kestrel::Shader::IsKeywordEnabled(kKeywords[i]);
    ShaderQuality::SetQualityLevel(level);
}

ScopedShaderQuality::~ScopedShaderQuality() {
    ShaderQuality::SetQualityLevel(previous_);
    if (previous_ != ShaderQuality::Quality::None) return;
    for (int i = 0; i < 3; ++i) {
        if (keywords_[i])
            kestrel::Shader::EnableKeyword(kKeywords[i]);
        else
            kestrel::Shader::DisableKeyword(kKeywords[i]);
    }
}

}  // namespace ardenvale
