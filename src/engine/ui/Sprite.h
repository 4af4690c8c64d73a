#pragma once
// A sprite: a rectangle of a texture with a pivot, a nine-slice border and a pixels-per-unit
// density. Sprites are immutable after creation and shared freely; the texture is held by shared
// reference. Thread: main.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "engine/render/Texture2D.h"

namespace kestrel {

class Sprite : public Object {
public:
    /// `rect` is in texture pixels (origin lower-left) and must lie within the texture; `pivot` is
    /// normalized in the rectangle; `border` is left, bottom, right, top in pixels, each >= 0, with
    /// left + right <= width and bottom + top <= height. A null texture, a bad rectangle or border, or
    /// pixelsPerUnit <= 0 throws std::invalid_argument.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect,
                                          Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f,
                                          Vector4 border = {});
    /// A sprite over the whole texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture);

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    Rect rect() const { return rect_; }
    Rect textureRect() const { return rect_; }
    /// Pivot in pixels from the rectangle's lower-left corner.
    Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    Vector2 normalizedPivot() const { return pivot_; }
    Vector4 border() const { return border_; }
    bool hasBorder() const { return border_.x > 0 || border_.y > 0 || border_.z > 0 || border_.w > 0; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }

    /// The rectangle in texture coordinates: xMin, yMin, xMax, yMax in [0, 1].
    Vector4 outerUV() const;
    /// The centre of the nine slices in texture coordinates.
    Vector4 innerUV() const;

    /// Finds a sprite by the name templates use. The default resolver loads a texture through
    /// Resources and makes a whole-texture sprite named after the path, or, for
    /// "<path>.spriteatlas#<sprite>", takes that sprite of the atlas at the resource path (each
    /// atlas loaded once per process); asset bundles install their own. A resolver returns null
    /// for an unknown name.
    using Resolver = std::function<std::shared_ptr<Sprite>(const std::string& name)>;
    static void SetResolver(Resolver resolver);
    static std::shared_ptr<Sprite> Resolve(const std::string& name);

private:
    Sprite() = default;
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    Vector4 border_;
    float pixelsPerUnit_ = 100.0f;
};

}  // namespace kestrel
