#pragma once
// Something that shows a text: a UI text component, a label. Controls that own a text (input
// fields) write what they show through it, without knowing how it is drawn. Thread: main.

#include <string>

namespace kestrel {

class ITextTarget {
public:
    virtual ~ITextTarget() = default;
    /// Shows `text` (UTF-8).
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;
};

}  // namespace kestrel
