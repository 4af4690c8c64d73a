#pragma once
// A surface that only refracts: on its first frame its renderer gets its own material of the hidden
// variant of its shader ("Hidden/" + the shader's name; the authored one stays when there is none),
// and every camera about to draw it is asked (through its render manager) for the screen copy that
// the variant samples. Without a renderer the component disables itself. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/render/Renderer.h"

namespace ardenvale {

class RefractWater : public kestrel::Behaviour, public kestrel::IWillRenderObject {
public:
    RefractWater() { SetName("RefractWater"); }
    std::string TypeName() const override { return "RefractWater"; }

    void Start() override;
    void OnWillRenderObject() override;

private:
    std::weak_ptr<kestrel::Renderer> _renderer;
};

}  // namespace ardenvale
