#pragma once
// Breaks what it touches: when a collider whose object has a Destructable enters this object's
// trigger, that Destructable is damaged from this object's position (explosionForce within
// explosionRadius). A Rigidbody on this object is made kinematic on the first frame, so that it
// moves where it is put. Template fields: "explosionForce", "explosionRadius". Thread: main.

#include "engine/core/Behaviour.h"
#include "engine/physics/Physics.h"

namespace ardenvale {

class Destructor : public kestrel::Behaviour, public kestrel::ITriggerListener {
public:
    float ExplosionForce() const { return explosionForce; }
    float ExplosionRadius() const { return explosionRadius; }

    void OnTriggerEnter(kestrel::Collider& other) override;

    std::string TypeName() const override { return "Destructor"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Start() override;

private:
    float explosionForce = 100;
    float explosionRadius = 1;
};

}  // namespace ardenvale
