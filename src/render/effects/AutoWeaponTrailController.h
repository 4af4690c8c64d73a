#pragma once
// Hands the character's root (this object) and its animation player (the first among this object
// and its descendants) to every active ProceduralSimple below it on its first frame. It starts
// nothing. Thread: main.

#include <memory>

#include "engine/anim/Animation.h"
#include "engine/core/Behaviour.h"

namespace ardenvale {

class AutoWeaponTrailController : public kestrel::Behaviour {
public:
    AutoWeaponTrailController() { SetName("AutoWeaponTrailController"); }
    std::string TypeName() const override { return "AutoWeaponTrailController"; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override { _animation.reset(); }

private:
    std::shared_ptr<kestrel::Animation> _animation;
    kestrel::Transform* _tr = nullptr;
};

}  // namespace ardenvale
