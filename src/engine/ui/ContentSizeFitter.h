#pragma once
// Sizes its object's rectangle to the layout size of its content, per axis (LayoutElement.h says
// where the sizes come from): Unconstrained leaves the axis alone, MinSize and PreferredSize set it
// to that size, keeping the anchors (an axis with stretched anchors is changed through its size
// delta). Enabled fitters apply in the layout pass: every frame after LateUpdate, just before the
// graphics rebuild, and in Canvas::ForceUpdateCanvases; the horizontal axis first, so wrapped
// text gets its height at the new width. Thread: main.

#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class ContentSizeFitter : public UIBehaviour {
public:
    enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

    FitMode horizontalFit() const { return horizontalFit_; }
    void SetHorizontalFit(FitMode mode);
    FitMode verticalFit() const { return verticalFit_; }
    void SetVerticalFit(FitMode mode);

    /// Applies one axis now.
    void SetLayoutHorizontal();
    void SetLayoutVertical();

    /// The layout pass: applies every enabled fitter.
    static void ApplyAll();

    void Serialize(Serializer& s) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Fit(RectTransform::Axis axis, FitMode mode);

    FitMode horizontalFit_ = FitMode::Unconstrained;
    FitMode verticalFit_ = FitMode::Unconstrained;
};

}  // namespace kestrel
