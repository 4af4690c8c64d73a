#pragma once
// Scrolls its renderer's main texture by two curves over seconds since it was enabled, through a
// per-draw property set ("_MainTex_ST" with the shared material's tiling). A renderer is required;
// without one it does nothing. Thread: main.

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace kestrel {
class Renderer;
}

namespace ardenvale {

class UVOffsetModifier : public kestrel::Behaviour {
public:
    UVOffsetModifier() { SetName("UVOffsetModifier"); }
    std::string TypeName() const override { return "UVOffsetModifier"; }

    kestrel::AnimationCurve offsetU = kestrel::AnimationCurve::Constant(0, 1, 0);
    kestrel::AnimationCurve offsetV = kestrel::AnimationCurve::Constant(0, 1, 0);

    void Start() override;
    void OnEnable() override { currentTime_ = 0; }
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override { renderer_.reset(); }
    /// Fields: "offsetU", "offsetV" (curves over seconds).
    void Serialize(kestrel::Serializer& s) override;

private:
    float currentTime_ = 0;
    std::shared_ptr<kestrel::Renderer> renderer_;
    kestrel::Vector4 scaleOffset_{1, 1, 0, 0};
    kestrel::MaterialPropertyBlock block_;
};

}  // namespace ardenvale
