#pragma once
// Shows a sprite in the rectangle: stretched (Simple), nine-sliced (Sliced: corners keep their size,
// edges and centre stretch), tiled (Tiled: the centre repeats at the sprite's size) or partly
// filled (Filled: horizontally, vertically or radially by fillAmount). Without a sprite it is a
// plain coloured rectangle.
//
// Sizes in the sprite (borders, tile size) are converted to UI units by pixelsPerUnit(): the
// sprite's pixels per unit over the canvas's reference pixels per unit, times
// pixelsPerUnitMultiplier.
//
// With alphaHitTestMinimumThreshold above 0 a raycast only hits where the sprite texture's alpha
// at the hit point is at least the threshold. Thread: main.

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace kestrel {

class Image : public Graphic, public ICanvasRaycastFilter {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    enum class OriginHorizontal { Left = 0, Right = 1 };
    enum class OriginVertical { Bottom = 0, Top = 1 };
    enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
    enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
    enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

    /// The sprite set (or named by a template, resolved on first use).
    std::shared_ptr<Sprite> sprite() const;
    void SetSprite(std::shared_ptr<Sprite> sprite);
    /// Shown instead of sprite while set.
    std::shared_ptr<Sprite> overrideSprite() const { return overrideSprite_; }
    void SetOverrideSprite(std::shared_ptr<Sprite> sprite);
    std::shared_ptr<Sprite> activeSprite() const { return overrideSprite_ ? overrideSprite_ : sprite(); }
    /// The active sprite's size in canvas units (0 without a sprite): the layout's preferred size.
    float preferredWidth() const;
    float preferredHeight() const;

    Type type() const { return type_; }
    void SetType(Type t);
    /// Simple and Filled: keep the sprite's aspect ratio inside the rectangle (aligned by the pivot).
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool on);
    /// Sliced and Tiled: whether the centre is drawn.
    bool fillCenter() const { return fillCenter_; }
    void SetFillCenter(bool on);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m);
    /// Clamped to [0, 1]. Below 0.001 nothing is drawn.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    /// Radial fills: clockwise as seen on the screen.
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool on);
    /// Where the fill starts: a value of the Origin enumeration of the fill method (0 when the method
    /// changes to one with fewer origins). Out of range values throw std::invalid_argument.
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int origin);
    float alphaHitTestMinimumThreshold() const { return alphaHitTestMinimumThreshold_; }
    void SetAlphaHitTestMinimumThreshold(float t) { alphaHitTestMinimumThreshold_ = t; }
    float pixelsPerUnitMultiplier() const { return pixelsPerUnitMultiplier_; }
    /// Values <= 0 are refused (std::invalid_argument).
    void SetPixelsPerUnitMultiplier(float m);

    /// Sprite pixels per UI unit (see above), without the multiplier.
    float pixelsPerUnit() const;
    bool hasBorder() const;
    std::shared_ptr<Texture2D> mainTexture() const override;
    /// Sizes the rectangle to the sprite's pixel size in UI units (point anchors kept where they are).
    void SetNativeSize() override;

    bool IsRaycastLocationValid(Vector2 screenPoint) const override;

    /// The rectangle a simple image draws its sprite into, in local space (xMin, yMin, xMax, yMax):
    /// the pixel-adjusted rectangle, narrowed to the active sprite's aspect ratio (aligned by the
    /// pivot) when `preserveAspect` is set and both have a size.
    Vector4 DrawingDimensions(bool preserveAspect) const;

    void Serialize(Serializer& s) override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void OnEnable() override;

private:
    float multipliedPixelsPerUnit() const { return pixelsPerUnit() * pixelsPerUnitMultiplier_; }
    Rect PreserveAspect(Rect r, Vector2 spriteSize) const;
    Vector4 AdjustedBorders(Vector4 border, Rect adjustedRect) const;
    void GenerateSimple(VertexHelper& vh, bool preserveAspect) const;
    void GenerateSliced(VertexHelper& vh) const;
    void GenerateTiled(VertexHelper& vh) const;
    void GenerateFilled(VertexHelper& vh, bool preserveAspect) const;
    int OriginCount(FillMethod m) const;

    mutable std::shared_ptr<Sprite> sprite_;
    mutable std::string spriteName_;
    mutable bool spritePending_ = false;
    std::shared_ptr<Sprite> overrideSprite_;
    Type type_ = Type::Simple;
    bool preserveAspect_ = false;
    bool fillCenter_ = true;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1.0f;
    bool fillClockwise_ = true;
    int fillOrigin_ = 0;
    float alphaHitTestMinimumThreshold_ = 0.0f;
    float pixelsPerUnitMultiplier_ = 1.0f;
};

}  // namespace kestrel
