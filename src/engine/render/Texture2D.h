#pragma once
// A texture kept on the CPU side as 8-bit RGBA pixels; drawing uploads it to the device when its
// revision changes. Thread: main.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/render/Texture.h"

namespace kestrel {

class Texture2D : public Texture {
public:
    /// An empty texture (0 x 0); LoadImage or Reinitialize gives it pixels.
    Texture2D();
    /// A texture of the given size, every pixel transparent black. Throws std::invalid_argument for a
    /// negative size or one larger than kMaxSize.
    Texture2D(int width, int height);
    /// With `mipChain` the texture keeps mip levels down to 1 x 1, made from its pixels on the
    /// device whenever they are uploaded (see Apply).
    Texture2D(int width, int height, bool mipChain);

    /// Largest width and height accepted.
    static constexpr int kMaxSize = 16384;

    int width() const override { return width_; }
    int height() const override { return height_; }
    /// Levels of the mip chain (1 without one).
    int mipmapCount() const;
    bool hasMipChain() const { return mipChain_; }
    /// Row by row from the bottom row up: pixel (x, y) is pixels()[y * width() + x], y = 0 at the bottom.
    const std::vector<Color32>& pixels() const { return pixels_; }

    /// Replaces size and pixels with a decoded PNG or JPEG image. Other formats and damaged data leave
    /// the texture as it was and return false; `error` (when given) then says why.
    bool LoadImage(const uint8_t* bytes, size_t size, std::string* error = nullptr);
    bool LoadImage(const std::vector<uint8_t>& bytes, std::string* error = nullptr) {
        return LoadImage(bytes.data(), bytes.size(), error);
    }
    /// New size, every pixel transparent black. Same limits as the constructor.
    void Reinitialize(int width, int height);

    /// A coordinate outside the texture is wrapped or clamped by wrapMode. An empty texture reads clear.
    Color32 GetPixel32(int x, int y) const;
    Color GetPixel(int x, int y) const;
    /// Writes outside the texture are ignored.
    void SetPixel32(int x, int y, Color32 color);
    void SetPixel(int x, int y, Color color);
    /// Replaces every pixel; `pixels` must hold width() * height() entries (else std::invalid_argument).
    void SetPixels32(const std::vector<Color32>& pixels);
    /// Pixel changes reach the device at the next draw by themselves. Apply marks the pixels changed
    /// and says whether that upload makes the lower mip levels again (`updateMipmaps` false keeps
    /// the levels the device has: a caller that fills them itself, or wants only the top level).
    void Apply(bool updateMipmaps = true);
    /// Whether the next upload regenerates the mip levels (Graphics only).
    bool updatesMipmaps() const { return updateMipmaps_; }

private:
    int Wrap(int v, int size) const;

    int width_ = 0;
    int height_ = 0;
    bool mipChain_ = false;
    bool updateMipmaps_ = true;
    std::vector<Color32> pixels_;
};

}  // namespace kestrel
