#pragma once
// Chooses the scale factor of the root canvas on its object from the screen: a constant factor,
// a factor that fits a reference resolution, or one that keeps physical sizes. The canvas asks
// for it whenever it lays itself out to the screen (or to its camera's view). Thread: main.

#include "engine/math/Math.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class CanvasScaler : public UIBehaviour {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    /// ConstantPixelSize: the factor itself.
    float scaleFactor = 1.0f;
    /// ScaleWithScreenSize: the resolution the UI was designed for.
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    /// 0 matches the width, 1 the height, between: a logarithmic blend.
    float matchWidthOrHeight = 0.0f;
    /// ConstantPhysicalSize: dots per inch the UI was designed for, and the one assumed when the
    /// screen reports none.
    float defaultSpriteDPI = 96.0f;
    float fallbackScreenDPI = 96.0f;
    float referencePixelsPerUnit = 100.0f;

    /// The factor for the current Screen size (always positive).
    float ComputeScaleFactor() const;
    /// The factor for an area of `screenSize` pixels (a camera's pixel rectangle for a canvas drawn
    /// by that camera).
    float ComputeScaleFactor(Vector2 screenSize) const;

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
};

}  // namespace kestrel
