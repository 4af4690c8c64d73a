#pragma once
// Announces a renderer that distorts what lies behind it: each time a managed camera is about to
// draw the object, that camera's RenderManager counts one more distorting renderer (so the camera
// makes its scene copy "_SceneTex" this rendering). HeatDistortion, a heat-haze source, also keeps
// its object on the Distort layer, every frame after the updates. Thread: main.

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

class DistortRenderer : public kestrel::Behaviour, public kestrel::IWillRenderObject {
public:
    DistortRenderer() { SetName("DistortRenderer"); }
    std::string TypeName() const override { return "DistortRenderer"; }
    void OnWillRenderObject() override;
};

class HeatDistortion : public DistortRenderer {
public:
    HeatDistortion() { SetName("HeatDistortion"); }
    std::string TypeName() const override { return "HeatDistortion"; }
    void LateUpdate() override;
};

}  // namespace ardenvale
