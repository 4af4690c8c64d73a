#pragma once
// Text or raw bytes loaded from a bundle or the packaged resources. Immutable. Thread: main.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace kestrel {

class TextAsset final : public Object {
public:
    TextAsset(std::string name, std::string content)
        : Object(std::move(name)), content_(std::move(content)) {}

    /// The content as text (the bytes as they are; no encoding is checked).
    std::string_view text() const { return content_; }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(content_.data()), content_.size()};
    }

private:
    std::string content_;
};

}  // namespace kestrel
