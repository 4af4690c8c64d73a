#pragma once
// The delegate family through which the framework reports back to scripts and windows. Scripts
// pass functions that the binding layer converts into these. A delegate called "with no text" or
// "with no bytes" receives an empty string or an empty byte array.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace kestrel {
class Image;
}

namespace ardenvale {

using Bytes = std::vector<uint8_t>;

using Event = std::function<void()>;
using EventWithFloat = std::function<void(float f)>;
using EventWithInt = std::function<void(int i)>;
using EventWithByte = std::function<void(const Bytes& bytes)>;
using EventWithString = std::function<void(const std::string& str)>;
using EventWithBool = std::function<void(bool b)>;
using EventWithVector2 = std::function<void(kestrel::Vector2 v2)>;
/// Maps a link name of a rich text to the colour its text is written in.
using LinkTexthEvent = std::function<std::string(const std::string& data)>;
/// Loads the sprite named `id` into `image`.
using ImageTexthEvent = std::function<void(std::shared_ptr<kestrel::Image> image, const std::string& id)>;

}  // namespace ardenvale
