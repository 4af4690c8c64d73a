/*
 * Walks an object through a loop of choosing, staying and moving, one state step per Update. Awake
 * fixes the centre and finds the animation; choosing derives a target from that centre, not from
 * where the last walk ended, so the walks do not drift away over time. The target and the stay
 * time are then used by the next two states, and arriving leads back to choosing.
 */
#include "render/effects/RandomMigration.h"

#include "engine/core/GameObject.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "render/effects/FieldChecks.h"

namespace ardenvale {

using kestrel::Vector3;

void RandomMigration::Awake() {
    _position = transform()->position();
    _animation = gameObject()->GetComponent<kestrel::Animation>();
}

// Returns lo when the range is empty, reversed or NaN, because uniform_real_distribution requires
// lo <= hi. With MinDistance 8 and MaxDistance 5 the distance is thus 8.
float RandomMigration::Uniform(float lo, float hi) {
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(random_);
}

void RandomMigration::Play(const std::string& name) {
    if (_animation && !name.empty()) _animation->CrossFade(name);
}

void RandomMigration::Choose() {
    const float d = Uniform(MinDistance, MaxDistance);
    Vector3 dir{Uniform(-1, 1), 0, Uniform(-1, 1)};
    // A direction drawn as (0, 0, 0) has no way to go: it walks along x instead.
    dir = dir.magnitude() > 1e-6f ? dir.normalized() : Vector3{1, 0, 0};
    _movePosition = _position + dir * d;
    _stayTime = Uniform(MinStay, MaxStay);
    Play(StayAnimName);
    _moveState = MoveState::Stay;
}

void RandomMigration::Update() {
    switch (_moveState) {
        case MoveState::Choose:
            Choose();
            break;
        case MoveState::Stay:
            if (_stayTime > 0) _stayTime -= kestrel::Time::deltaTime;
            if (_stayTime <= 0) {
                // Faces the target at the object's own height, so it turns without tilting.
                // Directly above or below the target there is no heading to take, and the old one
                // stays.
                const Vector3 p = transform()->position();
                if ((Vector3{_movePosition.x, p.y, _movePosition.z} - p).magnitude() > 1e-6f)
                    transform()->LookAt({_movePosition.x, p.y, _movePosition.z});
                Play(MoveAnimName);
                _moveState = MoveState::Move;
            }
            break;
        case MoveState::Move: {
            const float step = MoveSpeed * kestrel::Time::deltaTime;
            const Vector3 p = transform()->position();
            const Vector3 to = _movePosition - p;
            // Within one step of the target it lands exactly on it instead of overshooting. At
            // speed 5 and a 0.02 s frame a step is 0.1.
            if (to.magnitude() > step) {
                transform()->SetPosition(p + to.normalized() * step);
            } else {
                transform()->SetPosition(_movePosition);
                _moveState = MoveState::Choose;
            }
            break;
        }
    }
}

void RandomMigration::Serialize(kestrel::Serializer& s) {
    Behaviour::Serialize(s);
    s.Field("MaxDistance", MaxDistance);
    s.Field("MinDistance", MinDistance);
    s.Field("MoveSpeed", MoveSpeed);
    s.Field("MaxStay", MaxStay);
    s.Field("MinStay", MinStay);
    s.Field("MoveAnimName", MoveAnimName);
    s.Field("StayAnimName", StayAnimName);
    if (!s.reading()) return;
    detail::RequireNotNegative("RandomMigration.MaxDistance", MaxDistance);
    detail::RequireNotNegative("RandomMigration.MinDistance", MinDistance);
    detail::RequireFinite("RandomMigration.MoveSpeed", MoveSpeed);
    detail::RequireNotNegative("RandomMigration.MaxStay", MaxStay);
    detail::RequireNotNegative("RandomMigration.MinStay", MinStay);
}

}  // namespace ardenvale
