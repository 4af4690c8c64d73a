#pragma once
// Makes the transparent pixels of an image ignore clicks: when created, it sets the alpha
// hit-test threshold of the image on its object to alpahThreshold. Raycasts then pass through
// pixels whose alpha is below it (the sprite's texture must keep its pixels on the CPU).
// Thread: main.

#include "engine/core/Behaviour.h"

namespace ardenvale {

class IrregulaButton : public kestrel::Behaviour {
public:
    float alpahThreshold = 0.5f;

    void Serialize(kestrel::Serializer& s) override;

protected:
    void Awake() override;
};

}  // namespace ardenvale
