#pragma once
// Marks the character as swimming (GraphicsManager::SetIsSwimming(true)) after all per-frame updates
// of every frame in which the animation player of its object plays (the dive). It never clears the
// mark: the scripts do. Thread: main.

#include <memory>
#include <string>

#include "engine/core/Behaviour.h"

namespace kestrel {
class Animation;
}

namespace ardenvale {

class UnderWaterCameraAnimation : public kestrel::Behaviour {
public:
    UnderWaterCameraAnimation() { SetName("UnderWaterCameraAnimation"); }
    std::string TypeName() const override { return "UnderWaterCameraAnimation"; }

    std::weak_ptr<kestrel::Animation> animation;

    void Start() override;
    void LateUpdate() override;
};

}  // namespace ardenvale
