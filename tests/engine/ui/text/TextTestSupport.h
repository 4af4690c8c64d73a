#pragma once
// Shared pieces of the text tests: the packaged fonts list and quad inspection.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Font.h"
#include "engine/ui/text/TextGenerator.h"
#include "support/TempDir.h"

namespace text_test {

inline std::string ContentFontsList() {
    return (testing_support::SourceDir() / "content" / "fonts" / "fonts.json").string();
}

/// Loads the packaged fonts list (fresh for every test process).
inline void LoadContentFonts() {
    kestrel::FontLibrary::Load(ContentFontsList());
}

inline bool IsDegenerate(const std::vector<kestrel::TextVertex>& v, size_t quad) {
    const auto& p = v[quad * 4].position;
    for (size_t k = 1; k < 4; ++k)
        if (!(v[quad * 4 + k].position == p)) return false;
    return true;
}

inline kestrel::TextGenerationSettings Settings(std::shared_ptr<kestrel::Font> font, int size,
                                                kestrel::Rect rect) {
    kestrel::TextGenerationSettings s;
    s.font = std::move(font);
    s.fontSize = size;
    s.rect = rect;
    return s;
}

}  // namespace text_test
