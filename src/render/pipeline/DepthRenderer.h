#pragma once
// A depth-only caster: an object that must appear in the custom depth texture at every graphics
// detail level. It always has renderDepth set (and neither of the other flags after an edit) and
// registers as a depth caster with the manager of each camera that draws it. Thread: main.

#include "render/pipeline/CustomRenderer.h"

namespace ardenvale {

class DepthRenderer : public CustomRenderer {
public:
    DepthRenderer() { SetName("DepthRenderer"); }
    std::string TypeName() const override { return "DepthRenderer"; }

    void OnValidate() override;
    void Awake() override;
    void OnWillRenderObject() override;
};

}  // namespace ardenvale
