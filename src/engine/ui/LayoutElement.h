#pragma once
// Layout sizes of a rectangle, and a component that overrides them.
//
// The minimum and preferred size of an object along an axis come from its components: a
// LayoutElement's value where it sets one (>= 0), else the largest of its graphics' own sizes
// (Text: the laid-out text; Image: the sprite's size in canvas units), else 0. A LayoutElement with
// ignoreLayout contributes nothing. Thread: main.

#include "engine/ui/RectTransform.h"
#include "engine/ui/UIBehaviour.h"

namespace kestrel {

class LayoutElement : public UIBehaviour {
public:
    /// Negative: not set (the graphics decide).
    float minWidth = -1, minHeight = -1, preferredWidth = -1, preferredHeight = -1;
    bool ignoreLayout = false;

    void Serialize(Serializer& s) override;
};

struct LayoutUtility {
    static float GetMinSize(const RectTransform& rt, RectTransform::Axis axis);
    /// At least the minimum size.
    static float GetPreferredSize(const RectTransform& rt, RectTransform::Axis axis);
};

}  // namespace kestrel
