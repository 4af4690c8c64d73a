#pragma once
// A breakable object: its own colliders form an intact shell (made triggers, so that queries and
// Destructors find it while nothing collides with it), and the collider-and-body pieces below it are
// the debris, held still (kinematic bodies, colliders out of the world) until the object is damaged.
// Damage lets the debris fly: the pieces join the world as dynamic bodies pushed by an explosion,
// and the shell leaves it. Debris that falls below `sleepHeight` is put to sleep.
//
// The shell and the debris are taken on the first frame (or at the first damage, when it comes
// sooner): every collider of the object itself, and every enabled non-trigger collider below it
// whose object has a Rigidbody. Template field: "sleepHeight". Thread: main.

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace kestrel {
class Collider;
class SkinnedMeshRenderer;
}  // namespace kestrel

namespace ardenvale {

class Destructable : public kestrel::Behaviour {
public:
    /// Height below which falling debris is put to sleep.
    float sleepHeight = -100;

    /// Breaks the object: every debris piece becomes dynamic and receives an explosion of `force`
    /// at `position` reaching `radius`; the shell leaves the world. Again on a broken object, the
    /// pieces are pushed again.
    void ApplyDamage(float force, kestrel::Vector3 position, float radius);

    /// The shell and the debris, once taken.
    const std::vector<std::shared_ptr<kestrel::Collider>>& shell() const { return triggers; }
    const std::vector<std::shared_ptr<kestrel::Collider>>& debris() const { return destrbs; }

    std::string TypeName() const override { return "Destructable"; }
    void Serialize(kestrel::Serializer& s) override;

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void Prepare();

    bool prepared_ = false;
    std::vector<std::shared_ptr<kestrel::Collider>> triggers;
    std::vector<std::shared_ptr<kestrel::Collider>> destrbs;
    std::shared_ptr<kestrel::SkinnedMeshRenderer> skinnedMeshRenderer;
};

}  // namespace ardenvale
