#include "engine/nav/NavMeshAgent.h"

#include <cmath>
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Serializer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace kestrel {

namespace {

// How far above or below the walked point the mesh is looked for when snapping to it.
constexpr float kSnapDistance = 1.0f;

float Horizontal(Vector3 v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

}  // namespace

void NavMeshAgent::Serialize(Serializer& s) {
    Behaviour::Serialize(s);
    float values[] = {speed, angularSpeed, stoppingDistance};
    const char* names[] = {"speed", "angularSpeed", "stoppingDistance"};
    for (int i = 0; i < 3; ++i)
        s.Field(names[i], values[i]);
    if (!s.reading()) return;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(values[i]) || values[i] < 0)
            throw std::invalid_argument(std::string("NavMeshAgent.") + names[i] +
                                        " must be finite and not negative");
    speed = values[0];
    angularSpeed = values[1];
    stoppingDistance = values[2];
}

std::shared_ptr<NavMesh> NavMeshAgent::navMesh() const {
    return mesh_ ? mesh_ : NavMesh::active();
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    ResetPath();
    const auto mesh = navMesh();
    if (!mesh) return false;
    NavMeshPath path = mesh->CalculatePath(transform()->position(), target);
    if (path.status == NavMeshPathStatus::Invalid) return false;
    status_ = path.status;
    destination_ = path.corners.back();
    corners_ = std::move(path.corners);
    next_ = 1;
    if (next_ >= corners_.size() || remainingDistance() <= stoppingDistance) corners_.clear();
    return true;
}

void NavMeshAgent::ResetPath() {
    corners_.clear();
    next_ = 0;
    status_ = NavMeshPathStatus::Invalid;
}

float NavMeshAgent::remainingDistance() const {
    if (corners_.empty()) return 0;
    Vector3 at = transform()->position();
    float sum = 0;
    for (size_t i = next_; i < corners_.size(); ++i) {
        sum += Vector3::Distance(at, corners_[i]);
        at = corners_[i];
    }
    return sum;
}

std::vector<Vector3> NavMeshAgent::pathCorners() const {
    if (corners_.empty()) return {};
    return {corners_.begin() + static_cast<std::ptrdiff_t>(next_), corners_.end()};
}

void NavMeshAgent::Update() {
    if (corners_.empty() || isStopped) return;
    const auto mesh = navMesh();
    if (!mesh) {
        ResetPath();
        return;
    }
    const float dt = Time::deltaTime;
    Vector3 at = transform()->position();
    // Walk up to speed × dt along the corners, stopping short by the stopping distance.
    float step = speed * dt;
    const float toStop = remainingDistance() - stoppingDistance;
    bool arrived = false;
    if (step >= toStop) {
        step = std::max(toStop, 0.0f);
        arrived = true;
    }
    Vector3 heading;
    while (step > 0 && next_ < corners_.size()) {
        const Vector3 to = corners_[next_] - at;
        const float length = to.magnitude();
        if (length > 0) heading = to;
        if (length <= step) {
            at = corners_[next_++];
            step -= length;
        } else {
            at = at + to * (step / length);
            step = 0;
        }
    }
    if (next_ >= corners_.size()) next_ = corners_.size() - 1;
    if (NavMeshHit hit = mesh->SamplePosition(at, kSnapDistance); hit.hit) at = hit.position;
    transform()->SetPosition(at);

    if (Horizontal(heading) > 1e-6f) {
        const float target = std::atan2(heading.x, heading.z) * Mathf::Rad2Deg;
        const float yaw = transform()->eulerAngles().y;
        const float delta = Mathf::DeltaAngle(yaw, target);
        const float turn = angularSpeed * dt;
        const float next = std::fabs(delta) <= turn ? target : yaw + (delta > 0 ? turn : -turn);
        transform()->SetRotation(Quaternion::Euler(0, next, 0));
    }
    if (arrived) corners_.clear();
}

void RegisterNavComponents() {
    ComponentRegistry::Register<NavMeshAgent>("NavMeshAgent");
    NavMesh::Register();
}

}  // namespace kestrel
