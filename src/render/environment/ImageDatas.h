#pragma once
// The painting tool's images, as PNG files in memory: the brush mask, the two button states and the
// colour-spread noise. The game carries them for the authoring tool and never decodes them itself.
// Thread: any (constant data).

#include <cstdint>
#include <span>

namespace ardenvale {

struct ImageDatas {
    /// 64 x 64 RGBA: the brush falloff, white with alpha fading from the centre.
    static const std::span<const uint8_t> _brushMask;
    /// 12 x 12 RGB: a switched-on button.
    static const std::span<const uint8_t> _buttonOn;
    /// 12 x 12 RGB: a switched-off button.
    static const std::span<const uint8_t> _buttonOff;
    /// 64 x 64 RGB: tiling value noise for the grass colour spread.
    static const std::span<const uint8_t> _noise;
};

}  // namespace ardenvale
