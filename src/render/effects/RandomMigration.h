#pragma once
// An idle wanderer: around the place it was created it picks a target between MinDistance and
// MaxDistance away on the ground plane, stays for a random time (MinStay .. MaxStay seconds) playing
// StayAnimName, then turns to the target and walks there at MoveSpeed playing MoveAnimName, and
// picks again. A stay drawn as 0 moves at once. Thread: main.

#include <memory>
#include <random>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"

namespace ardenvale {

class RandomMigration : public kestrel::Behaviour {
public:
    enum class MoveState { Choose = 0, Stay = 1, Move = 2 };

    RandomMigration() { SetName("RandomMigration"); }
    std::string TypeName() const override { return "RandomMigration"; }

    float MaxDistance = 10, MinDistance = 0, MoveSpeed = 5;
    float MaxStay = 10, MinStay = 0;  // seconds
    std::string MoveAnimName, StayAnimName;

    MoveState state() const { return _moveState; }
    kestrel::Vector3 target() const { return _movePosition; }
    kestrel::Vector3 home() const { return _position; }
    /// Seeds the choices (tests repeat a walk this way).
    void Seed(unsigned seed) { random_.seed(seed); }

    void Awake() override;
    void OnEnable() override { _moveState = MoveState::Choose; }
    void Update() override;
    void OnDestroy() override { _animation.reset(); }
    /// Fields: the public settings by name.
    void Serialize(kestrel::Serializer& s) override;

private:
    float Uniform(float lo, float hi);
    void Choose();
    void Play(const std::string& name);

    kestrel::Vector3 _position, _movePosition;
    float _stayTime = 0;
    MoveState _moveState = MoveState::Choose;
    std::shared_ptr<kestrel::Animation> _animation;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace ardenvale
