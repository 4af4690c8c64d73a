#pragma once
// How a time outside a curve's or clip's range is brought back into it. Once and Clamp are one
// mode: the value holds at the nearest end. Default defers to the owner (a clip's own mode).

namespace kestrel {

enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

}  // namespace kestrel
